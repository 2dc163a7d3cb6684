// Implements KSCompressionAttribute, declared in KSCompressionAttribute.h.
#include "engine/compression/KSCompressionAttribute.h"

#include <cstring>

namespace KSCM {

namespace {

bool IsSeparator(char c) { return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EqualsExactly(const char* text, uint32_t length, const char* expected) {
  return std::strlen(expected) == length && std::memcmp(text, expected, length) == 0;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

KSCompressionAttribute::KSCompressionAttribute(const char* text, uint32_t maxEntries) {
  if (!text) return;
  if (maxEntries > kMaxEntries) maxEntries = kMaxEntries;
  const char* p = text;
  while (count_ < maxEntries) {
    while (*p && IsSeparator(*p))
      ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && !IsSeparator(*end))
      ++end;
    Entry& entry = entries_[count_++];
    const char* q = p;
    while (q < end && *q == '=')
      ++q;
    entry.key = q;
    while (q < end && *q != '=')
      ++q;
    entry.keyLength = static_cast<uint32_t>(q - entry.key);
    if (q < end) {
      while (q < end && *q == '=')
        ++q;
      entry.hasValue = true;
      entry.value = q;
      while (q < end && *q != '=')
        ++q;
      entry.valueLength = static_cast<uint32_t>(q - entry.value);
    }
    p = end;
  }
}

const KSCompressionAttribute::Entry& KSCompressionAttribute::At(uint32_t position) const {
  static const Entry none;
  return position >= 1 && position <= count_ ? entries_[position - 1] : none;
}

bool KSCompressionAttribute::KeyIs(uint32_t position, const char* key) const {
  const Entry& e = At(position);
  return EqualsExactly(e.key, e.keyLength, key);
}

bool KSCompressionAttribute::ValueIs(uint32_t position, const char* value) const {
  const Entry& e = At(position);
  return e.hasValue && EqualsExactly(e.value, e.valueLength, value);
}

bool KSCompressionAttribute::ValueIsTrue(uint32_t position) const {
  const Entry& e = At(position);
  if (!e.hasValue || e.valueLength != 4) return false;
  for (uint32_t i = 0; i < 4; ++i)
    if (Lower(e.value[i]) != "true"[i]) return false;
  return true;
}

int32_t KSCompressionAttribute::ValueAsInt(uint32_t position) const {
  const Entry& e = At(position);
  const char* p = e.value;
  const char* end = p + e.valueLength;
  // Only the blanks that are not separators can be left inside an entry.
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
    ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t magnitude = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > INT64_C(0x80000000)) magnitude = INT64_C(0x80000000);
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

bool KSCompressionAttribute::ParseAlgorithmAndLevel(const char* algorithm, uint8_t* level) const {
  if (!KeyIs(1, "algorithm") || !ValueIs(1, algorithm) || !KeyIs(2, "level")) return false;
  const uint32_t value = static_cast<uint32_t>(ValueAsInt(2));
  if (value > 9) return false;
  *level = static_cast<uint8_t>(value);
  return true;
}

} // namespace KSCM
