// Implements StdIStreamAdapter: an engine input stream over a standard input stream, which it does not own.
#include "engine/runtime/stdio/StdIStreamAdapter.h"

#include <algorithm>
#include <cstring>

namespace KSSYD {

namespace {
constexpr uint32_t kReplacement = 0xFFFD;

// One character of UTF-8; false at the end. A byte that cannot continue the
// character is left for the next one.
bool ReadCodePoint(std::istream& in, uint32_t* result) {
  const int first = in.get();
  if (first == std::char_traits<char>::eof()) return false;
  const auto lead = static_cast<uint32_t>(first);
  uint32_t c;
  int more;
  uint32_t least;
  if (lead < 0x80) {
    *result = lead;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    c = lead & 0x1F;
    more = 1;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    c = lead & 0x0F;
    more = 2;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    c = lead & 0x07;
    more = 3;
    least = 0x10000;
  } else {
    *result = kReplacement;
    return true;
  }
  for (; more > 0; --more) {
    const int next = in.peek();
    if (next == std::char_traits<char>::eof() || (static_cast<uint32_t>(next) & 0xC0) != 0x80) {
      *result = kReplacement;
      return true;
    }
    in.get();
    c = (c << 6) | (static_cast<uint32_t>(next) & 0x3F);
  }
  *result = (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacement : c;
  return true;
}
} // namespace

template <class Unit> uint64_t StdIStreamAdapter<Unit>::ReadUnits(char16_t* out, uint64_t units) {
  uint64_t count = 0;
  if (units > 0 && pendingLow_) {
    if (out) out[count] = pendingLow_;
    ++count;
    pendingLow_ = 0;
  }
  uint32_t c;
  while (count < units && ReadCodePoint(*stream_, &c)) {
    if (c < 0x10000) {
      if (out) out[count] = static_cast<char16_t>(c);
      ++count;
      continue;
    }
    c -= 0x10000;
    const auto high = static_cast<char16_t>(0xD800 + (c >> 10));
    const auto low = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    if (out) out[count] = high;
    ++count;
    if (count < units) {
      if (out) out[count] = low;
      ++count;
    } else {
      pendingLow_ = low;
    }
  }
  return count;
}

template <class Unit> int32_t StdIStreamAdapter<Unit>::Read(void* buffer, uint64_t size) {
  size = std::min<uint64_t>(size, KSIO::KS_IO_TRANSFER_LIMIT - 1);
  if constexpr (sizeof(Unit) == 1) {
    if (size == 0) return 0;
    stream_->read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    const auto count = static_cast<int32_t>(stream_->gcount());
    return count > 0 ? count : -1;
  } else {
    const uint64_t units = size / sizeof(char16_t);
    if (units == 0) return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    char16_t piece[256];
    uint64_t total = 0;
    while (total < units) {
      const uint64_t want = std::min<uint64_t>(units - total, 256);
      const uint64_t got = ReadUnits(piece, want);
      std::memcpy(bytes + total * sizeof(char16_t), piece, static_cast<size_t>(got * sizeof(char16_t)));
      total += got;
      if (got < want) break;
    }
    return total > 0 ? static_cast<int32_t>(total * sizeof(char16_t)) : -1;
  }
}

template <class Unit> uint64_t StdIStreamAdapter<Unit>::Skip(uint64_t count) {
  if constexpr (sizeof(Unit) == 1) {
    stream_->ignore(static_cast<std::streamsize>(std::min<uint64_t>(count, INT64_MAX)));
    return static_cast<uint64_t>(stream_->gcount());
  } else {
    return ReadUnits(nullptr, count / sizeof(char16_t)) * sizeof(char16_t);
  }
}

template class StdIStreamAdapter<char>;
template class StdIStreamAdapter<char16_t>;

} // namespace KSSYD
