#pragma once
// A value-type view of one BND3 entry record, read in place. Views are plain
// copies that own nothing and die with the image; they also step through the
// table like random-access iterators.
//
// A view made with the image's length never reads outside it: a record
// beyond the table answers 0 to every accessor, and a name that is not
// terminated inside the image reads as absent. A view made without a length
// trusts the image (its entry count and name offsets).
#include <cstdint>
#include <cstring>

namespace KSIO {

class KSBinder3EntryInfo {
public:
  // View flags, from the format byte.
  static constexpr uint32_t kLongOffset = 0x01;
  static constexpr uint32_t kName = 0x02;
  static constexpr uint32_t kId = 0x04;
  static constexpr uint32_t kUncompressedSize = 0x08;

  // Entry flags (byte 0 of a record).
  static constexpr uint8_t kEntryCompressed = 0x80;
  static constexpr uint8_t kEntryPresent = 0x40;

  static constexpr uint64_t kUnboundedLength = UINT64_MAX;

  // The empty view: every accessor answers 0 or null.
  KSBinder3EntryInfo() = default;
  // A null image gives the empty view.
  KSBinder3EntryInfo(const void* image, uint32_t index) : KSBinder3EntryInfo(image, kUnboundedLength, index) {}
  KSBinder3EntryInfo(const void* image, uint64_t imageLength, uint32_t index) {
    if (!image || imageLength < kHeaderSize) return;
    const auto* header = static_cast<const uint8_t*>(image);
    table_ = header + kHeaderSize;
    index_ = index;
    stride_ = static_cast<uint16_t>(StrideOfFormat(header[kFormatField]));
    flags_ = ViewFlagsOfFormat(header[kFormatField]);
    length_ = imageLength;
    // Only records that lie inside the image count.
    count_ = Load32(header + kCountField);
    if (imageLength != kUnboundedLength && count_ > (imageLength - kHeaderSize) / stride_)
      count_ = static_cast<uint32_t>((imageLength - kHeaderSize) / stride_);
  }
  // A view of a table whose records a reader has already checked against
  // the image.
  KSBinder3EntryInfo(const uint8_t* table, uint32_t index, uint32_t count, uint16_t stride, uint32_t flags,
                     uint64_t imageLength)
      : table_(table), index_(index), count_(count), stride_(stride), flags_(flags), length_(imageLength) {}

  uint32_t GetSize() const { return Field32(4); }
  // The low half of a 64-bit offset.
  uint32_t GetDataOffset() const { return Field32(8); }
  uint64_t GetDataOffset64() const;
  uint32_t GetId() const { return HasId() ? Field32(IdLocation()) : 0; }
  // The name as stored; GetName reads it as narrow text, GetNameW as UTF-16
  // (null when the UTF-16 reading would not lie on a unit boundary).
  const char* GetName() const;
  const char16_t* GetNameW() const;
  // The bytes from the name to the end of the image (unbounded without a
  // length); 0 without a name.
  uint64_t GetNameLimit() const;
  uint32_t GetUncompressedSize() const { return HasUncompressedSize() ? Field32(UncompressedSizeLocation()) : 0; }
  uint32_t GetIndex() const { return index_; }
  uint8_t GetEntryFlags() const {
    const uint8_t* record = Record();
    return record ? record[0] : 0;
  }
  bool IsPresent() const { return (GetEntryFlags() & kEntryPresent) != 0; }
  bool IsCompressed() const { return (GetEntryFlags() & kEntryCompressed) != 0; }
  // A view of a record inside the table.
  bool IsValid() const { return Record() != nullptr; }
  bool IsInvalid() const { return !IsValid(); }

  bool HasLongOffset() const { return (flags_ & kLongOffset) != 0; }
  bool HasName() const { return (flags_ & kName) != 0; }
  bool HasId() const { return (flags_ & kId) != 0; }
  bool HasUncompressedSize() const { return (flags_ & kUncompressedSize) != 0; }
  uint32_t GetViewFlags() const { return flags_; }
  uint16_t GetStride() const { return stride_; }
  const uint8_t* GetTable() const { return table_; }
  // The record of a view inside the table; null otherwise.
  const uint8_t* Record() const { return index_ < count_ ? table_ + static_cast<uint64_t>(index_) * stride_ : nullptr; }

  // Iteration: only the index moves, and only in a view of a table.
  KSBinder3EntryInfo& operator+=(int64_t count) {
    if (table_) index_ = static_cast<uint32_t>(static_cast<int64_t>(index_) + count);
    return *this;
  }
  KSBinder3EntryInfo& operator-=(int64_t count) { return *this += -count; }
  KSBinder3EntryInfo& operator++() { return *this += 1; }
  KSBinder3EntryInfo& operator--() { return *this += -1; }
  KSBinder3EntryInfo operator++(int) {
    KSBinder3EntryInfo before(*this);
    *this += 1;
    return before;
  }
  KSBinder3EntryInfo operator--(int) {
    KSBinder3EntryInfo before(*this);
    *this += -1;
    return before;
  }
  KSBinder3EntryInfo operator+(int64_t count) const {
    KSBinder3EntryInfo copy(*this);
    return copy += count;
  }
  KSBinder3EntryInfo operator-(int64_t count) const { return *this + -count; }
  // Views of different tables never compare equal nor in order.
  bool operator==(const KSBinder3EntryInfo& other) const { return table_ == other.table_ && index_ == other.index_; }
  bool operator<(const KSBinder3EntryInfo& other) const { return table_ == other.table_ && index_ < other.index_; }
  bool operator<=(const KSBinder3EntryInfo& other) const { return table_ == other.table_ && index_ <= other.index_; }
  bool operator>(const KSBinder3EntryInfo& other) const { return table_ == other.table_ && index_ > other.index_; }
  bool operator>=(const KSBinder3EntryInfo& other) const { return table_ == other.table_ && index_ >= other.index_; }

  // The record size of a format byte (12 to 28).
  static uint32_t StrideOfFormat(uint8_t format) {
    return 12u + ((format & 0x30) ? 4u : 0u) + ((format & 0x08) ? 4u : 0u) + ((format & 0x40) ? 4u : 0u) +
           ((format & 0x04) ? 4u : 0u);
  }
  static uint32_t ViewFlagsOfFormat(uint8_t format) {
    return ((format & 0x08) ? kLongOffset : 0u) | ((format & 0x30) ? kName : 0u) | ((format & 0x40) ? kId : 0u) |
           ((format & 0x04) ? kUncompressedSize : 0u);
  }

private:
  static constexpr uint64_t kHeaderSize = 32;
  static constexpr uint64_t kFormatField = 0x0C;
  static constexpr uint64_t kCountField = 0x10;

  static uint32_t Load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  uint32_t IdLocation() const { return HasLongOffset() ? 16 : 12; }
  uint32_t NameLocation() const { return IdLocation() + (HasId() ? 4 : 0); }
  uint32_t UncompressedSizeLocation() const { return NameLocation() + (HasName() ? 4 : 0); }
  uint32_t Field32(uint32_t location) const {
    const uint8_t* record = Record();
    return record ? Load32(record + location) : 0;
  }

  const uint8_t* table_ = nullptr;
  uint32_t index_ = 0;
  uint32_t count_ = 0; // records inside the image; 0 in an empty view
  uint16_t stride_ = 0;
  uint32_t flags_ = 0;
  uint64_t length_ = 0; // the image's, or kUnboundedLength
};

} // namespace KSIO
