#pragma once
// Text rules shared by the binder readers, the directory index and the
// entry-path operations. Narrow names are code page 932: a lead byte
// (0x81-0x9F, 0xE0-0xFC) and the byte after it form one character, and that
// trail byte may be a backslash or a letter, so every walk over narrow text
// goes character by character. Letter case folds for A to Z only, in narrow
// and in UTF-16 text alike, so a name compares the same in either form.
// Conversions between the two forms are exact: text with a character the
// other form cannot hold does not convert (and so never matches a prefix of
// itself).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

namespace BinderText {

inline bool IsLeadByte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

template <class Char> inline Char FoldCase(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c + (Char('a') - Char('A'))) : c;
}

inline char16_t LoadUnit(const uint8_t* p) {
  char16_t unit;
  std::memcpy(&unit, p, sizeof unit);
  return unit;
}

// Whether a stored name, of which at most `limit` bytes may be read, begins
// with the query (`length` characters), ignoring letter case. With `whole`
// the stored name must end right after it. A narrow query that ends in a lone
// lead byte matches nothing. On a match *after (when given) is the position
// in the stored name right after the query.
bool NarrowNameMatches(const char* stored, uint64_t limit, const char* query, size_t length, bool whole,
                       const char** after = nullptr);
// The stored name is UTF-16 at any byte address.
bool WideNameMatches(const uint8_t* stored, uint64_t limit, const char16_t* query, size_t length, bool whole,
                     const uint8_t** after = nullptr);

// Where the last path component of narrow text begins: right after its last
// backslash that is a character of its own (0 when there is none).
size_t NarrowComponentStart(const char* text, size_t length);
// Whether the last character of narrow text is a backslash.
bool NarrowEndsWithSeparator(const char* text, size_t length);
// Whether the last character of narrow text is a single-byte `c`.
bool NarrowEndsWith(const char* text, size_t length, char c);

// Converted text, kept inline when short (no heap use at all) and on the
// calling thread's temporary heap otherwise.
template <class Char> class ConvertedName {
public:
  static constexpr size_t kInlineUnits = 256;

  ConvertedName() = default;
  ConvertedName(const ConvertedName&) = delete;
  ConvertedName& operator=(const ConvertedName&) = delete;

  const Char* data() const { return data_; }
  size_t size() const { return size_; }

protected:
  Char* Reserve(size_t units) {
    if (units <= kInlineUnits) return inline_;
    overflow_.emplace();
    overflow_->resize(units);
    return overflow_->data();
  }
  void Finish(Char* text, size_t units) {
    text[units] = 0;
    data_ = text;
    size_ = units;
  }

private:
  Char inline_[kInlineUnits + 1];
  std::optional<KSTX::KSBasicString<Char, KSUT::KSTemporaryMemoryTraits>> overflow_;
  const Char* data_ = nullptr;
  size_t size_ = 0;
};

// Narrow text as UTF-16.
class WideName : public ConvertedName<char16_t> {
public:
  // False for a null text or one with a byte sequence that has no character.
  bool Convert(const char* text);
};

// UTF-16 text as narrow text.
class NarrowName : public ConvertedName<char> {
public:
  // False for a null text or one with a unit that has no code page 932 code.
  bool Convert(const char16_t* text);
};

// Narrow text to UTF-16 into an engine string, exactly; false (and the
// string emptied) when a byte sequence has no character.
template <class Traits> bool AssignExactly(KSTX::KSBasicString<char16_t, Traits>& out, const char* text) {
  WideName wide;
  if (!wide.Convert(text)) {
    out.clear();
    return false;
  }
  out.assign(wide.data(), wide.size());
  return true;
}

} // namespace BinderText

// Whether the last component of a path (after its last backslash, or the
// whole path) has no '.': such a path is taken to name a directory.
bool IsDirectoryLikePath(const char* path);
bool IsDirectoryLikePathW(const char16_t* path);

} // namespace KSIO
