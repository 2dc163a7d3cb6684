#pragma once
// Splits a compression attribute text such as "algorithm=deflate;level=9"
// into positional entries. Entries are separated by runs of ';', blanks, tabs
// and line breaks; each entry splits at '=' into a key and a value (leading
// '=' are skipped, a second '=' ends the value). The text is read in place;
// nothing is allocated.
#include <cstdint>

namespace KSCM {

class KSCompressionAttribute {
public:
  static constexpr uint32_t kMaxEntries = 5;

  // Reads at most maxEntries entries (at most kMaxEntries); later ones are
  // ignored. A null text has no entries.
  KSCompressionAttribute(const char* text, uint32_t maxEntries);

  uint32_t GetCount() const { return count_; }
  // Position is 1-based as the entries are numbered in the text; a position
  // without an entry has an empty key and no value.
  bool HasKey(uint32_t position) const { return At(position).keyLength != 0; }
  bool HasValue(uint32_t position) const { return At(position).hasValue; }
  // Exact, case-sensitive comparisons.
  bool KeyIs(uint32_t position, const char* key) const;
  bool ValueIs(uint32_t position, const char* value) const;
  // The value equals "true" in any letter case.
  bool ValueIsTrue(uint32_t position) const;
  // The value read like the C library's atoi on a platform whose long has 32
  // bits: leading blanks, a sign, digits; no digits give 0; values beyond the
  // 32-bit range saturate.
  int32_t ValueAsInt(uint32_t position) const;

  // The prefix every back end shares: entry 1 is algorithm=<algorithm>, entry
  // 2 has the key "level" and a value of 0..9. False otherwise.
  bool ParseAlgorithmAndLevel(const char* algorithm, uint8_t* level) const;

private:
  struct Entry {
    const char* key = nullptr;
    uint32_t keyLength = 0;
    const char* value = nullptr;
    uint32_t valueLength = 0;
    bool hasValue = false;
  };
  const Entry& At(uint32_t position) const;

  Entry entries_[kMaxEntries];
  uint32_t count_ = 0;
};

} // namespace KSCM
