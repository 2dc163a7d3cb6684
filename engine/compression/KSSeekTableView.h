#pragma once
// The reading half shared by the seek-table readers of the three block
// families: one view over a table in place, its layout given by the family
// and version. The whole table is checked once when the view is made; a table
// that does not hold together (entries beyond the bytes that carry it,
// overlapping or backward offsets, blocks that cannot cover their plain
// range) is not valid, and a view that is not valid answers nothing about
// its entries.
#include <cstdint>

#include "engine/compression/KSOwnedObject.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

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

// The version field of a table with the layout's magic, or 0 when the magic
// does not match or the bytes are too few.
uint32_t ProbeSeekTableVersion(const SeekTableLayout& layout, const uint8_t* table, uint64_t available);

// What every family's seek-table readers answer. A family without padding
// answers the padded questions as the plain ones; one without the last
// block's size answers 0 for it.
class SeekTableAccessor {
public:
  SeekTableAccessor() = default;
  SeekTableAccessor(const SeekTableAccessor&) = delete;
  SeekTableAccessor& operator=(const SeekTableAccessor&) = delete;
  virtual ~SeekTableAccessor() = default;

  virtual bool IsValid() = 0;
  virtual uint32_t GetHeaderSize() = 0;
  virtual uint32_t GetEntrySize() = 0;
  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetTableSize() = 0;
  virtual uint32_t GetBlockCount() = 0;
  virtual uint16_t GetAlignment() = 0;
  // The block holding the plain position: its compressed offset and its
  // first plain position.
  virtual bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) = 0;
  virtual bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) = 0;
  // Bytes of the block's stored data at or after the compressed position.
  virtual bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition) = 0;
  // The same with the block's padding counted.
  virtual bool GetRemainingInBlockPadded(uint64_t* count, int64_t pos, uint64_t compressedPosition) = 0;
  virtual bool IsLastBlock(int64_t pos) = 0;
  virtual bool IsCompressedAt(int32_t index, bool* flag) = 0;
  virtual bool IsCompressed(int64_t pos) = 0;
  virtual bool GetOffsetAt(int32_t index, uint64_t* offset) = 0;
  virtual bool GetStoredSizeAt(int32_t index, uint32_t* size) = 0;
  virtual bool GetPaddedSizeAt(int32_t index, uint64_t* size) = 0;
  virtual bool GetPaddingAt(int32_t index, uint32_t* count) = 0;
  virtual uint32_t GetLastBlockSize() = 0;
  // The stored size of the block holding the position, all bits set outside.
  virtual uint32_t GetStoredSize(int64_t pos) = 0;
  // The offset of the block holding the position, -1 outside.
  virtual int64_t GetOffset(int64_t pos) = 0;
};

// The reader of one family's table version; the families' named readers are
// thin subclasses. A reader answers questions about a table in place, so the
// table must outlive it.
template <const SeekTableLayout& Layout> class SeekTableReader : public SeekTableAccessor {
public:
  // `available`: how many bytes from the table's first byte on belong to it.
  SeekTableReader(const uint8_t* table, uint64_t available) : view_(Layout, table, available) {}

  bool IsValid() override { return view_.IsValid(); }
  uint32_t GetHeaderSize() override { return view_.GetHeaderSize(); }
  uint32_t GetEntrySize() override { return view_.GetEntrySize(); }
  uint32_t GetBlockSize() override { return view_.GetBlockSize(); }
  uint32_t GetTableSize() override { return view_.GetTableSize(); }
  uint32_t GetBlockCount() override { return view_.GetBlockCount(); }
  uint16_t GetAlignment() override { return view_.GetAlignment(); }
  bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) override {
    return view_.GetBlockStart(pos, offset, plainStart);
  }
  bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) override {
    return view_.GetNextBlockStart(pos, offset, plainStart);
  }
  bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition) override {
    return view_.GetRemainingInBlock(count, pos, compressedPosition, false);
  }
  bool GetRemainingInBlockPadded(uint64_t* count, int64_t pos, uint64_t compressedPosition) override {
    return view_.GetRemainingInBlock(count, pos, compressedPosition, true);
  }
  bool IsLastBlock(int64_t pos) override { return view_.IsLastBlock(pos); }
  bool IsCompressedAt(int32_t index, bool* flag) override { return view_.IsCompressedAt(index, flag); }
  bool IsCompressed(int64_t pos) override { return view_.IsCompressed(pos); }
  bool GetOffsetAt(int32_t index, uint64_t* offset) override { return view_.GetOffsetAt(index, offset); }
  bool GetStoredSizeAt(int32_t index, uint32_t* size) override { return view_.GetStoredSizeAt(index, size); }
  bool GetPaddedSizeAt(int32_t index, uint64_t* size) override { return view_.GetPaddedSizeAt(index, size); }
  bool GetPaddingAt(int32_t index, uint32_t* count) override { return view_.GetPaddingAt(index, count); }
  uint32_t GetLastBlockSize() override { return view_.GetLastBlockSize(); }
  uint32_t GetStoredSize(int64_t pos) override {
    uint64_t offset = 0;
    int64_t start = 0;
    uint32_t size = 0;
    if (!view_.GetBlockStart(pos, &offset, &start) ||
        !view_.GetStoredSizeAt(static_cast<int32_t>(start / view_.GetBlockSize()), &size))
      return UINT32_MAX;
    return size;
  }
  int64_t GetOffset(int64_t pos) override {
    uint64_t offset = 0;
    int64_t start = 0;
    return view_.GetBlockStart(pos, &offset, &start) ? static_cast<int64_t>(offset) : -1;
  }

private:
  SeekTableView view_;
};

// Looks at the seek table inside an attribute chunk and answers questions
// about it through the reader of the table's version, but only while the
// chunk and the table are valid; otherwise every question answers 0 or false
// and leaves its out-parameters alone. The table is taken to end where the
// chunk's size field says. The chunk must outlive the accessor.
//
// The family gives the layouts of its table's two versions (same magic) and
// the source its usage panics name.
template <const SeekTableLayout& Layout_1_0_0, const SeekTableLayout& Layout_1_1_0, const char* PanicSource>
class SeekTableAttributeAccessor {
public:
  // A null chunk or allocator is a usage error and stops the program.
  SeekTableAttributeAccessor(const KSAttributeChunkHead* chunk, KSKR::KSAllocator* allocator)
      : chunk_(chunk), allocator_(allocator) {
    if (!chunk || !allocator) KS_PANIC(PanicSource, 41, "有効なバッファ、アロケータではありません。");
    const uint32_t chunkSize = chunk->GetSize();
    const uint64_t available = chunkSize > sizeof(KSAttributeChunkHead) ? chunkSize - sizeof(KSAttributeChunkHead) : 0;
    const uint8_t* table = chunk->GetPayload();
    switch (ProbeSeekTableVersion(Layout_1_0_0, table, available)) {
    case 0x00010000:
      reader_ = KSNewObject<SeekTableReader<Layout_1_0_0>>(allocator, table, available);
      break;
    case 0x00010100:
      reader_ = KSNewObject<SeekTableReader<Layout_1_1_0>>(allocator, table, available);
      break;
    default:
      break;
    }
  }
  ~SeekTableAttributeAccessor() { Release(); }
  SeekTableAttributeAccessor(const SeekTableAttributeAccessor&) = delete;
  SeekTableAttributeAccessor& operator=(const SeekTableAttributeAccessor&) = delete;

  void Release() {
    DestroyOwned(reader_, allocator_);
    reader_ = nullptr;
  }
  bool IsAttributeChunk() const { return chunk_ && chunk_->HasMagic(); }
  bool IsValid() const { return IsAttributeChunk() && reader_ && reader_->IsValid(); }

  uint32_t GetBlockSize() const { return IsValid() ? reader_->GetBlockSize() : 0; }
  uint32_t GetBlockCount() const { return IsValid() ? reader_->GetBlockCount() : 0; }
  uint32_t GetEntrySize() const { return IsValid() ? reader_->GetEntrySize() : 0; }
  bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) const {
    return IsValid() && reader_->GetBlockStart(pos, offset, plainStart);
  }
  bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) const {
    return IsValid() && reader_->GetNextBlockStart(pos, offset, plainStart);
  }
  bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition) const {
    return IsValid() && reader_->GetRemainingInBlock(count, pos, compressedPosition);
  }
  bool GetRemainingInBlockPadded(uint64_t* count, int64_t pos, uint64_t compressedPosition) const {
    return IsValid() && reader_->GetRemainingInBlockPadded(count, pos, compressedPosition);
  }
  bool IsLastBlock(int64_t pos) const { return IsValid() && reader_->IsLastBlock(pos); }
  bool IsCompressed(int64_t pos) const { return IsValid() && reader_->IsCompressed(pos); }
  bool IsCompressedAt(int32_t index, bool* flag) const { return IsValid() && reader_->IsCompressedAt(index, flag); }
  bool GetOffsetAt(int32_t index, uint64_t* offset) const { return IsValid() && reader_->GetOffsetAt(index, offset); }
  bool GetStoredSizeAt(int32_t index, uint32_t* size) const {
    return IsValid() && reader_->GetStoredSizeAt(index, size);
  }
  bool GetPaddingAt(int32_t index, uint32_t* count) const { return IsValid() && reader_->GetPaddingAt(index, count); }
  uint32_t GetLastBlockSize() const { return IsValid() ? reader_->GetLastBlockSize() : 0; }
  uint32_t GetStoredSize(int64_t pos) const { return IsValid() ? reader_->GetStoredSize(pos) : 0; }
  int64_t GetOffset(int64_t pos) const { return IsValid() ? reader_->GetOffset(pos) : 0; }

private:
  const KSAttributeChunkHead* chunk_;
  KSKR::KSAllocator* allocator_;
  SeekTableAccessor* reader_ = nullptr;
};

} // namespace KSCM::detail
