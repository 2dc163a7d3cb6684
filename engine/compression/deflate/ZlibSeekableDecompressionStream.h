#pragma once
// Declares ZlibSeekableDecompressionStream: reads "DFLT" data and can move to any plain position.
#include <zlib.h>

#include <cstdint>

#include "engine/compression/KSSeekableDecompressionStream.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::Zlib {

class ZlibCompressionAttributeAccessor;

// Reads "DFLT" data and can move to any plain position. With a valid "ZldT"
// seek table in the attribute chunk the data is a sequence of blocks (raw
// deflate or stored); a seek moves the source to the block holding the
// target and decodes or copies forward from its start, so it costs at most
// one block. Without a table the data is one zlib stream and a seek decodes
// forward from the beginning.
//
// The source's position 0 must be the first byte of the compressed data.
// Blocks that do not decode to their plain range, or a table that does not
// match the data, end the data with the status KS_CM_STATUS_DECODE_ERROR.
class ZlibSeekableDecompressionStream : public KSSeekableDecompressionStream {
public:
  // A null profile means level 1 and a 64 KiB input buffer; a null allocator
  // means the runtime heap.
  ZlibSeekableDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
  ~ZlibSeekableDecompressionStream() override;

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override;
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override;
  uint64_t GetRemaining() override;
  uint64_t Skip(uint64_t count) override;
  void Close() override;
  bool IsOpen() override { return source_ && source_->IsOpen(); }

  // Origins KS_SEEK_BEGIN and KS_SEEK_CURRENT; the target is clamped to 0 and
  // to the end of the table's blocks. True when the stream is at the target
  // and can read from it, also after the end of the data had been reached.
  bool Seek(int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return static_cast<uint64_t>(position_); }
  bool IsEOF() override { return finished_; }

  bool Open(KSIO::KSSeekableInputStream* source, const KSAttributeChunkHead* attributeChunk) override;
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override;
  bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override;
  bool SetProfile(const KSProfileChunk* chunk) override;
  bool GetProfileChunk(KSProfileChunk* out) override;

  bool HasTable() const { return table_ != nullptr; }

private:
  bool EnterBlock(uint32_t index);
  int64_t DecodePass(uint8_t* out, uint32_t size);
  int64_t StoredPass(uint8_t* out, uint32_t size);
  bool FinishBlock();
  void Fail();

  uint8_t level_;
  bool finished_ = true;
  bool failed_ = false;
  KSKR::KSAllocator* allocator_;
  InflateCore core_;
  KSIO::KSSeekableInputStream* source_ = nullptr;
  uint32_t inputBufferSize_;
  uint32_t pendingInput_ = 0;
  int64_t position_ = 0;
  int64_t positionLimit_ = 0;
  const KSAttributeChunkHead* attributeChunk_ = nullptr;
  uint32_t compressedCount_ = 0;
  uint32_t plainCount_ = 0;
  ZlibCompressionAttributeAccessor* table_ = nullptr;

  // The block being read (table mode).
  uint32_t block_ = 0;
  bool blockCompressed_ = false;
  bool blockHasSize_ = false; // the table gives stored sizes (version 1.1.0)
  uint64_t blockLeft_ = 0;    // stored bytes not yet read from the source
  int64_t blockEnd_ = 0;      // plain position where the block's range ends
};

} // namespace KSCM::Zlib
