#pragma once
// Declares AlignedBlockCompressionStream: the writer both aligned-block profiles share.
#include <zlib.h>

#include <cstdint>

#include "engine/compression/KSCompressionStream.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSVector.h"

namespace KSCM::Ps4Zlib {

// What tells the two aligned-block profiles apart: their profile tag, the
// magic of their seek table, and how each block's deflate stream is framed.
struct AlignedBlockFormat {
  const char (&tag)[4];
  char tableMagic[4];
  // zlib window bits for every block's encoder: 12 gives a zlib-wrapped
  // stream with a 4 KiB window, -15 a raw deflate stream.
  int32_t windowBits;
  // Where a construction without profile chunk or allocator is reported.
  const char* panicSource;
  int32_t panicLine;
};

// The writer both aligned-block profiles share. The input is cut into blocks
// of the block size; each block becomes an independent deflate stream, or is
// stored as it is when compression would make it larger, and is followed by
// zero bytes up to the alignment. Close builds the "DCA" chunk with a version
// 1.1.0 table (36-byte header) of one entry per block. The table is always
// built: without it no reader can find the blocks behind their padding.
//
// Block size and alignment come from the profile chunk given at construction
// (0 means 65536 and 16), but GetProfileChunk always describes the profile's
// standard chunk, as containers carry it; the table holds the real values.
// All buffers and zlib's state come from the allocator, are taken at the
// first Open and kept until destruction.
class AlignedBlockCompressionStream : public KSCompressionStream {
public:
  ~AlignedBlockCompressionStream() override;

  void SetStatus(int32_t) override {}
  // The destination's status; KS_CM_STATUS_DECODE_ERROR when the destination
  // is fine but a block could not be encoded; -1 without a destination.
  int32_t GetStatus() override;
  uint64_t Write(const void* data, uint64_t size) override;
  uint64_t GetWritableSize() override { return destination_ ? destination_->GetWritableSize() : 0; }
  // Encodes the partial block, flushes and detaches the destination, then
  // builds the attribute chunk. The chunks stay readable until the next Open.
  void Close() override;
  // Every finished block is already complete: only the destination flushes.
  void Flush() override {
    if (destination_) destination_->Flush();
  }
  bool IsOpen() override { return destination_ && destination_->IsOpen(); }

  bool Open(KSIO::KSOutputStream* destination) override;
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override;
  bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override;
  bool SetProfile(const KSProfileChunk* chunk) override;
  bool GetProfileChunk(KSProfileChunk* out) override;
  const KSAttributeChunkHead* GetAttributeChunk() override { return attributeChunk_; }
  // Exactly the chunk Close builds for this much data: a 44-byte head and
  // 16 bytes per started block.
  uint32_t GetAttributeChunkSize(uint32_t plainSize) override;

  uint32_t GetBlockSize() const { return blockSize_; }
  uint16_t GetAlignment() const { return alignment_; }

  static constexpr uint32_t kDefaultBlockSize = 65536;
  static constexpr uint16_t kDefaultAlignment = 16;
  static constexpr uint32_t kTableHeaderSize = 36;
  static constexpr uint32_t kEntrySize = 16;

protected:
  // Both arguments are required; a missing one stops the program with the
  // format's source name. The allocator must be able to hold containers.
  AlignedBlockCompressionStream(const AlignedBlockFormat& format, const KSProfileChunk* profile,
                                KSKR::KSAllocator* allocator);

private:
  struct Entry {
    uint64_t offset;
    uint32_t storedSize;
    uint8_t compressed;
  };

  bool EncodeBlock(const uint8_t* block, uint32_t length);
  bool WriteOut(const uint8_t* data, uint64_t length);
  void BuildAttributeChunk();

  const AlignedBlockFormat& format_;
  z_stream zstream_{};
  bool encoderReady_ = false;
  bool failed_ = false;
  uint8_t level_;
  uint16_t alignment_;
  uint32_t blockSize_;
  KSKR::KSAllocator* allocator_;
  KSIO::KSOutputStream* destination_ = nullptr;
  uint8_t* outputBuffer_ = nullptr;
  uint64_t outputBufferSize_;
  uint8_t* blockBuffer_ = nullptr;
  uint32_t blockFill_ = 0;
  uint64_t plainCount_ = 0;
  uint64_t compressedCount_ = 0;
  uint64_t nextOffset_ = 0;
  uint32_t lastBlockSize_ = 0;
  KSUT::KSVector<Entry> entries_;
  KSAttributeChunkHead* attributeChunk_ = nullptr;
};

} // namespace KSCM::Ps4Zlib
