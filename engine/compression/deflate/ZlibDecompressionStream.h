#pragma once
// Declares ZlibDecompressionStream: decodes "DFLT" data.
#include <zlib.h>

#include <cstdint>

#include "engine/compression/KSDecompressionStream.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::Zlib {

class ZlibCompressionAttributeAccessor;

// Decodes "DFLT" data: one zlib stream, or, when the attribute chunk given to
// Open carries a version 1.1.0 "ZldT" seek table, the table's blocks in
// order (raw deflate blocks and stored blocks, as the compression stream
// writes them in seek-table mode). Compressed input is pulled in 16 KiB
// pieces into one buffer; zlib's state and the buffer come from the stream's
// allocator and live until the stream is destroyed, so a stream reopened for
// the next container only resets its decoder.
//
// Damaged data ends the data: reads then answer -1 and the status is
// KS_CM_STATUS_DECODE_ERROR (otherwise the status is the source's).
class ZlibDecompressionStream : public KSDecompressionStream {
public:
  // The level is taken from byte 12 of the chunk (1 without a chunk); a null
  // allocator means the runtime heap.
  ZlibDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
  ~ZlibDecompressionStream() override;

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override;
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override;
  uint64_t GetRemaining() override;
  uint64_t Skip(uint64_t count) override;
  void Close() override;
  bool IsOpen() override { return source_ && source_->IsOpen(); }

  bool Open(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk) override;
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override;
  bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override;
  bool SetProfile(const KSProfileChunk* chunk) override;
  bool GetProfileChunk(KSProfileChunk* out) override;

  static constexpr uint32_t kInputBufferSize = 16384;

private:
  int32_t DecodeStream(uint8_t* out, uint32_t size);
  // The whole stream in one call when the source holds all of it and the
  // buffer takes all of its output; -2 when that cannot be done here, and
  // nothing is read or changed then.
  int32_t DecodeWhole(uint8_t* out, uint32_t size);
  int32_t DecodeBlocks(uint8_t* out, uint32_t size);
  // Steps of the block walk; false on a failure that ends the data.
  bool EnterBlock();
  int64_t InflateBlock(uint8_t* out, uint32_t size);
  int64_t CopyStored(uint8_t* out, uint32_t size);
  void Fail();

  uint8_t level_;
  bool finished_ = true;
  bool failed_ = false;
  KSKR::KSAllocator* allocator_;
  InflateCore core_;
  KSIO::KSInputStream* source_ = nullptr;
  uint32_t pendingInput_ = 0;
  // What a whole-input decode took and gave; the stream's own counts stay 0.
  uint64_t wholeIn_ = 0;
  uint64_t wholeOut_ = 0;

  // The block walk; the mode outlives Close so that the sizes stay readable.
  ZlibCompressionAttributeAccessor* table_ = nullptr;
  bool blockMode_ = false;
  uint32_t blockIndex_ = 0;
  bool inBlock_ = false;
  bool blockCompressed_ = false;
  uint64_t blockLeft_ = 0;     // stored bytes of the block not yet taken from the source
  uint64_t blockProduced_ = 0; // plain bytes of the block so far
  uint64_t consumed_ = 0;      // compressed bytes taken from the source
  uint64_t produced_ = 0;      // plain bytes handed out
};

} // namespace KSCM::Zlib
