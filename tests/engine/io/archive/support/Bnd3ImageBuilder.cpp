#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

#include <cstring>

namespace bnd3test {

namespace {

void PutField(Bytes& image, size_t at, uint64_t value, size_t width, bool bigEndian) {
  for (size_t i = 0; i < width; ++i) {
    const size_t shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
    image[at + i] = static_cast<uint8_t>(value >> shift);
  }
}

} // namespace

uint32_t Get32(const Bytes& image, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(image[at + i]) << (8 * i);
  return value;
}

void Put32(Bytes& image, size_t at, uint32_t value) { PutField(image, at, value, 4, false); }

Bnd3ImageBuilder& Bnd3ImageBuilder::Add(std::string name, std::string data) {
  Bnd3Entry entry;
  entry.wideName.assign(name.begin(), name.end());
  entry.name = std::move(name);
  entry.data.assign(data.begin(), data.end());
  return Add(std::move(entry));
}

Bnd3ImageBuilder& Bnd3ImageBuilder::Add(std::u16string name, std::string data) {
  Bnd3Entry entry;
  for (char16_t unit : name)
    entry.name.push_back(static_cast<char>(unit));
  entry.wideName = std::move(name);
  entry.data.assign(data.begin(), data.end());
  return Add(std::move(entry));
}

Bnd3ImageBuilder& Bnd3ImageBuilder::Add(Bnd3Entry entry) {
  if (entry.id == 0) entry.id = 10 + 3 * static_cast<uint32_t>(entries_.size());
  if (entry.uncompressedSize == 0) entry.uncompressedSize = static_cast<uint32_t>(entry.data.size()) * 2;
  entries_.push_back(std::move(entry));
  return *this;
}

uint8_t Bnd3ImageBuilder::FormatByte() const {
  uint8_t format = options_.unusedFormatBits & 0x83;
  format |= static_cast<uint8_t>((options_.nameKind & 3) << 4);
  if (options_.ids) format |= 0x40;
  if (options_.longOffsets) format |= 0x08;
  if (options_.uncompressedSizes) format |= 0x04;
  return format;
}

uint32_t Bnd3ImageBuilder::StrideOf(uint8_t format) {
  return 12 + ((format & 0x30) ? 4 : 0) + ((format & 0x08) ? 4 : 0) + ((format & 0x40) ? 4 : 0) +
         ((format & 0x04) ? 4 : 0);
}

Bytes Bnd3ImageBuilder::Build() {
  const uint8_t format = FormatByte();
  const bool big = options_.reverseFields;
  layout_ = Bnd3Layout{};
  layout_.stride = StrideOf(format);
  uint32_t field = options_.longOffsets ? 16 : 12;
  if (options_.ids) {
    layout_.idField = field;
    field += 4;
  }
  if (format & 0x30) {
    layout_.nameField = field;
    field += 4;
  }
  if (options_.uncompressedSizes) layout_.uncompressedSizeField = field;

  const size_t count = entries_.size();
  Bytes image(32 + count * layout_.stride, 0);
  // Names, each on its natural boundary unless asked otherwise.
  layout_.namesStart = static_cast<uint32_t>(image.size());
  if (format & 0x30) {
    for (const Bnd3Entry& entry : entries_) {
      if (options_.wideNames && image.size() % 2 != 0) image.push_back(0);
      if (options_.oddNameOffsets) image.push_back(0xEE);
      layout_.nameOffsets.push_back(static_cast<uint32_t>(image.size()));
      if (options_.wideNames) {
        for (char16_t unit : entry.wideName) {
          image.push_back(static_cast<uint8_t>(big ? unit >> 8 : unit));
          image.push_back(static_cast<uint8_t>(big ? unit : unit >> 8));
        }
        image.push_back(0);
        image.push_back(0);
      } else {
        image.insert(image.end(), entry.name.begin(), entry.name.end());
        image.push_back(0);
      }
    }
  }
  while (image.size() % 16 != 0)
    image.push_back(0);
  layout_.headerRegion = static_cast<uint32_t>(image.size());
  // Data, 16-byte aligned; a header-only image records where it would lie.
  uint64_t dataAt = image.size();
  for (const Bnd3Entry& entry : entries_) {
    layout_.dataOffsets.push_back(dataAt);
    if (!options_.headerOnly) image.insert(image.end(), entry.data.begin(), entry.data.end());
    dataAt += entry.data.size();
    while (dataAt % 16 != 0) {
      if (!options_.headerOnly) image.push_back(0);
      ++dataAt;
    }
  }

  std::memcpy(image.data(), options_.magic.data(), std::min<size_t>(4, options_.magic.size()));
  std::memcpy(image.data() + 4, options_.version, 8);
  image[0x0C] = format;
  image[0x0D] = options_.bigEndianByte;
  image[0x0E] = options_.secondOrderByte;
  image[0x0F] = options_.wideNames ? 1 : 0;
  PutField(image, 0x10, count, 4, big);
  PutField(image, 0x14, options_.headerEnd == UINT32_MAX ? layout_.headerRegion : options_.headerEnd, 4, big);
  for (size_t i = 0; i < count; ++i) {
    const Bnd3Entry& entry = entries_[i];
    const size_t record = 32 + i * layout_.stride;
    image[record] = entry.flags;
    PutField(image, record + 4, entry.data.size(), 4, big);
    PutField(image, record + 8, layout_.dataOffsets[i], options_.longOffsets ? 8 : 4, big);
    if (layout_.idField) PutField(image, record + layout_.idField, entry.id, 4, big);
    if (layout_.nameField) PutField(image, record + layout_.nameField, layout_.nameOffsets[i], 4, big);
    if (layout_.uncompressedSizeField)
      PutField(image, record + layout_.uncompressedSizeField, entry.uncompressedSize, 4, big);
  }
  return image;
}

Bytes Bnd3ImageBuilder::BuildRaw(bool bigEndianSource) {
  const Bnd3Options saved = options_;
  options_.bigEndianByte = 0;
  options_.secondOrderByte = 0;
  options_.wideNames = false;
  options_.headerEnd = 0;
  Bytes image = Build();
  options_ = saved;
  const uint8_t native = image[0x0C];
  uint8_t raw = bigEndianSource ? 0x01 : 0x00;
  if (native & 0x40) raw |= 0x02;
  if (native & 0x10) raw |= 0x04;
  if (native & 0x20) raw |= 0x08;
  if (native & 0x08) raw |= 0x10;
  if (native & 0x04) raw |= 0x20;
  if (native & 0x02) raw |= 0x40;
  image[0x0C] = raw;
  for (size_t i = 0; i < entries_.size(); ++i) {
    uint8_t& flags = image[32 + i * layout_.stride];
    flags = static_cast<uint8_t>(((flags & 0x80) ? 0x01 : 0) | ((flags & 0x40) ? 0x02 : 0) | ((flags & 0x3F) << 2));
  }
  return image;
}

} // namespace bnd3test
