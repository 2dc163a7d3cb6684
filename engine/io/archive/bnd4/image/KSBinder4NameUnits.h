#pragma once
// Reads a BND4 name or a caller's query as a run of UTF-16 units, whatever
// its form: code page 932 bytes are decoded one character at a time (so a
// trail byte is never mistaken for a separator or a letter), stored UTF-16LE
// is loaded byte-wise (names need not be aligned). Comparing every name in
// UTF-16 needs no converted copy, so lookups do not allocate, and a query
// character without a code page 932 code can never equal a decoded narrow name.
#include <cstdint>
#include <cstring>

#include "engine/io/archive/bnd4/image/KSBinder4Format.h"
#include "engine/io/archive/index/KSBinderNameText.h"
#include "engine/runtime/text/KSCodePage932.h"

namespace KSIO {

class KSBinder4NameUnits {
public:
  enum class Form : uint8_t { Narrow, StoredWide, Wide };

  KSBinder4NameUnits() = default;
  KSBinder4NameUnits(const void* text, Form form) : p_(static_cast<const uint8_t*>(text)), form_(form) {}

  static KSBinder4NameUnits Of(const char* text) { return KSBinder4NameUnits(text, Form::Narrow); }
  static KSBinder4NameUnits Of(const char16_t* text) { return KSBinder4NameUnits(text, Form::Wide); }

  // The next unit; 0 at the terminator, and 0 again on every later call.
  char16_t Next() {
    switch (form_) {
    case Form::Narrow: {
      const uint8_t byte = *p_;
      if (byte == 0) return 0;
      ++p_;
      if (byte < 0x80) return byte;
      // A lead byte right before the terminator stands alone.
      if (BinderText::IsLeadByte(byte) && *p_ != 0)
        return KSLookupCodePage932Unit(static_cast<uint16_t>(byte << 8 | *p_++));
      return KSLookupCodePage932Unit(byte);
    }
    case Form::StoredWide:
    case Form::Wide: {
      char16_t unit;
      std::memcpy(&unit, p_, sizeof unit);
      if (unit != 0) p_ += sizeof unit;
      return unit;
    }
    }
    return 0;
  }

  // The unit Next would give, without consuming it.
  char16_t Peek() const {
    KSBinder4NameUnits copy = *this;
    return copy.Next();
  }

  const uint8_t* GetPosition() const { return p_; }

private:
  const uint8_t* p_ = nullptr;
  Form form_ = Form::Wide;
};

// KSBinder4HashName over any form of name.
uint32_t KSBinder4HashName(KSBinder4NameUnits name);

namespace Binder4 {

inline bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// The form names compare in: letters A to Z fold to lower case and "/" is "\".
inline char16_t FoldUnit(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 32);
  if (unit == u'/') return u'\\';
  return unit;
}

// Drops one leading separator, for directory queries, which hold the same
// names with or without it.
inline void SkipLeadingSeparator(KSBinder4NameUnits& units) {
  if (IsSeparator(units.Peek())) units.Next();
}

// Whole names equal, in the folded form. A leading separator counts like any
// other character: "\a.bin" and "a.bin" hash alike but are two names, and
// the device drops the separator of an unrooted archive's paths itself.
inline bool NamesEqual(KSBinder4NameUnits a, KSBinder4NameUnits b) {
  for (;;) {
    const char16_t x = a.Next();
    const char16_t y = b.Next();
    if (FoldUnit(x) != FoldUnit(y)) return false;
    if (x == 0) return true;
  }
}

// Three-way comparison in the folded form (no separator skipping).
inline int32_t CompareFolded(KSBinder4NameUnits a, KSBinder4NameUnits b) {
  for (;;) {
    const char16_t x = FoldUnit(a.Next());
    const char16_t y = FoldUnit(b.Next());
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Whether the path is the root: nothing but separators, or empty.
inline bool IsRootPath(KSBinder4NameUnits path) {
  for (char16_t u = path.Next(); u != 0; u = path.Next())
    if (!IsSeparator(u)) return false;
  return true;
}

// Whether the name lies under the directory: the directory's text, then a
// separator in the name (a leading separator optional on both, trailing ones
// on the directory ignored). The root holds every name.
inline bool IsUnderDirectory(KSBinder4NameUnits name, KSBinder4NameUnits directory) {
  if (IsRootPath(directory)) return true;
  SkipLeadingSeparator(name);
  SkipLeadingSeparator(directory);
  for (;;) {
    char16_t d = directory.Next();
    if (IsSeparator(d) && IsRootPath(directory)) d = 0;
    if (d == 0) return IsSeparator(name.Next());
    if (FoldUnit(name.Next()) != FoldUnit(d)) return false;
  }
}

} // namespace Binder4

} // namespace KSIO
