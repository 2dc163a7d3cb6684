#pragma once
// Strict UTF-8 <-> UTF-16 conversion with surrogate pairs, for text that crosses
// to the operating system (Linux paths and names are UTF-8). Unlike the engine
// string conversions it refuses malformed input instead of converting part of
// it: overlong forms, encoded surrogates, code points above U+10FFFF, stray or
// missing continuation bytes and unpaired surrogates are errors.
#include <cstdint>

enum KSUnicodeConversionStatus : int32_t {
  KS_UNICODE_CONVERSION_OK = 0,
  KS_UNICODE_CONVERSION_INVALID = -1,   // malformed sequence at `consumed`
  KS_UNICODE_CONVERSION_TRUNCATED = -2, // the source ends inside a sequence starting at `consumed`
  KS_UNICODE_CONVERSION_NO_ROOM = -3,   // the destination is full; `consumed` is where to go on
};

struct KSUnicodeConversionResult {
  KSUnicodeConversionStatus status;
  uint64_t consumed; // source units taken (whole characters only)
  uint64_t written;  // destination units written, or needed when measuring
};

// A null destination measures: nothing is written, `written` is the full size.
// Zero units are ordinary characters; no terminator is added.
KSUnicodeConversionResult KSConvertUTF8ToUTF16(char16_t* destination, uint64_t capacity, const char* source,
                                               uint64_t sourceLength);
KSUnicodeConversionResult KSConvertUTF16ToUTF8(char* destination, uint64_t capacity, const char16_t* source,
                                               uint64_t sourceLength);
