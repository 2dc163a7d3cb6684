#pragma once
// Declares AlignedBlockDecompressionStream: the sequential reader of an aligned-block profile.
#include <cstdint>

#include "engine/compression/KSDecompressionStream.h"
#include "engine/compression/ps4zlib/AlignedBlockReader.h"

namespace KSCM::Ps4Zlib {

// The sequential reader of an aligned-block profile: the block walk of
// AlignedBlockReader over any input stream, never seeking it. Open needs the
// attribute chunk with the profile's seek table; without a valid one it
// fails. The profile operations accept the tag with the stream's level.
template <class Accessor> class AlignedBlockDecompressionStream : public KSDecompressionStream {
public:
  ~AlignedBlockDecompressionStream() override { reader_.Close(); }

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return reader_.GetStatus(); }
  int32_t Read(void* buffer, uint64_t size) override { return reader_.Read(buffer, size); }
  bool CanRead() override { return reader_.CanRead(); }
  uint64_t GetRemaining() override { return reader_.GetRemaining(); }
  uint64_t Skip(uint64_t count) override { return reader_.Skip(count); }
  void Close() override { reader_.Close(); }
  bool IsOpen() override { return reader_.IsOpen(); }

  bool Open(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk) override {
    return reader_.Open(source, nullptr, attributeChunk, maxBlockSize_);
  }
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override { return reader_.GetSizeChunk(out); }
  bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override {
    return chunk && chunk->HasMagic() && chunk->IsAlgorithm(tag_) && chunk->level >= 1 && chunk->level <= 9 &&
           flag == 0 && chunk->level == level_;
  }
  bool SetProfile(const KSProfileChunk* chunk) override {
    if (!IsSupportedProfile(chunk, 0) || IsOpen()) return false;
    level_ = chunk->level;
    return true;
  }
  bool GetProfileChunk(KSProfileChunk* out) override {
    if (!out) return false;
    *out = KSProfileChunk::Make(tag_, level_, 0, 65536, 16);
    return true;
  }

protected:
  AlignedBlockDecompressionStream(const char (&tag)[4], int32_t windowBits, uint32_t maxBlockSize, uint8_t level,
                                  KSKR::KSAllocator* allocator)
      : tag_(tag), level_(level), maxBlockSize_(maxBlockSize), reader_(allocator, windowBits) {}

private:
  const char (&tag_)[4];
  uint8_t level_;
  uint32_t maxBlockSize_;
  AlignedBlockReader<Accessor> reader_;
};

} // namespace KSCM::Ps4Zlib
