#pragma once
// Declares AlignedBlockSeekableDecompressionStream: the seekable reader of an aligned-block profile.
#include <cstdint>

#include "engine/compression/KSSeekableDecompressionStream.h"
#include "engine/compression/ps4zlib/AlignedBlockReader.h"

namespace KSCM::Ps4Zlib {

// The seekable reader of an aligned-block profile: the block walk of
// AlignedBlockReader, reaching every block by a seek of the source, whose
// position 0 must be the first byte of the compressed data. A seek costs one
// source seek and the decoding of at most one block. Open needs the
// attribute chunk with the profile's seek table.
template <class Accessor> class AlignedBlockSeekableDecompressionStream : public KSSeekableDecompressionStream {
public:
  ~AlignedBlockSeekableDecompressionStream() override { reader_.Close(); }

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return reader_.GetStatus(); }
  int32_t Read(void* buffer, uint64_t size) override { return reader_.Read(buffer, size); }
  bool CanRead() override { return reader_.CanRead(); }
  uint64_t GetRemaining() override { return reader_.GetRemaining(); }
  uint64_t Skip(uint64_t count) override { return reader_.Skip(count); }
  void Close() override { reader_.Close(); }
  bool IsOpen() override { return reader_.IsOpen(); }

  // Origins KS_SEEK_BEGIN and KS_SEEK_CURRENT; a target before 0 counts as 0,
  // one at or beyond the end of the last block fails. After a successful
  // seek the stream reads from the target, also when it had reached the end.
  bool Seek(int64_t offset, int32_t origin) override {
    int64_t target;
    if (origin == KSIO::KS_SEEK_BEGIN)
      target = offset;
    else if (origin != KSIO::KS_SEEK_CURRENT)
      return false;
    else if (__builtin_add_overflow(reader_.GetPosition(), offset, &target))
      target = offset < 0 ? 0 : INT64_MAX;
    return reader_.Seek(target);
  }
  uint64_t Tell() override { return static_cast<uint64_t>(reader_.GetPosition()); }
  bool IsEOF() override { return reader_.IsFinished(); }

  bool Open(KSIO::KSSeekableInputStream* source, const KSAttributeChunkHead* attributeChunk) override {
    return reader_.Open(source, source, attributeChunk, maxBlockSize_);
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
  AlignedBlockSeekableDecompressionStream(const char (&tag)[4], int32_t windowBits, uint32_t maxBlockSize,
                                          uint8_t level, KSKR::KSAllocator* allocator)
      : tag_(tag), level_(level), maxBlockSize_(maxBlockSize), reader_(allocator, windowBits) {}

private:
  const char (&tag_)[4];
  uint8_t level_;
  uint32_t maxBlockSize_;
  AlignedBlockReader<Accessor> reader_;
};

} // namespace KSCM::Ps4Zlib
