#pragma once
// The engine's text encoding identifiers and the conversions between 8-bit text
// and UTF-16 that engine strings make whenever they take in or hand out narrow
// text. Builds on the code page 932 tables; stateless, any thread.
//
// Lengths are 64-bit counts. Where a source length is in/out, 0 on entry means
// the whole zero-terminated text including its terminator.
#include <cstdint>

#include "engine/runtime/text/KSCodePage932.h"

enum KSCharacterCode : uint8_t {
  CS_UTF8 = 0,
  CS_UTF16 = 1,
  CS_UNICODE = 1,
  CS_ISO_8859_1 = 2,
  CS_SHIFT_JIS = 3,
  CS_EUC_JP = 4,
  CS_PLATFORM = 3,
};

// The process-wide platform encoding byte: CS_SHIFT_JIS, never changed. Pass
// its address where a conversion asks for an encoding.
extern const KSCharacterCode KSPlatformCharacterCode;

// 8-bit text of the given encoding to UTF-16. UTF-8 and code page 932 (for
// CS_SHIFT_JIS and CS_ISO_8859_1) convert; other encodings convert nothing.
// Returns the units written; *sourceLength becomes the bytes consumed.
uint64_t KSMultiByteToWide(const KSCharacterCode* encoding, char16_t* destination, uint64_t capacity,
                           const char* source, uint64_t* sourceLength);

// UTF-16 to 8-bit text of the given encoding. Returns the bytes written;
// *sourceLength becomes the units consumed.
uint64_t KSWideToMultiByte(const KSCharacterCode* encoding, char* destination, uint64_t capacity,
                           const char16_t* source, uint64_t* sourceLength);

// Bytes the text needs in the encoding; a terminator counts one byte and ends
// the count.
uint64_t KSGetMultiByteLengthOfWide(const char16_t* source, uint64_t length, const KSCharacterCode* encoding);

// Characters in the 8-bit text.
uint64_t KSGetWideLengthOfMultiByte(const char* source, uint64_t length, const KSCharacterCode* encoding);

// UTF-8 (characters of one to three bytes, continuation bytes not checked) to
// UTF-16. Stops, without consuming it, at a character that runs past the
// source, a stray continuation byte or a lead byte from 0xF0.
uint64_t KSDecodeUTF8(char16_t* destination, uint64_t capacity, const char* source, uint64_t* sourceLength);

// UTF-16 to UTF-8, each unit on its own (surrogates are encoded one by one).
// Stops before a unit whose bytes do not fit. No zero-length shorthand here.
uint64_t KSEncodeUTF8(char* destination, uint64_t capacity, const char16_t* source, uint64_t* sourceLength);

// True when the range consists of complete characters of one to three bytes.
bool KSCheckUTF8(const char* text, uint64_t length);

// KSCheckUTF8 for CS_UTF8 (a length of 0 meaning up to and including the
// terminator); every other encoding is accepted.
bool KSCheckMultiByteText(const KSCharacterCode* encoding, const char* text, uint64_t length);
