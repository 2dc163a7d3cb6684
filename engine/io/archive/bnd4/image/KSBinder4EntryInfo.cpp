// Implements KSBinder4EntryInfo: a value-type view of one BND4 entry record.
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"

#include <cstring>

namespace KSIO {

namespace {

constexpr uint64_t kHeaderSize = 64;
constexpr uint64_t kEntryCountField = 0x0C;
constexpr uint64_t kStrideField = 0x20;
constexpr uint64_t kUnicodeField = 0x30;
constexpr uint64_t kFormatField = 0x31;

// Fields are read byte-wise: records and names need not be aligned.
uint32_t Load32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

} // namespace

KSBinder4EntryInfo::KSBinder4EntryInfo(const void* image, uint64_t imageLength, uint32_t index) {
  if (!image || imageLength < kHeaderSize) return;
  image_ = static_cast<const uint8_t*>(image);
  length_ = imageLength;
  flags_ = ViewFlagsOf(image_);
  MoveTo(index);
}

uint32_t KSBinder4EntryInfo::ViewFlagsOf(const uint8_t* image) {
  const uint8_t format = image[kFormatField];
  uint32_t flags = 0;
  if (format & 0x08) flags |= kLongOffset;
  if (format & 0x30) flags |= kName;
  if (format & 0x40) flags |= kId;
  if (format & 0x04) flags |= kUncompressedSize;
  if (image[kUnicodeField] != 0) flags |= kWideName;
  return flags;
}

bool KSBinder4EntryInfo::InImage(const uint8_t* at, uint64_t size) const {
  if (length_ == kUnboundedLength) return true;
  const uint64_t offset = static_cast<uint64_t>(at - image_);
  return offset <= length_ && size <= length_ - offset;
}

void KSBinder4EntryInfo::MoveTo(int64_t index) {
  record_ = nullptr;
  index_ = static_cast<uint32_t>(index);
  if (!image_ || index < 0 || index >= static_cast<int64_t>(Load32(image_ + kEntryCountField))) return;
  const uint64_t stride = Load64(image_ + kStrideField);
  // The fields of the format must fit in a stride, and the record in the image.
  const uint64_t fields =
      (HasUncompressedSize() ? 24 : 16) + (HasLongOffset() ? 8 : 4) + (HasId() ? 4 : 0) + (HasName() ? 4 : 0);
  if (stride < fields) return;
  // Overflow checks without a division: this runs on every lookup by index.
  uint64_t offset;
  if (__builtin_mul_overflow(static_cast<uint64_t>(index), stride, &offset) ||
      __builtin_add_overflow(offset, uint64_t{kHeaderSize}, &offset))
    return;
  if (length_ != kUnboundedLength && (offset > length_ || fields > length_ - offset)) return;
  record_ = image_ + offset;
}

const uint8_t* KSBinder4EntryInfo::ComputeData() const {
  if (!(record_[0] & kEntryPresent)) return nullptr;
  const uint64_t offset = GetDataOffset64();
  if (length_ == kUnboundedLength) return image_ + offset;
  if (offset > length_ || GetSize() > length_ - offset) return nullptr;
  return image_ + offset;
}

uint64_t KSBinder4EntryInfo::GetUncompressedSize() const {
  if (!record_ || !HasUncompressedSize() || !(record_[0] & kEntryCompressed)) return 0;
  return Load64(record_ + 16);
}

uint32_t KSBinder4EntryInfo::GetDataOffset() const { return record_ ? Load32(record_ + GetDataOffsetLocation()) : 0; }

uint64_t KSBinder4EntryInfo::GetDataOffset64() const {
  if (!record_) return 0;
  return HasLongOffset() ? Load64(record_ + GetDataOffsetLocation()) : Load32(record_ + GetDataOffsetLocation());
}

uint32_t KSBinder4EntryInfo::GetId() const { return record_ && HasId() ? Load32(record_ + GetIdLocation()) : 0; }

const char* KSBinder4EntryInfo::GetName() const {
  if (!record_ || !HasName() || HasWideName()) return nullptr;
  const uint64_t offset = Load32(record_ + GetNameOffsetLocation());
  const uint8_t* name = image_ + offset;
  if (length_ != kUnboundedLength && (offset >= length_ || !std::memchr(name, 0, length_ - offset))) return nullptr;
  return reinterpret_cast<const char*>(name);
}

const char16_t* KSBinder4EntryInfo::GetNameW() const {
  if (!record_ || !HasName() || !HasWideName()) return nullptr;
  const uint64_t offset = Load32(record_ + GetNameOffsetLocation());
  const uint8_t* name = image_ + offset;
  if (length_ != kUnboundedLength) {
    if (offset >= length_) return nullptr;
    // Byte pairs: the name may start at an odd address.
    const uint64_t units = (length_ - offset) / sizeof(char16_t);
    uint64_t i = 0;
    while (i < units && (name[2 * i] != 0 || name[2 * i + 1] != 0))
      ++i;
    if (i == units) return nullptr;
  }
  return reinterpret_cast<const char16_t*>(name);
}

uint64_t KSBinder4EntryInfo::WideNameLength(const char16_t* name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  uint64_t units = 0;
  while (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0)
    ++units;
  return units;
}

} // namespace KSIO
