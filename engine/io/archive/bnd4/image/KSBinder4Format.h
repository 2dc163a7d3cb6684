#pragma once
// The BND4 container layout, in one place: a 64-byte header, a table of
// fixed-stride entry records, zero-terminated entry names (code page 932 or
// UTF-16LE), an optional hash table over the names, then the entry data. "BND4"
// files carry their data; "BHF4" files are the header block of a split archive
// whose data lives in a separate file. Every multi-byte field is read as
// little-endian, wherever the bytes lie, so images need no alignment.
#include <cstdint>
#include <cstring>

namespace KSIO {

namespace Binder4 {

constexpr uint64_t kHeaderSize = 64;

// Header fields (offsets from the start of the image).
constexpr uint64_t kMagic = 0x00;
constexpr uint64_t kByteOrder4 = 0x04;
constexpr uint64_t kByteOrder5 = 0x05;
constexpr uint64_t kUnknown08 = 0x08;
constexpr uint64_t kEntryCount = 0x0C;
constexpr uint64_t kVersion = 0x18;
constexpr uint64_t kEntrySize = 0x20;
constexpr uint64_t kHeaderBlockSize = 0x28;
constexpr uint64_t kUnicode = 0x30;
constexpr uint64_t kFormat = 0x31;
constexpr uint64_t kExtended = 0x32;
constexpr uint64_t kHashTableOffset = 0x38;

constexpr uint64_t kVersionSize = 8;

// Format byte.
constexpr uint8_t kFormatBit0 = 0x01;
constexpr uint8_t kFormatUncompressedSize = 0x04;
constexpr uint8_t kFormatLongOffsets = 0x08;
constexpr uint8_t kFormatNamesMask = 0x30;
constexpr uint8_t kFormatNamesShift = 4;
constexpr uint8_t kFormatIds = 0x40;
// Names kind 3 (both name bits) lets names begin with a backslash.
constexpr uint8_t kNamesKindRooted = 3;

// Extended byte.
constexpr uint8_t kExtendedBit0 = 0x01;
constexpr uint8_t kExtendedHashTable = 0x04;

// Entry flags (byte +0 of a record).
constexpr uint8_t kEntryCompressed = 0x80;
constexpr uint8_t kEntryPresent = 0x40;
constexpr uint8_t kEntryEncrypted = 0x20;
constexpr uint8_t kEntryDigest = 0x10;

// Entry record fields that do not move.
constexpr uint64_t kEntryFlags = 0;
constexpr uint64_t kEntryStoredSize = 8;
constexpr uint64_t kEntryUncompressedSize = 16;

// Hash table header (offsets from the table) and its arrays.
constexpr uint64_t kHashEntriesOffset = 0;
constexpr uint64_t kHashBucketCount = 8;
constexpr uint64_t kHashBucketsOffset = 12;
constexpr uint64_t kHashTableHeaderSize = 16;
constexpr uint64_t kHashBucketSize = 8;
constexpr uint64_t kHashEntrySize = 8;

// Where the optional fields of a record lie for a format byte.
struct RecordLayout {
  uint64_t dataOffset;  // 16, or 24 with uncompressed sizes
  uint64_t dataWidth;   // 4, or 8 with long offsets
  uint64_t id;          // 0 when the records carry no id
  uint64_t nameOffset;  // 0 when the records carry no name
  uint64_t minimumSize; // bytes the fields need; the stride may be larger
};

constexpr RecordLayout GetRecordLayout(uint8_t format) {
  RecordLayout layout{};
  layout.dataOffset = (format & kFormatUncompressedSize) ? 24 : 16;
  layout.dataWidth = (format & kFormatLongOffsets) ? 8 : 4;
  uint64_t next = layout.dataOffset + layout.dataWidth;
  if (format & kFormatIds) {
    layout.id = next;
    next += 4;
  }
  if (format & kFormatNamesMask) {
    layout.nameOffset = next;
    next += 4;
  }
  layout.minimumSize = next;
  return layout;
}

inline uint8_t Load8(const uint8_t* p) { return *p; }
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Load64(const uint8_t* p) { return Load32(p) | static_cast<uint64_t>(Load32(p + 4)) << 32; }

} // namespace Binder4

// The hash the name table is built with: the name is taken with a leading
// "/" unless its first character already is a separator, the letters A to Z
// fold to lower case and "\" counts as "/"; h = h * 37 + unit over the UTF-16
// units. A narrow (code page 932) name hashes as its UTF-16 form.
uint32_t KSBinder4HashName(const char16_t* name);
uint32_t KSBinder4HashName(const char* name);

} // namespace KSIO
