#pragma once
// The reading half shared by the seek-table readers of the three block
// families: one view over a table in place, its layout given by the family
// and version. The whole table is checked once when the view is made; a table
// that does not hold together (entries beyond the bytes that carry it,
// overlapping or backward offsets, blocks that cannot cover their plain
// range) is not valid, and a view that is not valid answers nothing about
// its entries.
#include <cstdint>

namespace KSCM::detail {

struct SeekTableLayout {
  char magic[4];
  uint8_t version[4];
  uint32_t headerSize;     // where the entries start
  int32_t lastBlockSizeAt; // -1: the version has no such field
  uint32_t tableSizeAt;
  uint32_t countAt;
  int32_t alignmentAt; // -1: the family has no padding
  bool hasStoredSize;  // entries carry offset, stored size, flags
};

class SeekTableView {
public:
  SeekTableView(const SeekTableLayout& layout, const uint8_t* table, uint64_t available);

  bool IsValid() const { return valid_; }
  // Header fields; 0 when the bytes do not even hold the header.
  uint32_t GetHeaderSize() const { return HeaderField(8); }
  uint32_t GetEntrySize() const { return HeaderField(12); }
  uint32_t GetBlockSize() const { return HeaderField(16); }
  uint32_t GetTableSize() const { return HeaderField(layout_.tableSizeAt); }
  uint32_t GetBlockCount() const { return HeaderField(layout_.countAt); }
  uint16_t GetAlignment() const;
  uint32_t GetLastBlockSize() const;

  bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) const;
  bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) const;
  bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition, bool padded) const;
  bool IsLastBlock(int64_t pos) const;
  bool IsCompressed(int64_t pos) const;
  bool IsCompressedAt(int32_t index, bool* flag) const;
  bool GetOffsetAt(int32_t index, uint64_t* offset) const;
  bool GetStoredSizeAt(int32_t index, uint32_t* size) const;
  bool GetPaddedSizeAt(int32_t index, uint64_t* size) const;
  bool GetPaddingAt(int32_t index, uint32_t* count) const;

private:
  uint32_t HeaderField(uint32_t at) const;
  bool Check() const;
  // The block holding a plain position, or -1 outside the table.
  int64_t BlockOf(int64_t pos) const;
  uint64_t OffsetOf(uint32_t index) const;
  uint32_t StoredSizeOf(uint32_t index) const;
  uint32_t FlagsOf(uint32_t index) const;
  uint64_t Padded(uint64_t size) const;

  SeekTableLayout layout_;
  const uint8_t* table_;
  uint64_t available_;
  bool valid_ = false;
};

} // namespace KSCM::detail
