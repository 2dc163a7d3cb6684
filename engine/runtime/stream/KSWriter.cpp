// Implements KSWriter: typed writing: every typed write becomes calls of the one byte-writing operation, WriteBytes.
#include "engine/runtime/stream/KSWriter.h"

#include <algorithm>
#include <string>

namespace KSIO {

namespace {
const char kZeros[1024] = {};
} // namespace

uint64_t KSWriter::WriteString(const char* text) {
  return text ? WriteChars(text, std::char_traits<char>::length(text)) : 0;
}

uint64_t KSWriter::WriteWideString(const char16_t* text) {
  return text ? WriteWideChars(text, std::char_traits<char16_t>::length(text)) : 0;
}

uint64_t KSWriter::WriteZeros(uint64_t count) { return WriteZerosInPieces(count, sizeof kZeros); }

uint64_t KSWriter::WriteZerosInPieces(uint64_t count, uint64_t piece) {
  piece = std::min<uint64_t>(piece, sizeof kZeros);
  uint64_t written = 0;
  while (written < count) {
    const uint64_t size = std::min(count - written, piece);
    const uint64_t took = std::min(WriteChars(kZeros, size), size);
    written += took;
    if (took != size) break;
  }
  return written;
}

} // namespace KSIO
