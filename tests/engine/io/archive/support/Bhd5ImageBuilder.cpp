#include "tests/engine/io/archive/support/Bhd5ImageBuilder.h"

namespace bnd5test {

uint32_t Bhd5Hash(std::u16string_view text) {
  uint64_t hash = 0;
  for (char16_t c : text) {
    uint64_t unit = c;
    if (unit >= 'A' && unit <= 'Z') unit += 'a' - 'A';
    if (unit == '\\') unit = '/';
    hash = (hash * 37 + unit) % 0x100000000ull;
  }
  return static_cast<uint32_t>(hash);
}

void Put32(Bytes& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(Bytes& bytes, uint64_t at, uint64_t value) {
  Put32(bytes, at, static_cast<uint32_t>(value));
  Put32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

Bhd5Image Bhd5ImageBuilder::Build() const {
  Bhd5Image image;
  image.data.assign(kFiller, 'F');
  std::vector<uint64_t> dataOffsets;
  for (const Entry& entry : entries_) {
    dataOffsets.push_back(image.data.size());
    image.data += entry.bytes;
  }

  const uint64_t buckets = bucketCount_;
  image.bucketTable = 32;
  const uint64_t recordsStart = image.bucketTable + buckets * 16;
  image.header.assign(recordsStart + entries_.size() * 16, 0);
  Bytes& h = image.header;
  h[0] = 'B';
  h[1] = 'H';
  h[2] = 'D';
  h[3] = '5';
  h[4] = 0xFF;
  Put32(h, 12, static_cast<uint32_t>(h.size()));
  Put32(h, 16, bucketCount_);
  Put64(h, 24, image.bucketTable);

  image.entryRecords.assign(entries_.size(), 0);
  uint64_t next = recordsStart;
  for (uint64_t b = 0; b < buckets; ++b) {
    image.bucketRecords.push_back(next);
    uint32_t count = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].hash % buckets != b) continue;
      Put32(h, next, entries_[i].hash);
      Put32(h, next + 4, static_cast<uint32_t>(entries_[i].bytes.size()));
      Put64(h, next + 8, dataOffsets[i]);
      image.entryRecords[i] = next;
      next += 16;
      ++count;
    }
    Put32(h, image.bucketTable + b * 16, count);
    Put64(h, image.bucketTable + b * 16 + 8, image.bucketRecords.back());
  }
  return image;
}

} // namespace bnd5test
