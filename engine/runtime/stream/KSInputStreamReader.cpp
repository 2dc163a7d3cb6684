// Implements KSInputStreamReader: reads typed values in the host's byte order.
#include "engine/runtime/stream/KSInputStreamReader.h"

#include <string>

namespace KSIO {

template <class Char, class IsDelimiter>
int32_t KSInputStreamReader::ReadLineWith(Char* buffer, int32_t count, bool terminate, IsDelimiter isDelimiter) {
  if (error_) return -1;
  int32_t stored = 0;
  while (stored <= count) {
    Char c;
    if constexpr (sizeof(Char) == 1)
      c = ReadChar();
    else
      c = ReadWideChar();
    if (isDelimiter(c)) break;
    buffer[stored++] = c;
    if (!CanRead()) break;
  }
  if (terminate) buffer[stored] = Char(0);
  return stored;
}

namespace {
template <class Char> bool InSet(const Char* set, size_t length, Char c) {
  if (c == Char(0)) return length >= 2;
  return std::char_traits<Char>::find(set, length, c) != nullptr;
}
} // namespace

int32_t KSInputStreamReader::ReadLine(char* buffer, int32_t count, char delimiter, bool terminate) {
  return ReadLineWith(buffer, count, terminate, [delimiter](char c) { return c == delimiter; });
}

int32_t KSInputStreamReader::ReadLineAny(char* buffer, int32_t count, const char* delimiters, bool terminate) {
  const size_t length = delimiters ? std::char_traits<char>::length(delimiters) : 0;
  if (length == 1) return ReadLine(buffer, count, delimiters[0], terminate);
  return ReadLineWith(buffer, count, terminate, [&](char c) { return InSet(delimiters, length, c); });
}

int32_t KSInputStreamReader::ReadLine(char16_t* buffer, int32_t count, char16_t delimiter, bool terminate) {
  return ReadLineWith(buffer, count, terminate, [delimiter](char16_t c) { return c == delimiter; });
}

int32_t KSInputStreamReader::ReadLineAny(char16_t* buffer, int32_t count, const char16_t* delimiters, bool terminate) {
  const size_t length = delimiters ? std::char_traits<char16_t>::length(delimiters) : 0;
  if (length == 1) return ReadLine(buffer, count, delimiters[0], terminate);
  return ReadLineWith(buffer, count, terminate, [&](char16_t c) { return InSet(delimiters, length, c); });
}

} // namespace KSIO
