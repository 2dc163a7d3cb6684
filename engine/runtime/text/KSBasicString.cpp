// Implements KSBasicString: the engine string.
#include "engine/runtime/text/KSBasicString.h"

#include "engine/runtime/KSPanic.h"

namespace KSTX::detail {

void InvalidStringPosition() { KS_PANIC(nullptr, __LINE__, "invalid string position"); }

void FormatOfOwnText() { KS_PANIC(nullptr, __LINE__, "format() can not handle oneself as a format string."); }

void NarrowStringSetToUTF16() { KS_PANIC(nullptr, __LINE__, "ascii string must not be set to UTF-16"); }

int32_t PrintRecorded(char* buffer, uint64_t size, const char* format, const KSFormatDetail::Argument* arguments,
                      uint32_t count, KSCharacterCode encoding) {
  return KSFormatDetail::FormatNarrow(buffer, size, format, arguments, count, KSFormatDetail::kTruncating, encoding);
}

int32_t PrintRecorded(char16_t* buffer, uint64_t size, const char16_t* format,
                      const KSFormatDetail::Argument* arguments, uint32_t count, KSCharacterCode) {
  return KSFormatDetail::FormatWide(buffer, size, format, arguments, count, KSFormatDetail::kTruncating);
}

int32_t PrintList(char* buffer, uint64_t size, const char* format, va_list arguments, KSCharacterCode encoding) {
  return KSFormatDetail::VFormatNarrow(buffer, size, format, arguments, KSFormatDetail::kTruncating, encoding);
}

int32_t PrintList(char16_t* buffer, uint64_t size, const char16_t* format, va_list arguments, KSCharacterCode) {
  return KSVSNWPrintf(buffer, size, format, arguments);
}

} // namespace KSTX::detail
