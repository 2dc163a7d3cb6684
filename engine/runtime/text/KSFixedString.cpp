// This file implements the fixed strings' capacity stop and their conversions
// through the engine's character-code tables.
#include "engine/runtime/text/KSFixedString.h"

#include "engine/runtime/KSPanic.h"

namespace KSKR::detail {

void InvalidItemNumber() { KS_PANIC(nullptr, __LINE__, "Invalid item number."); }

} // namespace KSKR::detail

namespace KSTX::detail {

namespace {
// The converters read a length of 0 as "up to the terminator".
template <class Char> uint64_t Bounded(const Char* text, uint64_t length) {
  uint64_t n = 0;
  while (n < length && text[n] != Char(0))
    ++n;
  return n;
}
} // namespace

uint64_t WideLengthOf(const char* text, uint64_t length, KSCharacterCode encoding) {
  length = Bounded(text, length);
  return length == 0 ? 0 : KSGetWideLengthOfMultiByte(text, length, &encoding);
}

uint64_t NarrowLengthOf(const char16_t* text, uint64_t length, KSCharacterCode encoding) {
  length = Bounded(text, length);
  return length == 0 ? 0 : KSGetMultiByteLengthOfWide(text, length, &encoding);
}

uint64_t ConvertToWide(char16_t* destination, uint64_t capacity, const char* text, uint64_t length,
                       KSCharacterCode encoding) {
  length = Bounded(text, length);
  if (length == 0 || capacity == 0) return 0;
  return KSMultiByteToWide(&encoding, destination, capacity, text, &length);
}

uint64_t ConvertToNarrow(char* destination, uint64_t capacity, const char16_t* text, uint64_t length,
                         KSCharacterCode encoding) {
  length = Bounded(text, length);
  if (length == 0 || capacity == 0) return 0;
  return KSWideToMultiByte(&encoding, destination, capacity, text, &length);
}

} // namespace KSTX::detail
