#pragma once
// The engine string: std::basic_string on an engine allocator, plus the byte
// that names the encoding of its text, plus the engine's text operations
// (formatting, conversion between narrow and UTF-16 text, path pieces).
// Narrow strings (char) hold 8-bit text, by default in the platform encoding;
// wide strings (char16_t) hold UTF-16 and carry CS_UTF16.
//
// Built without an allocator a string takes its traits' default heap (the
// runtime heap); a copy takes the source's heap and encoding; assignment keeps
// the target's heap and takes the source's encoding. Allocation failures
// follow the container rule: back to the thread's open allocation
// transaction, otherwise the program stops. Positions the engine operations
// take are checked and stop the program with "invalid string position".
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/text/KSFormat.h"

namespace KSUT {
// The calling thread's temporary heap (engine/kernel/KSTemporaryHeap.h).
struct KSTemporaryMemoryTraits;
} // namespace KSUT

namespace KSTX {

namespace detail {
[[noreturn]] void InvalidStringPosition();
[[noreturn]] void FormatOfOwnText();
[[noreturn]] void NarrowStringSetToUTF16();

// The measuring and printing passes of one formatting call.
int32_t PrintRecorded(char* buffer, uint64_t size, const char* format, const KSFormatDetail::Argument* arguments,
                      uint32_t count, KSCharacterCode encoding);
int32_t PrintRecorded(char16_t* buffer, uint64_t size, const char16_t* format,
                      const KSFormatDetail::Argument* arguments, uint32_t count, KSCharacterCode encoding);
int32_t PrintList(char* buffer, uint64_t size, const char* format, va_list arguments, KSCharacterCode encoding);
int32_t PrintList(char16_t* buffer, uint64_t size, const char16_t* format, va_list arguments, KSCharacterCode encoding);

// Text given with a length ends at its first zero unit all the same.
template <class Char> size_t TextLength(const Char* text, size_t length) {
  if (length == std::basic_string<Char>::npos) return std::char_traits<Char>::length(text);
  const Char* zero = std::char_traits<Char>::find(text, length, Char(0));
  return zero ? static_cast<size_t>(zero - text) : length;
}
} // namespace detail

template <class CharT, class Traits = KSUT::KSDefaultMemoryTraits>
class KSBasicString : public std::basic_string<CharT, std::char_traits<CharT>, KSKR::KSStdAllocator<CharT, Traits>> {
  static_assert(sizeof(CharT) == 1 || sizeof(CharT) == 2, "engine text is 8-bit or UTF-16");

public:
  using Base = std::basic_string<CharT, std::char_traits<CharT>, KSKR::KSStdAllocator<CharT, Traits>>;
  using Base::npos;
  using typename Base::allocator_type;
  using typename Base::const_reference;
  using typename Base::reference;
  using typename Base::size_type;

  static constexpr bool kWide = sizeof(CharT) == 2;
  static constexpr KSCharacterCode kDefaultCharacterCode = kWide ? CS_UTF16 : CS_PLATFORM;

  KSBasicString() = default;
  explicit KSBasicString(KSKR::KSAllocator* allocator) : Base(allocator_type(allocator)) {}
  // A null text makes an empty string.
  KSBasicString(const CharT* text, KSKR::KSAllocator* allocator = Traits::GetDefaultAllocator())
      : Base(allocator_type(allocator)) {
    if (text) Base::assign(text);
  }
  KSBasicString(const CharT* text, size_type length, KSKR::KSAllocator* allocator = Traits::GetDefaultAllocator())
      : Base(allocator_type(allocator)) {
    if (text) Base::assign(text, length);
  }
  KSBasicString(std::basic_string_view<CharT> text, KSKR::KSAllocator* allocator = Traits::GetDefaultAllocator())
      : Base(text, allocator_type(allocator)) {}
  // Narrow text of the given encoding: a wide string converts it, a narrow
  // one keeps it and takes the encoding.
  KSBasicString(const char* text, KSCharacterCode encoding,
                KSKR::KSAllocator* allocator = Traits::GetDefaultAllocator())
      : Base(allocator_type(allocator)) {
    if constexpr (kWide) {
      InsertConverted(0, text, npos, encoding);
    } else {
      SetCharacterCode(encoding);
      if (text) Base::assign(text);
    }
  }
  KSBasicString(const char16_t* text, KSCharacterCode encoding,
                KSKR::KSAllocator* allocator = Traits::GetDefaultAllocator()) requires kWide
      : Base(allocator_type(allocator)) {
    SetCharacterCode(encoding);
    if (text) Base::assign(text);
  }
  KSBasicString(const KSBasicString& other) : Base(other), encoding_(other.encoding_) {}
  KSBasicString(const KSBasicString& other, KSKR::KSAllocator* allocator)
      : Base(other, allocator_type(allocator)), encoding_(other.encoding_) {}
  KSBasicString(KSBasicString&& other) noexcept : Base(std::move(other)), encoding_(other.encoding_) {}
  // The results of the standard operations (operator+ and the like).
  KSBasicString(Base&& other) noexcept : Base(std::move(other)) {}
  KSBasicString(const Base& other) : Base(other) {}

  KSBasicString& operator=(const KSBasicString& other) {
    Base::operator=(other);
    encoding_ = other.encoding_;
    return *this;
  }
  KSBasicString& operator=(KSBasicString&& other) noexcept {
    Base::operator=(std::move(other));
    encoding_ = other.encoding_;
    return *this;
  }
  KSBasicString& operator=(const Base& other) {
    Base::operator=(other);
    return *this;
  }
  KSBasicString& operator=(Base&& other) noexcept {
    Base::operator=(std::move(other));
    return *this;
  }
  KSBasicString& operator=(const CharT* text) {
    if (text)
      Base::assign(text);
    else
      Base::clear();
    return *this;
  }
  KSBasicString& operator=(std::basic_string_view<CharT> text) {
    Base::assign(text);
    return *this;
  }
  KSBasicString& operator=(CharT c) {
    Base::assign(1, c);
    return *this;
  }

  KSKR::KSAllocator* GetAllocator() const { return Base::get_allocator().GetAllocator(); }

  KSCharacterCode GetCharacterCode() const { return encoding_; }
  // A narrow string cannot hold UTF-16; asking it to stops the program.
  void SetCharacterCode(KSCharacterCode code) {
    if (!kWide && code == CS_UTF16) detail::NarrowStringSetToUTF16();
    encoding_ = code;
  }

  // Takes the text and the encoding of another string; keeps this heap.
  KSBasicString& CopyFrom(const KSBasicString& other) { return *this = other; }

  // Empties the string and gives its heap block back.
  void Release() {
    Base empty(Base::get_allocator());
    Base::swap(empty);
  }

  reference operator[](size_type position) {
    if (position > Base::size()) detail::InvalidStringPosition();
    return Base::operator[](position);
  }
  const_reference operator[](size_type position) const {
    if (position > Base::size()) detail::InvalidStringPosition();
    return Base::operator[](position);
  }

  // A piece of the string on the same heap and with the same encoding.
  KSBasicString substr(size_type position = 0, size_type count = npos) const {
    if (position > Base::size()) detail::InvalidStringPosition();
    KSBasicString piece(Base::data() + position, std::min(count, Base::size() - position), GetAllocator());
    piece.encoding_ = encoding_;
    return piece;
  }

  // printf-style formatting with the engine's formatter: the text becomes the
  // formatted text (Format) or gets it appended (AppendFormat). Arguments may
  // point into the string's own text; the format may not.
  template <class... Args> KSBasicString& Format(const CharT* pattern, const Args&... args) {
    return FormatRecorded(false, pattern, {KSFormatDetail::MakeArgument(args)...});
  }
  template <class... Args> KSBasicString& format(const CharT* pattern, const Args&... args) {
    return Format(pattern, args...);
  }
  // Formats with a first guess of the length; the result is Format's.
  template <class... Args> KSBasicString& FormatN(size_type expected, const CharT* pattern, const Args&... args) {
    Base::reserve(expected);
    return Format(pattern, args...);
  }
  template <class... Args> KSBasicString& AppendFormat(const CharT* pattern, const Args&... args) {
    return FormatRecorded(true, pattern, {KSFormatDetail::MakeArgument(args)...});
  }
  KSBasicString& FormatV(const CharT* pattern, va_list arguments) { return FormatList(false, pattern, arguments); }
  KSBasicString& AppendFormatV(const CharT* pattern, va_list arguments) { return FormatList(true, pattern, arguments); }

  // Formats a narrow format in code page 932 and takes the result as wide text.
  template <class... Args> KSBasicString& FormatNarrow(const char* pattern, const Args&... args) requires kWide {
    return FormatConverted(false, pattern, args...);
  }
  template <class... Args> KSBasicString& AppendFormatNarrow(const char* pattern, const Args&... args) requires kWide {
    return FormatConverted(true, pattern, args...);
  }

  // Inserts narrow text converted to UTF-16. A length of npos takes the text
  // up to its terminator; 0 inserts nothing; a zero byte ends the text. The encoding CS_UTF16 (also a
  // null encoding) stands for the string's own encoding byte, and for the
  // platform encoding when that byte is CS_UTF16 as well. Conversion stops at
  // the first byte the encoding cannot decode.
  KSBasicString& InsertConverted(size_type position, const char* text, size_type length,
                                 const KSCharacterCode* encoding) requires kWide {
    if (position > Base::size()) detail::InvalidStringPosition();
    if (!text || length == 0) return *this;
    length = detail::TextLength(text, length);
    if (length == 0) return *this;
    KSCharacterCode code = encoding ? *encoding : CS_UTF16;
    if (code == CS_UTF16) code = encoding_ == CS_UTF16 ? CS_PLATFORM : encoding_;
    uint64_t gap = KSGetWideLengthOfMultiByte(text, length, &code);
    if (gap == 0) return *this;
    // The count is a guess for odd bytes; a shortfall makes room once more
    // (never more units than bytes remain).
    size_type at = position;
    for (;;) {
      Base::insert(at, gap, CharT(0));
      uint64_t consumed = length;
      const uint64_t written = KSMultiByteToWide(&code, Base::data() + at, gap, text, &consumed);
      if (written < gap) Base::erase(at + written, gap - written);
      at += written;
      text += consumed;
      length -= consumed;
      if (length == 0 || written < gap || consumed == 0) break;
      gap = length;
    }
    return *this;
  }
  KSBasicString& InsertConverted(size_type position, const char* text, size_type length,
                                 KSCharacterCode encoding) requires kWide {
    return InsertConverted(position, text, length, &encoding);
  }

  // Path pieces, as pointers into the text. GetExtension: the last "." when
  // no separator ("/" or "\") follows it. GetFileName: the character after
  // the last separator that is not the final character. GetDirectory: the
  // text up to and including that separator, its length in *length.
  const CharT* GetExtension() const {
    for (size_type i = Base::size(); i-- > 0;) {
      const CharT c = Base::data()[i];
      if (c == CharT('.')) return Base::data() + i;
      if (c == CharT('/') || c == CharT('\\')) return nullptr;
    }
    return nullptr;
  }
  const CharT* GetFileName() const {
    const size_type separator = LastSeparatorBeforeEnd();
    return separator == npos ? nullptr : Base::data() + separator + 1;
  }
  const CharT* GetDirectory(size_type* length) const {
    const size_type separator = LastSeparatorBeforeEnd();
    if (length) *length = separator == npos ? 0 : separator + 1;
    return separator == npos ? nullptr : Base::data();
  }

private:
  size_type LastSeparatorBeforeEnd() const {
    if (Base::size() < 2) return npos;
    for (size_type i = Base::size() - 1; i-- > 0;) {
      const CharT c = Base::data()[i];
      if (c == CharT('/') || c == CharT('\\')) return i;
    }
    return npos;
  }

  bool PointsIntoStorage(const void* address) const {
    const auto value = reinterpret_cast<uintptr_t>(address);
    const auto begin = reinterpret_cast<uintptr_t>(Base::data());
    return value >= begin && value < begin + (Base::capacity() + 1) * sizeof(CharT);
  }

  // Measures, sizes the text, prints into it. When an argument may point into
  // the text, the result is printed into a fresh block so that the arguments
  // stay intact until the printing is done.
  template <class Printer> void Print(bool append, bool mayAlias, Printer&& print) {
    const int32_t measured = print(nullptr, UINT64_MAX);
    const size_type length = measured > 0 ? static_cast<size_type>(measured) : 0;
    const size_type at = append ? Base::size() : 0;
    if (mayAlias) {
      Base fresh(Base::get_allocator());
      fresh.reserve(at + length);
      fresh.append(Base::data(), at);
      fresh.resize(at + length, CharT('x'));
      Finish(fresh, at, length, print);
      Base::swap(fresh);
    } else {
      Base::resize(at + length, CharT('x'));
      Finish(*this, at, length, print);
    }
  }
  template <class Printer> static void Finish(Base& target, size_type at, size_type length, Printer& print) {
    const int32_t written = print(target.data() + at, length + 1);
    if (written >= 0 && static_cast<size_type>(written) < length) target.resize(at + static_cast<size_type>(written));
  }

  KSBasicString& FormatRecorded(bool append, const CharT* pattern,
                                std::initializer_list<KSFormatDetail::Argument> arguments) {
    if (pattern && PointsIntoStorage(pattern)) detail::FormatOfOwnText();
    bool mayAlias = false;
    for (const KSFormatDetail::Argument& argument : arguments) {
      if ((argument.kind == KSFormatDetail::Argument::kNarrowString && PointsIntoStorage(argument.narrow)) ||
          (argument.kind == KSFormatDetail::Argument::kWideString && PointsIntoStorage(argument.wide)))
        mayAlias = true;
    }
    const KSCharacterCode encoding = encoding_;
    Print(append, mayAlias, [&](CharT* buffer, uint64_t size) {
      return detail::PrintRecorded(buffer, size, pattern, arguments.begin(), static_cast<uint32_t>(arguments.size()),
                                   encoding);
    });
    return *this;
  }

  KSBasicString& FormatList(bool append, const CharT* pattern, va_list arguments) {
    if (pattern && PointsIntoStorage(pattern)) detail::FormatOfOwnText();
    const KSCharacterCode encoding = encoding_;
    // The arguments cannot be inspected, so the text is always printed afresh.
    Print(append, true, [&](CharT* buffer, uint64_t size) {
      va_list pass;
      va_copy(pass, arguments);
      const int32_t result = detail::PrintList(buffer, size, pattern, pass, encoding);
      va_end(pass);
      return result;
    });
    return *this;
  }

  template <class... Args> KSBasicString& FormatConverted(bool append, const char* pattern, const Args&... args) {
    KSBasicString<char, Traits> narrow(GetAllocator());
    narrow.SetCharacterCode(CS_SHIFT_JIS);
    narrow.Format(pattern, args...);
    KSBasicString converted(GetAllocator());
    converted.InsertConverted(0, narrow.data(), narrow.size(), CS_SHIFT_JIS);
    if (append)
      Base::append(converted);
    else
      Base::swap(converted);
    return *this;
  }

  KSCharacterCode encoding_ = kDefaultCharacterCode;
};

using KSString = KSBasicString<char>;
using KSWString = KSBasicString<char16_t>;

// Short-lived strings on the calling thread's temporary heap; users include
// engine/kernel/KSTemporaryHeap.h.
using KSTemporaryStringTraits = KSUT::KSTemporaryMemoryTraits;
using KSTemporaryString = KSBasicString<char, KSTemporaryStringTraits>;
using KSTemporaryWString = KSBasicString<char16_t, KSTemporaryStringTraits>;

// Inserts UTF-16 text converted to the narrow string's encoding (or another
// one). A length of npos takes the text up to its terminator; 0 does nothing;
// a zero unit ends the text.
// CS_UTF16 (also a null encoding) stands for the string's own encoding. An
// encoding the converter lacks leaves the string unchanged; conversion stops
// at the first character the encoding cannot hold.
template <class Traits>
KSBasicString<char, Traits>& AppendConvertedText(KSBasicString<char, Traits>& destination, size_t position,
                                                 const char16_t* text, size_t length, const KSCharacterCode* encoding) {
  if (position > destination.size()) detail::InvalidStringPosition();
  if (!text || length == 0) return destination;
  length = detail::TextLength(text, length);
  if (length == 0) return destination;
  KSCharacterCode code = encoding ? *encoding : CS_UTF16;
  if (code == CS_UTF16) code = destination.GetCharacterCode();
  uint64_t gap = KSGetMultiByteLengthOfWide(text, length, &code);
  if (gap == 0) return destination;
  size_t at = position;
  for (;;) {
    destination.insert(at, gap, '\0');
    uint64_t consumed = length;
    const uint64_t written = KSWideToMultiByte(&code, destination.data() + at, gap, text, &consumed);
    if (written < gap) destination.erase(at + written, gap - written);
    at += written;
    text += consumed;
    length -= consumed;
    if (length == 0 || written < gap || consumed == 0) break;
    gap = length * 3; // no unit needs more than three bytes
  }
  return destination;
}
template <class Traits>
KSBasicString<char, Traits>& AppendConvertedText(KSBasicString<char, Traits>& destination, const char16_t* text,
                                                 size_t length, const KSCharacterCode* encoding) {
  return AppendConvertedText(destination, destination.size(), text, length, encoding);
}
template <class Traits>
KSBasicString<char, Traits>& AppendConvertedText(KSBasicString<char, Traits>& destination, size_t position,
                                                 const char16_t* text, size_t length, KSCharacterCode encoding) {
  return AppendConvertedText(destination, position, text, length, &encoding);
}

// The free form of KSBasicString::InsertConverted.
template <class Traits>
KSBasicString<char16_t, Traits>& InsertConvertedChars(KSBasicString<char16_t, Traits>& destination, size_t position,
                                                      const char* text, size_t length,
                                                      const KSCharacterCode* encoding) {
  return destination.InsertConverted(position, text, length, encoding);
}

// Fills the narrow string with the whole wide text in the encoding and marks
// it with that encoding (CS_UTF16 keeps the narrow string's own).
template <class WideTraits, class NarrowTraits>
KSBasicString<char, NarrowTraits>& WideToNarrow(const KSBasicString<char16_t, WideTraits>& wide,
                                                KSBasicString<char, NarrowTraits>& narrow, KSCharacterCode encoding) {
  narrow.clear();
  if (encoding != CS_UTF16) narrow.SetCharacterCode(encoding);
  return AppendConvertedText(narrow, 0, wide.data(), wide.size(), &encoding);
}
template <class WideTraits, class NarrowTraits>
KSBasicString<char, NarrowTraits>& ConvertWideToNarrow(const KSBasicString<char16_t, WideTraits>& wide,
                                                       KSBasicString<char, NarrowTraits>& destination,
                                                       const KSCharacterCode* encoding) {
  return WideToNarrow(wide, destination, encoding ? *encoding : CS_UTF16);
}

// A copy (same heap, same encoding) with the letters A to Z made lower case,
// unit by unit, as the "C" locale's tolower does; the bytes of multi-byte
// characters are taken one by one like any other.
template <class CharT, class Traits>
KSBasicString<CharT, Traits> ToLowerCopy(const KSBasicString<CharT, Traits>& text) {
  KSBasicString<CharT, Traits> copy(text);
  for (CharT& c : copy)
    if (c >= CharT('A') && c <= CharT('Z')) c = static_cast<CharT>(c - CharT('A') + CharT('a'));
  return copy;
}

} // namespace KSTX

template <class Traits> KSTX::KSBasicString<char, Traits> KSToLowerCopy(const KSTX::KSBasicString<char, Traits>& text) {
  return KSTX::ToLowerCopy(text);
}

template <class CharT, class Traits> struct std::hash<KSTX::KSBasicString<CharT, Traits>> {
  size_t operator()(const KSTX::KSBasicString<CharT, Traits>& text) const noexcept {
    return std::hash<std::basic_string_view<CharT>>()(std::basic_string_view<CharT>(text.data(), text.size()));
  }
};
