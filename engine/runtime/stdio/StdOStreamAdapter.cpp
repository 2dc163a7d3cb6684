// Implements StdOStreamAdapter: an engine output stream over a standard output stream, which it does not own.
#include "engine/runtime/stdio/StdOStreamAdapter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace KSSYD {

namespace {
void AppendCodePoint(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr uint32_t kAdapterReplacement = 0xFFFD;
bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
} // namespace

void AppendUTF16AsUTF8(std::string& out, char16_t* pendingHigh, const char16_t* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    if (*pendingHigh) {
      const char16_t high = *pendingHigh;
      *pendingHigh = 0;
      if (IsLow(unit)) {
        AppendCodePoint(out, 0x10000 + ((uint32_t(high) - 0xD800) << 10) + (uint32_t(unit) - 0xDC00));
        continue;
      }
      AppendCodePoint(out, kAdapterReplacement);
    }
    if (IsHigh(unit))
      *pendingHigh = unit;
    else
      AppendCodePoint(out, IsLow(unit) ? kAdapterReplacement : unit);
  }
}

template <class Unit> uint64_t StdOStreamAdapter<Unit>::Write(const void* data, uint64_t size) {
  if constexpr (sizeof(Unit) == 1) {
    stream_->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  } else {
    // The bytes need not be aligned for char16_t: take them out in pieces.
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t units = size / sizeof(char16_t);
    char16_t piece[256];
    std::string text;
    while (units > 0) {
      const uint64_t count = std::min<uint64_t>(units, 256);
      std::memcpy(piece, bytes, static_cast<size_t>(count * sizeof(char16_t)));
      bytes += count * sizeof(char16_t);
      units -= count;
      text.clear();
      AppendUTF16AsUTF8(text, &pendingHigh_, piece, static_cast<size_t>(count));
      stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
    }
  }
  return size;
}

template class StdOStreamAdapter<char>;
template class StdOStreamAdapter<char16_t>;

} // namespace KSSYD
