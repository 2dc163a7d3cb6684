#pragma once
// Declares AlignedBlockReader: the block walk both aligned-block profiles share.
#include <zlib.h>

#include <cstdint>

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/runtime/stream/KSSeekableInputStream.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::Ps4Zlib {

// The block walk both aligned-block profiles share: the data is a sequence
// of blocks, each an independent deflate stream or stored plain bytes,
// followed by padding, all located by the seek table of the attribute chunk
// (read through the family's attribute accessor). Every source read is
// limited to the current block's bytes, so nothing of two blocks is held at
// once, and a block ends only when its deflate stream ends exactly with its
// stored bytes.
//
// Without a seeker the source is never sought: the bytes between blocks are
// read and dropped, so any input stream serves. With one, the reader seeks
// the source to each block and can seek to any plain position.
//
// A source that has nothing for now makes a read return what it has (0 when
// nothing): the walk resumes where it stopped, wherever the source paused.
// Data that disagrees with the table (a block that decodes to another size,
// ends early or late, damaged bytes, data ending inside a block) ends the
// data with the status KS_CM_STATUS_DECODE_ERROR.
template <class Accessor> class AlignedBlockReader {
public:
  static constexpr uint32_t kInputBufferSize = 65536;

  // windowBits: what every block's decoder expects (12: zlib-wrapped with a
  // window up to 4 KiB; -15: raw deflate).
  AlignedBlockReader(KSKR::KSAllocator* allocator, int32_t windowBits);
  ~AlignedBlockReader();
  AlignedBlockReader(const AlignedBlockReader&) = delete;
  AlignedBlockReader& operator=(const AlignedBlockReader&) = delete;

  // Fails without a valid table in the chunk, with a table whose block size
  // exceeds maxBlockSize, or when memory cannot be had. The chunk must
  // outlive the reading.
  bool Open(KSIO::KSInputStream* source, KSIO::KSSeekableInputStream* seeker, const KSAttributeChunkHead* chunk,
            uint32_t maxBlockSize);
  void Close();
  bool IsOpen() { return source_ && source_->IsOpen(); }
  int32_t GetStatus();
  int32_t Read(void* buffer, uint64_t size);
  uint64_t Skip(uint64_t count);
  bool CanRead();
  uint64_t GetRemaining();
  // Seekable readers only: moves to the block holding the target (negative
  // counts as 0) and decodes forward to it. False beyond the last block or
  // when the source cannot be positioned.
  bool Seek(int64_t target);
  int64_t GetPosition() const { return position_; }
  bool IsFinished() const { return finished_; }
  // Plain bytes produced and compressed bytes consumed since Open or Seek.
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) const;

private:
  // False when the block cannot be entered now: waiting for the source,
  // finished or failed.
  bool EnterBlock();
  uint32_t InflateBlock(uint8_t* out, uint32_t size);
  uint32_t CopyStored(uint8_t* out, uint32_t size);
  bool PlainSizeFits(bool blockEnded) const;
  void EndBlock();
  void Fail();
  void Count(uint64_t compressed) {
    compressedPosition_ += compressed;
    compressedCount_ += compressed;
  }

  KSKR::KSAllocator* allocator_;
  int32_t windowBits_;
  z_stream zstream_{};
  bool decoderReady_ = false;
  bool finished_ = true;
  bool failed_ = false;
  KSIO::KSInputStream* source_ = nullptr;
  KSIO::KSSeekableInputStream* seeker_ = nullptr;
  Accessor* table_ = nullptr;
  uint8_t* inputBuffer_ = nullptr;

  uint32_t blockSize_ = 0;
  uint32_t blockCount_ = 0;
  uint32_t blockIndex_ = 0;
  bool inBlock_ = false;
  bool blockCompressed_ = false;
  uint64_t blockLeft_ = 0;     // stored bytes of the block not yet taken from the source
  uint64_t blockProduced_ = 0; // plain bytes of the block so far
  uint64_t blockExpected_ = 0; // its plain size; 0: a last block of unknown size
  uint64_t compressedPosition_ = 0;
  int64_t position_ = 0;
  uint64_t compressedCount_ = 0;
  uint64_t plainCount_ = 0;
};

} // namespace KSCM::Ps4Zlib
