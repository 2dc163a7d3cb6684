#pragma once
// Declares ZlibCompressionStream: compresses what is written to it with deflate and passes the compressed bytes on.
#include <zlib.h>

#include <cstdint>

#include "engine/compression/KSCompressionStream.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSVector.h"

namespace KSCM::Zlib {

// Compresses what is written to it with deflate and passes the compressed
// bytes on to its destination. Two ways of working, chosen by the profile
// chunk given at construction:
// - stream mode (seek-table flag 0): one zlib stream; with a block size the
//   input is gathered into blocks first, which changes nothing in the output;
// - seek-table mode (flag 1): the input is cut into blocks of the block size
//   (65536 when the chunk gives 0), each compressed as an independent raw
//   deflate stream or stored as it is when compression would make it larger;
//   Close then builds a "DCA" chunk with a version 1.1.0 "ZldT" table.
// All buffers and zlib's state come from the allocator, are taken at the
// first Open and kept until destruction, so reopening only resets the encoder.
//
// The status is the destination's; when the destination is fine but the
// encoder failed, it is KS_CM_STATUS_DECODE_ERROR.
class ZlibCompressionStream : public KSCompressionStream {
public:
  // Both arguments are required; a missing one stops the program. The
  // allocator must be able to hold containers.
  ZlibCompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
  ~ZlibCompressionStream() override;

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override;
  uint64_t Write(const void* data, uint64_t size) override;
  uint64_t GetWritableSize() override { return destination_ ? destination_->GetWritableSize() : 0; }
  void Close() override;
  void Flush() override;
  bool IsOpen() override { return destination_ && destination_->IsOpen(); }

  bool Open(KSIO::KSOutputStream* destination) override;
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override;
  bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override;
  bool SetProfile(const KSProfileChunk* chunk) override;
  bool GetProfileChunk(KSProfileChunk* out) override;
  const KSAttributeChunkHead* GetAttributeChunk() override { return attributeChunk_; }
  uint32_t GetAttributeChunkSize(uint32_t plainSize) override;

  bool IsSeekTableMode() const { return seekTableMode_; }

  static constexpr uint32_t kMinOutputBufferSize = 16384;
  static constexpr uint32_t kDefaultTableBlockSize = 65536;

private:
  struct Entry {
    uint64_t offset;
    uint32_t storedSize;
    uint8_t compressed;
  };

  bool StartEncoder();
  // One encoding step over a piece: the whole piece is taken, or nothing.
  bool EncodeStep(const uint8_t* piece, uint32_t length);
  bool EncoderPass(const uint8_t* piece, uint32_t length, int flush);
  bool BlockPass(const uint8_t* block, uint32_t length);
  bool WriteOut(const uint8_t* data, uint64_t length);
  void BuildAttributeChunk();

  z_stream zstream_{};
  uint8_t level_;
  bool seekTableMode_;
  bool encoderReady_ = false;
  uint8_t encoderLevel_ = 0;
  bool failed_ = false;
  KSKR::KSAllocator* allocator_;
  KSIO::KSOutputStream* destination_ = nullptr;
  uint8_t* outputBuffer_ = nullptr;
  uint64_t outputBufferSize_;
  uint32_t plainCount_ = 0;
  uint32_t compressedCount_ = 0;
  uint8_t* blockBuffer_ = nullptr;
  uint32_t blockSize_;
  uint32_t blockFill_ = 0;
  uint64_t nextOffset_ = 0;
  KSUT::KSVector<Entry> entries_;
  KSAttributeChunkHead* attributeChunk_ = nullptr;
};

} // namespace KSCM::Zlib
