#pragma once
// The narrow-text routines the archive readers and text writers name, over
// the runtime's code page 932 and UTF-8 conversions. Plain functions over
// caller buffers: each takes the destination and its capacity, the source
// and an in/out count (in: units or bytes available, out: consumed) and
// returns what it wrote.
#include <cstdint>

#include "engine/runtime/text/KSCharacterCode.h"

namespace KSIO {

// A zero byte becomes a zero unit and the conversion goes on; a lead byte
// that ends the source stays unconsumed.
inline uint64_t KSCodePage932ToUTF16(char16_t* destination, uint64_t capacity, const char* source,
                                     uint64_t* sourceCount) {
  return KSDecodeCodePage932(destination, capacity, source, sourceCount);
}

// Each unit on its own, surrogates included; a unit whose bytes do not fit
// stays unconsumed.
inline uint64_t KSUTF16ToUTF8(char* destination, uint64_t capacity, const char16_t* source, uint64_t* sourceCount) {
  return KSEncodeUTF8(destination, capacity, source, sourceCount);
}

// Stops before a unit without a code or whose code does not fit; a zero unit
// is written and ends the conversion.
inline uint64_t KSUTF16ToCodePage932(char* destination, uint64_t capacity, const char16_t* source,
                                     uint64_t* sourceCount) {
  return KSEncodeCodePage932(destination, capacity, source, sourceCount);
}

// Every byte sequence decodes (codes without a character become "?").
inline bool KSIsValidCodePage932Text(const char*, uint64_t) { return true; }

// Every unit has a UTF-8 form of its own.
inline bool KSFitsUTF8(const char16_t*, uint64_t) { return true; }

// Whether every unit up to the count or the first zero unit has a code page
// 932 code.
bool KSFitsCodePage932(const char16_t* text, uint64_t count);

} // namespace KSIO
