#pragma once
// The engine's settings store: dotted keys to wide-string values, ordered by
// UTF-16 code units. Every read expands "${name}" references in the value
// (inside out; a reference to an absent or empty key stays in place) before it
// converts. The table also reads properties text (key = value lines) into
// itself and writes itself out as such text. Builds on the engine containers
// and strings, the character conversions, the number parsers and the streams.
//
// The table takes no lock: readers may share it while nobody writes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/runtime/stream/KSInputStream.h"
#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/container/KSMap.h"

namespace KSSY {

// The text without the blanks properties text ignores at either end of a key
// or value: space, tab, carriage return, vertical tab, backspace and bell.
std::u16string_view TrimPropertyText(std::u16string_view text);

class KSPropertyTable {
public:
  // Keys compare by UTF-16 code units, the shorter of two first when one
  // begins the other; lookups take any text without building a key.
  struct KeyLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a < b; }
  };
  using Entries = KSUT::KSMap<KSTX::KSWString, KSTX::KSWString, KeyLess>;
  using const_iterator = Entries::const_iterator;

  // What "no position" is for ExpandReference.
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Limits that make every expansion end, whatever the values say: how deep
  // references may nest or chain through keys, how many references one read
  // may resolve, and how long an expanded text may grow. A reference beyond
  // them stays in the text as written.
  static constexpr int32_t kMaxExpansionDepth = 32;
  static constexpr int32_t kMaxExpandedReferences = 1024;
  static constexpr size_t kMaxExpandedLength = 65536;

  // An allocator that may not hold containers stops the program.
  explicit KSPropertyTable(KSKR::KSAllocator* allocator);
  // A copy of every entry of the other table, on the given allocator.
  KSPropertyTable(const KSPropertyTable& other, KSKR::KSAllocator* allocator);
  KSPropertyTable(const KSPropertyTable&) = delete;
  KSPropertyTable& operator=(const KSPropertyTable&) = delete;
  ~KSPropertyTable();

  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  // Inserts the key when absent and replaces its value by a copy (text and
  // encoding byte); always overwrites. The plain-text form marks the value
  // CS_UTF16.
  void SetString(std::u16string_view key, const KSTX::KSWString& value);
  void SetString(std::u16string_view key, std::u16string_view value);
  // A null value stores the empty text.
  void SetString(std::u16string_view key, const char16_t* value) {
    SetString(key, value ? std::u16string_view(value) : std::u16string_view());
  }

  // The key is used literally. Absent keys give the default; GetString
  // expands the default too.
  KSTX::KSWString GetString(std::u16string_view key, std::u16string_view defaultText) const;
  // Lenient decimal reading: blanks, sign, digits up to the first other
  // character; no digits give 0; out of range gives the nearest limit.
  int32_t GetInt(std::u16string_view key, int32_t defaultValue) const;
  // Only decimal digits up to 4294967295 (the empty text is 0); anything else
  // gives the default.
  uint32_t GetUInt(std::u16string_view key, uint32_t defaultValue) const;
  // True only for "true", "TRUE", "yes" and "YES".
  bool GetBool(std::u16string_view key, bool defaultValue) const;
  // Lenient decimal reading; text that is no number gives 0.
  float GetFloat(std::u16string_view key, float defaultValue) const;
  double GetDouble(std::u16string_view key, double defaultValue) const;

  bool Contains(std::u16string_view key) const { return entries_.find(key) != entries_.end(); }
  // The stored value, unexpanded; null when the key is absent.
  const KSTX::KSWString* Find(std::u16string_view key) const;
  bool Erase(std::u16string_view key) { return entries_.erase(key) != 0; }
  void Clear() { entries_.clear(); }
  size_t GetCount() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Merges properties text into the table. The bytes are in `encoding`, which
  // becomes CS_UTF8 when the text starts with a UTF-8 byte-order mark. With
  // overwrite false existing keys keep their values. True when at least one
  // key = value line was found.
  bool Load(KSIO::KSInputStream* stream, KSCharacterCode& encoding, bool overwrite);
  bool LoadFromMemory(const void* bytes, uint64_t size, KSCharacterCode& encoding, bool overwrite);
  // Writes every entry in key order as key, "\t = \t", stored value, "\r\n":
  // UTF-16 units without a byte-order mark for CS_UTF16, otherwise converted
  // to the encoding. False when the stream did not take all of it.
  bool Save(KSIO::KSOutputStream* stream, KSCharacterCode encoding) const;
  // Save into the caller's fixed buffer; *written (when given) receives the
  // bytes stored. False when the text did not fit.
  bool SaveToMemory(void* buffer, uint64_t size, KSCharacterCode encoding, uint64_t* written = nullptr) const;

  // Expands every reference of the text in place.
  void Expand(KSTX::KSWString& text) const;
  // Expands the one reference that starts at index (a "${"); returns where
  // scanning goes on, or npos when the rest of the text stays as it is.
  size_t ExpandReference(KSTX::KSWString& text, size_t index) const;

private:
  struct Expansion;
  void ExpandWith(KSTX::KSWString& text, Expansion& state) const;
  size_t ExpandReferenceWith(KSTX::KSWString& text, size_t index, Expansion& state) const;
  // The value of the key with its references expanded; empty when the key is
  // absent or is being expanded already.
  KSTX::KSWString Resolve(std::u16string_view name, Expansion& state) const;
  // The stored value (expanded on a scratch copy when it holds a reference),
  // handed to the reader as zero-terminated text; false when the key is absent.
  template <class Reader> bool ReadExpanded(std::u16string_view key, Reader&& reader) const;
  void Store(std::u16string_view key, std::u16string_view value, KSCharacterCode encoding, bool overwrite);

  KSKR::KSAllocator* allocator_;
  Entries entries_;
};

} // namespace KSSY
