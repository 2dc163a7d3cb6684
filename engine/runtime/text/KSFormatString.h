#pragma once
// The engine printf into engine strings: measure, resize, print into the
// string's own storage. Builds on the formatter and the engine string.
#include <cstdarg>
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/text/KSFormat.h"

namespace KSFormatDetail {

template <class CharT, class Traits, class Print>
int32_t PrintIntoString(KSTX::KSBasicString<CharT, Traits>& text, Print print) {
  const int32_t length = print(static_cast<CharT*>(nullptr), uint64_t{2147483647u});
  if (length <= 0) {
    text.clear();
    return 0;
  }
  text.resize(static_cast<size_t>(length));
  return print(text.data(), static_cast<uint64_t>(length) + 1);
}

template <class CharT, class Traits, class Print>
int32_t PrintIntoStringStrict(KSTX::KSBasicString<CharT, Traits>& text, uint64_t count, Print print) {
  text.resize(static_cast<size_t>(count));
  if (count == 0) return 0;
  return print(text.data(), count);
}

} // namespace KSFormatDetail

template <class Traits>
int32_t KSVFormatToString(KSTX::KSBasicString<char, Traits>& text, const char* format, va_list arguments) {
  return KSFormatDetail::PrintIntoString(text, [&](char* buffer, uint64_t size) {
    va_list pass;
    va_copy(pass, arguments);
    const int32_t result = KSVSNPrintf(buffer, size, format, pass);
    va_end(pass);
    return result;
  });
}

template <class Traits>
int32_t KSVFormatToWString(KSTX::KSBasicString<char16_t, Traits>& text, const char16_t* format, va_list arguments) {
  return KSFormatDetail::PrintIntoString(text, [&](char16_t* buffer, uint64_t size) {
    va_list pass;
    va_copy(pass, arguments);
    const int32_t result = KSVSNWPrintf(buffer, size, format, pass);
    va_end(pass);
    return result;
  });
}

template <class Traits>
int32_t KSVFormatToStringStrict(KSTX::KSBasicString<char, Traits>& text, uint64_t count, const char* format,
                                va_list arguments) {
  return KSFormatDetail::PrintIntoStringStrict(text, count, [&](char* buffer, uint64_t size) {
    va_list pass;
    va_copy(pass, arguments);
    const int32_t result = KSVSNPrintfStrict(buffer, size, format, pass);
    va_end(pass);
    return result;
  });
}

template <class Traits>
int32_t KSVFormatToWStringStrict(KSTX::KSBasicString<char16_t, Traits>& text, uint64_t count, const char16_t* format,
                                 va_list arguments) {
  return KSFormatDetail::PrintIntoStringStrict(text, count, [&](char16_t* buffer, uint64_t size) {
    va_list pass;
    va_copy(pass, arguments);
    const int32_t result = KSVSNWPrintfStrict(buffer, size, format, pass);
    va_end(pass);
    return result;
  });
}

// Type-checked forms.
template <class Traits, class... Args>
int32_t KSFormatToString(KSTX::KSBasicString<char, Traits>& text, const char* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return KSFormatDetail::PrintIntoString(text, [&](char* buffer, uint64_t size) {
    return KSFormatDetail::FormatNarrow(buffer, size, format, recorded, sizeof...(Args), KSFormatDetail::kTruncating,
                                        KSPlatformCharacterCode);
  });
}

template <class Traits, class... Args>
int32_t KSFormatToWString(KSTX::KSBasicString<char16_t, Traits>& text, const char16_t* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  return KSFormatDetail::PrintIntoString(text, [&](char16_t* buffer, uint64_t size) {
    return KSFormatDetail::FormatWide(buffer, size, format, recorded, sizeof...(Args), KSFormatDetail::kTruncating);
  });
}
