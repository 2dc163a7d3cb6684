#pragma once
#include <cstdint>

#include "engine/compression/ps4zlib/Ps4ZlibCompressionSeekTableAccessor.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::Ps4Zlib {

// Looks at the "ZldT" seek table inside an attribute chunk and answers
// questions about it through the reader of the table's version, but only
// while the chunk and the table are valid; otherwise every question answers 0
// or false and leaves its out-parameters alone. The table is taken to end
// where the chunk's size field says. The chunk must outlive the accessor.
class Ps4ZlibCompressionAttributeAccessor {
public:
  // A null chunk or allocator is a usage error and stops the program.
  Ps4ZlibCompressionAttributeAccessor(const KSAttributeChunkHead* chunk, KSKR::KSAllocator* allocator);
  ~Ps4ZlibCompressionAttributeAccessor() { Release(); }
  Ps4ZlibCompressionAttributeAccessor(const Ps4ZlibCompressionAttributeAccessor&) = delete;
  Ps4ZlibCompressionAttributeAccessor& operator=(const Ps4ZlibCompressionAttributeAccessor&) = delete;

  void Release();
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
  Ps4ZlibCompressionSeekTableAccessorBase* reader_ = nullptr;
};

} // namespace KSCM::Ps4Zlib
