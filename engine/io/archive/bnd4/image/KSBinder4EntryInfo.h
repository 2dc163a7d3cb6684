#pragma once
// A value-type view of one BND4 entry record, read in place inside the image
// (the header block or the whole container in memory). Views are plain
// copies: they own nothing and die with the image.
//
// A view made with the image's length checks every read against it: a record
// that does not lie inside the image makes an invalid view, a name that is
// not terminated inside the image reads as absent, and the data pointer is
// null unless the stored bytes lie inside the image. A view made without a
// length trusts an image that its reader has already validated.
#include <cstdint>
#include <cstring>

#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

class KSBinder4EntryInfo {
public:
  // View flags.
  static constexpr uint32_t kLongOffset = 0x01;
  static constexpr uint32_t kName = 0x02;
  static constexpr uint32_t kId = 0x04;
  static constexpr uint32_t kUncompressedSize = 0x08;
  static constexpr uint32_t kWideName = 0x10;

  // Entry flags (byte 0 of a record).
  static constexpr uint8_t kEntryCompressed = 0x80;
  static constexpr uint8_t kEntryPresent = 0x40;
  static constexpr uint8_t kEntryEncrypted = 0x20;
  static constexpr uint8_t kEntryDigest = 0x10;

  static constexpr uint64_t kUnboundedLength = UINT64_MAX;

  // The empty view: every accessor answers 0, null or false.
  KSBinder4EntryInfo() = default;
  // A null image gives the empty view.
  KSBinder4EntryInfo(const void* image, uint32_t index) : KSBinder4EntryInfo(image, kUnboundedLength, index) {}
  KSBinder4EntryInfo(const void* image, uint64_t imageLength, uint32_t index);

  uint64_t GetSize() const {
    uint64_t size = 0;
    if (record_) std::memcpy(&size, record_ + 8, sizeof size);
    return size;
  }
  // The size after decompression for a compressed entry, else 0.
  uint64_t GetUncompressedSize() const;
  // The low half of a 64-bit offset.
  uint32_t GetDataOffset() const;
  uint64_t GetDataOffset64() const;
  // The entry data inside the image; null for an entry without flag 0x40.
  // Worked out on each call, so that a lookup by index only places the view.
  const uint8_t* GetData() const { return record_ ? ComputeData() : nullptr; }
  uint32_t GetId() const;
  // The name in the image's own form; the other form answers null. A UTF-16
  // name may start at an odd address: read its units byte-wise (through
  // GetNameString, or the reader's name units), never through the pointer.
  const char* GetName() const;
  const char16_t* GetNameW() const;
  // The name as UTF-16 (narrow names decoded from code page 932); false for
  // an image without names or a name that cannot be read.
  template <class Traits> bool GetNameString(KSTX::KSBasicString<char16_t, Traits>& out) const {
    out.clear();
    if (const char16_t* wide = GetNameW()) {
      out.resize(WideNameLength(wide));
      std::memcpy(out.data(), wide, out.size() * sizeof(char16_t));
      return true;
    }
    const char* narrow = GetName();
    if (!narrow) return false;
    out.InsertConverted(0, narrow, KSTX::KSBasicString<char16_t, Traits>::npos, CS_SHIFT_JIS);
    return true;
  }
  uint32_t GetIndex() const { return index_; }

  bool IsValid() const { return record_ != nullptr; }
  bool IsInvalid() const { return record_ == nullptr; }
  bool IsCompressed() const { return (GetEntryFlags() & kEntryCompressed) != 0; }
  bool IsPresent() const { return (GetEntryFlags() & kEntryPresent) != 0; }
  bool IsEncrypted() const { return (GetEntryFlags() & kEntryEncrypted) != 0; }
  bool HasDigest() const { return (GetEntryFlags() & kEntryDigest) != 0; }
  uint8_t GetEntryFlags() const { return record_ ? record_[0] : 0; }

  bool HasLongOffset() const { return (flags_ & kLongOffset) != 0; }
  bool HasName() const { return (flags_ & kName) != 0; }
  bool HasId() const { return (flags_ & kId) != 0; }
  bool HasUncompressedSize() const { return (flags_ & kUncompressedSize) != 0; }
  bool HasWideName() const { return (flags_ & kWideName) != 0; }
  uint32_t GetViewFlags() const { return flags_; }

  // Where the fields lie, from the record's start; 0 for a field the image
  // does not record (and for a view without a record).
  uint32_t GetUncompressedSizeLocation() const { return record_ && HasUncompressedSize() ? 16 : 0; }
  uint32_t GetDataOffsetLocation() const { return record_ ? (HasUncompressedSize() ? 24 : 16) : 0; }
  uint32_t GetIdLocation() const { return record_ && HasId() ? AfterDataOffset() : 0; }
  uint32_t GetNameOffsetLocation() const { return record_ && HasName() ? AfterDataOffset() + (HasId() ? 4 : 0) : 0; }
  // The first byte after the last field the format records.
  uint32_t GetFieldsEnd() const { return record_ ? AfterDataOffset() + (HasId() ? 4 : 0) + (HasName() ? 4 : 0) : 0; }
  const uint8_t* GetRecord() const { return record_; }
  const uint8_t* GetImage() const { return image_; }

  // Iteration over the table: the record and the data pointer follow the
  // index. Stepping outside the table gives an invalid view.
  KSBinder4EntryInfo& operator+=(int64_t count) {
    MoveTo(static_cast<int64_t>(index_) + count);
    return *this;
  }
  KSBinder4EntryInfo& operator-=(int64_t count) { return *this += -count; }
  KSBinder4EntryInfo& operator++() { return *this += 1; }
  KSBinder4EntryInfo& operator--() { return *this += -1; }
  KSBinder4EntryInfo operator+(int64_t count) const {
    KSBinder4EntryInfo copy(*this);
    return copy += count;
  }
  KSBinder4EntryInfo operator-(int64_t count) const { return *this + -count; }
  // The view of the entry before this one; this view stays as it is.
  KSBinder4EntryInfo Previous() const { return *this - 1; }

  // Views of different images never compare equal nor in order.
  bool operator==(const KSBinder4EntryInfo& other) const { return image_ == other.image_ && index_ == other.index_; }
  bool operator<(const KSBinder4EntryInfo& other) const { return image_ == other.image_ && index_ < other.index_; }
  bool operator<=(const KSBinder4EntryInfo& other) const { return image_ == other.image_ && index_ <= other.index_; }
  bool operator>(const KSBinder4EntryInfo& other) const { return image_ == other.image_ && index_ > other.index_; }
  bool operator>=(const KSBinder4EntryInfo& other) const { return image_ == other.image_ && index_ >= other.index_; }

private:
  friend class KSBinder4Reader;
  // For a reader that has already checked the whole record table against the
  // image: lookups by index then cost no more than the address arithmetic.
  KSBinder4EntryInfo(const uint8_t* image, uint64_t imageLength, const uint8_t* record, uint32_t index, uint32_t flags)
      : image_(image), record_(record), index_(index), flags_(flags), length_(imageLength) {}
  static uint32_t ViewFlagsOf(const uint8_t* image);

  // Units before the terminator of a UTF-16 name at any address.
  static uint64_t WideNameLength(const char16_t* name);
  uint32_t AfterDataOffset() const { return GetDataOffsetLocation() + (HasLongOffset() ? 8 : 4); }
  void MoveTo(int64_t index);
  const uint8_t* ComputeData() const;
  bool InImage(const uint8_t* at, uint64_t size) const;

  const uint8_t* image_ = nullptr;
  const uint8_t* record_ = nullptr;
  uint32_t index_ = 0;
  uint32_t flags_ = 0;
  uint64_t length_ = 0;
};

} // namespace KSIO
