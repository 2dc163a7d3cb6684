#pragma once
// Fixed-capacity engine strings: the text lives inside the string object, so
// names that are made and dropped by the thousand (archive type names, draw
// labels) never touch a heap. A string holds at most N - 1 units and its
// terminator; anything longer stops the program with "Invalid item number.".
// Like the engine string, it carries the encoding byte of its text: 8-bit
// strings start as CS_PLATFORM and may never be marked CS_UTF16; wide strings
// hold UTF-16. Plain value type, no lock, no heap.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/runtime/text/KSCharacterCode.h"

namespace KSKR {

namespace detail {
[[noreturn]] void InvalidItemNumber();
} // namespace detail

// The storage of a fixed string: N units inside the owning object. Asking it
// for more than N units, or handing back a block it could not have given,
// is a programming error and stops the program.
template <class T, size_t N> class KSFixedStdAllocator {
  static_assert(N > 0, "room for the terminator at least");

public:
  using value_type = T;
  static constexpr size_t kCapacity = N;

  T* allocate(size_t count) {
    if (count > N) detail::InvalidItemNumber();
    return storage_;
  }
  void deallocate(T*, size_t count) const {
    if (count > N) detail::InvalidItemNumber();
  }
  T* data() { return storage_; }
  const T* data() const { return storage_; }

private:
  T storage_[N] = {};
};

} // namespace KSKR

namespace KSTX {

namespace detail {
[[noreturn]] void NarrowStringSetToUTF16();
// The units a text of `length` units converts to, and the conversion itself
// (answering the units written). A zero unit ends the text.
uint64_t ConvertToWide(char16_t* destination, uint64_t capacity, const char* text, uint64_t length,
                       KSCharacterCode encoding);
uint64_t ConvertToNarrow(char* destination, uint64_t capacity, const char16_t* text, uint64_t length,
                         KSCharacterCode encoding);
uint64_t WideLengthOf(const char* text, uint64_t length, KSCharacterCode encoding);
uint64_t NarrowLengthOf(const char16_t* text, uint64_t length, KSCharacterCode encoding);
} // namespace detail

template <class CharT, size_t N> class KSFixedString {
  static_assert(sizeof(CharT) == 1 || sizeof(CharT) == 2, "engine text is 8-bit or UTF-16");

public:
  static constexpr bool kWide = sizeof(CharT) == 2;
  static constexpr size_t kMaxLength = N - 1;
  using View = std::basic_string_view<CharT>;

  KSFixedString() { Terminate(0); }
  KSFixedString(const CharT* text) : KSFixedString() { Assign(text); }
  KSFixedString(View text) : KSFixedString() { Assign(text); }
  KSFixedString(const KSFixedString& other) : KSFixedString() { *this = other; }
  KSFixedString& operator=(const KSFixedString& other) {
    if (this != &other) {
      Assign(other.View_());
      encoding_ = other.encoding_;
    }
    return *this;
  }
  KSFixedString& operator=(const CharT* text) { return Assign(text); }
  KSFixedString& operator=(View text) { return Assign(text); }

  KSFixedString& Assign(const CharT* text) { return Assign(text ? View(text) : View()); }
  KSFixedString& Assign(View text) {
    CharT* block = Reserve(text.size());
    View::traits_type::copy(block, text.data(), text.size());
    Terminate(text.size());
    return *this;
  }
  // Text together with the encoding it is in; 8-bit text marked UTF-16 stops.
  KSFixedString& Assign(View text, KSCharacterCode encoding) {
    SetCharacterCode(encoding);
    return Assign(text);
  }
  KSFixedString& Append(View text) {
    const size_t at = length_;
    CharT* block = Reserve(at + text.size());
    View::traits_type::copy(block + at, text.data(), text.size());
    Terminate(at + text.size());
    return *this;
  }
  KSFixedString& push_back(CharT c) { return Append(View(&c, 1)); }
  void clear() { Terminate(0); }

  // Text of another encoding (`length` units, a zero unit ending it early),
  // converted to this string's: a wide string takes 8-bit text of `encoding`;
  // an 8-bit string takes UTF-16 text into its own encoding. A conversion that
  // stops short keeps what converted.
  KSFixedString& AssignConverted(const char* text, size_t length, KSCharacterCode encoding) requires kWide {
    if (!text) return Assign(View());
    const uint64_t units = detail::WideLengthOf(text, length, encoding);
    CharT* block = Reserve(units);
    Terminate(detail::ConvertToWide(block, units, text, length, encoding));
    return *this;
  }
  KSFixedString& AssignConverted(const char16_t* text, size_t length) requires(!kWide) {
    if (!text) return Assign(View());
    const uint64_t bytes = detail::NarrowLengthOf(text, length, encoding_);
    CharT* block = Reserve(bytes);
    Terminate(detail::ConvertToNarrow(block, bytes, text, length, encoding_));
    return *this;
  }

  KSCharacterCode GetCharacterCode() const { return encoding_; }
  void SetCharacterCode(KSCharacterCode code) {
    if (!kWide && code == CS_UTF16) detail::NarrowStringSetToUTF16();
    encoding_ = code;
  }

  const CharT* c_str() const { return storage_.data(); }
  const CharT* data() const { return storage_.data(); }
  size_t size() const { return length_; }
  size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  static constexpr size_t capacity() { return kMaxLength; }
  CharT operator[](size_t i) const { return storage_.data()[i]; }
  operator View() const { return View_(); }

  // Unit by unit, then by length: the order of the binary archive's name table.
  friend bool operator==(const KSFixedString& a, const KSFixedString& b) { return a.View_() == b.View_(); }
  friend std::strong_ordering operator<=>(const KSFixedString& a, const KSFixedString& b) {
    const int c = a.View_().compare(b.View_());
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }

private:
  View View_() const { return View(storage_.data(), length_); }
  // Room for `length` units and the terminator; stops past the capacity.
  CharT* Reserve(size_t length) { return storage_.allocate(length >= SIZE_MAX ? SIZE_MAX : length + 1); }
  void Terminate(size_t length) {
    length_ = static_cast<uint32_t>(length);
    storage_.data()[length] = CharT(0);
  }

  KSKR::KSFixedStdAllocator<CharT, N> storage_;
  uint32_t length_ = 0;
  KSCharacterCode encoding_ = kWide ? CS_UTF16 : CS_PLATFORM;
};

// The serializers' name strings.
constexpr size_t KS_FIXED_STRING_UNITS = 256;
using KSFixedNarrowString = KSFixedString<char, KS_FIXED_STRING_UNITS>;
using KSFixedWideString = KSFixedString<char16_t, KS_FIXED_STRING_UNITS>;

} // namespace KSTX
