#pragma once
#include <cstdint>

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/compression/deflate/ZlibCompressionSeekTableAccessor.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::Zlib {

// Looks at the seek table inside an attribute chunk and answers questions
// about it through the reader of the table's version, but only while the
// chunk and the table are valid; otherwise every question answers 0 or false
// and leaves its out-parameters alone. The table is taken to end where the
// chunk's size field says. The chunk must outlive the accessor.
class ZlibCompressionAttributeAccessor {
public:
  // A null chunk or allocator is a usage error and stops the program.
  ZlibCompressionAttributeAccessor(const KSAttributeChunkHead* chunk, KSKR::KSAllocator* allocator);
  ~ZlibCompressionAttributeAccessor() { Release(); }
  ZlibCompressionAttributeAccessor(const ZlibCompressionAttributeAccessor&) = delete;
  ZlibCompressionAttributeAccessor& operator=(const ZlibCompressionAttributeAccessor&) = delete;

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

private:
  const KSAttributeChunkHead* chunk_;
  KSKR::KSAllocator* allocator_;
  ZlibCompressionSeekTableAccessorBase* reader_ = nullptr;
};

} // namespace KSCM::Zlib
