// Implements KSBinderNameText: text rules shared by the binder readers, the directory index.
#include "engine/io/archive/index/KSBinderNameText.h"

#include "engine/runtime/text/KSCodePage932.h"

namespace KSIO {

namespace BinderText {

bool NarrowNameMatches(const char* stored, uint64_t limit, const char* query, size_t length, bool whole,
                       const char** after) {
  if (!stored || !query || length > limit) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(stored);
  const auto* q = reinterpret_cast<const uint8_t*>(query);
  // Both texts agree up to each position, and only A to Z fold (never a lead
  // byte), so a character boundary of the query is one of the stored name.
  bool trail = false;
  for (size_t i = 0; i < length; ++i) {
    if (trail) {
      if (q[i] != s[i]) return false;
      trail = false;
      continue;
    }
    if (FoldCase(q[i]) != FoldCase(s[i])) return false;
    trail = IsLeadByte(q[i]);
  }
  if (trail) return false;
  if (whole && (length == limit || s[length] != 0)) return false;
  if (after) *after = stored + length;
  return true;
}

bool WideNameMatches(const uint8_t* stored, uint64_t limit, const char16_t* query, size_t length, bool whole,
                     const uint8_t** after) {
  if (!stored || !query || length > limit / sizeof(char16_t)) return false;
  for (size_t i = 0; i < length; ++i)
    if (FoldCase(query[i]) != FoldCase(LoadUnit(stored + i * sizeof(char16_t)))) return false;
  if (whole && (length == limit / sizeof(char16_t) || LoadUnit(stored + length * sizeof(char16_t)) != 0)) return false;
  if (after) *after = stored + length * sizeof(char16_t);
  return true;
}

namespace {

// Calls `visit(position)` for the first byte of every character.
template <class Visit> void ForEachCharacter(const char* text, size_t length, Visit&& visit) {
  for (size_t i = 0; i < length;) {
    visit(i);
    i += (IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < length) ? 2 : 1;
  }
}

} // namespace

size_t NarrowComponentStart(const char* text, size_t length) {
  size_t start = 0;
  ForEachCharacter(text, length, [&](size_t i) {
    if (text[i] == '\\') start = i + 1;
  });
  return start;
}

bool NarrowEndsWith(const char* text, size_t length, char c) {
  size_t last = length;
  ForEachCharacter(text, length, [&](size_t i) { last = i; });
  return last + 1 == length && text[last] == c;
}

bool NarrowEndsWithSeparator(const char* text, size_t length) { return NarrowEndsWith(text, length, '\\'); }

bool WideName::Convert(const char* text) {
  if (!text) return false;
  const size_t bytes = std::strlen(text);
  char16_t* out = Reserve(bytes);
  size_t units = 0;
  for (size_t i = 0; i < bytes;) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x80) {
      out[units++] = byte;
      ++i;
      continue;
    }
    uint16_t code = byte;
    if (IsLeadByte(byte)) {
      if (i + 1 == bytes) return false;
      code = static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(text[i + 1]));
      i += 2;
    } else {
      ++i;
    }
    // The tables answer '?' for a code without a character.
    const char16_t unit = KSLookupCodePage932Unit(code);
    if (unit == u'?') return false;
    out[units++] = unit;
  }
  Finish(out, units);
  return true;
}

bool NarrowName::Convert(const char16_t* text) {
  if (!text) return false;
  size_t units = 0;
  while (text[units] != 0)
    ++units;
  char* out = Reserve(units * 2);
  size_t bytes = 0;
  for (size_t i = 0; i < units; ++i) {
    const uint16_t code = KSLookupCodePage932Code(text[i]);
    if (code == 0) return false;
    if (code >= 0x100) out[bytes++] = static_cast<char>(code >> 8);
    out[bytes++] = static_cast<char>(code & 0xFF);
  }
  Finish(out, bytes);
  return true;
}

} // namespace BinderText

bool IsDirectoryLikePath(const char* path) {
  if (!path) return false;
  const size_t length = std::strlen(path);
  // '.' is never the trail byte of a character.
  const size_t start = BinderText::NarrowComponentStart(path, length);
  return std::memchr(path + start, '.', length - start) == nullptr;
}

bool IsDirectoryLikePathW(const char16_t* path) {
  if (!path) return false;
  size_t start = 0;
  size_t length = 0;
  for (; path[length] != 0; ++length)
    if (path[length] == u'\\') start = length + 1;
  for (size_t i = start; i < length; ++i)
    if (path[i] == u'.') return false;
  return true;
}

} // namespace KSIO
