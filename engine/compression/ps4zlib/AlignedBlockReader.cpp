// Implements AlignedBlockReader: the block walk both aligned-block profiles share.
#include "engine/compression/ps4zlib/AlignedBlockReader.h"

#include <algorithm>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/compression/edge/EdgeCompressionAttributeAccessor.h"
#include "engine/compression/ps4zlib/Ps4ZlibCompressionAttributeAccessor.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSCM::Ps4Zlib {

namespace {
constexpr uint64_t kMaxReadSize = 0x7FFFFFFF;
constexpr uint32_t kSkipStep = 4096;
} // namespace

template <class Accessor>
AlignedBlockReader<Accessor>::AlignedBlockReader(KSKR::KSAllocator* allocator, int32_t windowBits)
    : allocator_(allocator), windowBits_(windowBits) {}

template <class Accessor> AlignedBlockReader<Accessor>::~AlignedBlockReader() {
  Close();
  if (decoderReady_) inflateEnd(&zstream_);
  allocator_->Free(inputBuffer_);
}

template <class Accessor>
bool AlignedBlockReader<Accessor>::Open(KSIO::KSInputStream* source, KSIO::KSSeekableInputStream* seeker,
                                        const KSAttributeChunkHead* chunk, uint32_t maxBlockSize) {
  if (source_ || !source || !source->IsOpen() || !chunk) return false;
  if (!inputBuffer_) {
    inputBuffer_ = static_cast<uint8_t*>(allocator_->Allocate(kInputBufferSize));
    if (!inputBuffer_) return false;
  }
  if (!decoderReady_) {
    zstream_ = z_stream{};
    Zlib::BindAllocator(zstream_, allocator_);
    if (inflateInit2(&zstream_, windowBits_) != Z_OK) return false;
    decoderReady_ = true;
  }
  table_ = KSNewObject<Accessor>(allocator_, chunk, allocator_);
  if (!table_ || !table_->IsValid() || table_->GetBlockSize() > maxBlockSize) {
    KSCM::detail::DestroyOwned(table_, allocator_);
    table_ = nullptr;
    return false;
  }
  source_ = source;
  seeker_ = seeker;
  blockSize_ = table_->GetBlockSize();
  blockCount_ = table_->GetBlockCount();
  blockIndex_ = 0;
  inBlock_ = false;
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  finished_ = false;
  failed_ = false;
  compressedPosition_ = 0;
  position_ = 0;
  compressedCount_ = 0;
  plainCount_ = 0;
  return true;
}

template <class Accessor> void AlignedBlockReader<Accessor>::Close() {
  if (!source_) return;
  // The decoder and the input buffer stay for the next Open.
  KSCM::detail::DestroyOwned(table_, allocator_);
  table_ = nullptr;
  source_ = nullptr;
  seeker_ = nullptr;
  finished_ = true;
}

template <class Accessor> int32_t AlignedBlockReader<Accessor>::GetStatus() {
  if (!source_) return -1;
  const int32_t status = source_->GetStatus();
  if (status != KSIO::KS_IO_OK) return status;
  return failed_ ? KS_CM_STATUS_DECODE_ERROR : KSIO::KS_IO_OK;
}

template <class Accessor> bool AlignedBlockReader<Accessor>::CanRead() {
  if (!source_ || finished_) return false;
  return zstream_.avail_in != 0 || source_->CanRead();
}

template <class Accessor> uint64_t AlignedBlockReader<Accessor>::GetRemaining() {
  if (!source_) return 0;
  return source_->GetRemaining() + zstream_.avail_in;
}

template <class Accessor> void AlignedBlockReader<Accessor>::Fail() {
  failed_ = true;
  finished_ = true;
  inBlock_ = false;
}

template <class Accessor> bool AlignedBlockReader<Accessor>::EnterBlock() {
  if (blockIndex_ >= blockCount_) {
    finished_ = true;
    return false;
  }
  const int32_t index = static_cast<int32_t>(blockIndex_);
  uint64_t offset = 0;
  uint32_t stored = 0;
  bool compressed = false;
  if (!table_->GetOffsetAt(index, &offset) || !table_->GetStoredSizeAt(index, &stored) ||
      !table_->IsCompressedAt(index, &compressed)) {
    Fail();
    return false;
  }
  if (seeker_) {
    if (compressedPosition_ != offset) {
      if (!seeker_->Seek(static_cast<int64_t>(offset), KSIO::KS_SEEK_BEGIN)) {
        Fail();
        return false;
      }
      compressedPosition_ = offset;
    }
  } else {
    // The table only lets offsets grow, so the gap is this block's distance
    // from the end of the previous one: padding, read and dropped.
    if (offset < compressedPosition_) {
      Fail();
      return false;
    }
    while (compressedPosition_ < offset) {
      const uint64_t gap = std::min<uint64_t>(offset - compressedPosition_, kInputBufferSize);
      const int32_t got = source_->Read(inputBuffer_, gap);
      if (got < 0) {
        Fail();
        return false;
      }
      if (got == 0) return false;
      Count(static_cast<uint64_t>(got));
    }
  }
  if (compressed && inflateReset(&zstream_) != Z_OK) {
    Fail();
    return false;
  }
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  blockCompressed_ = compressed;
  blockLeft_ = stored;
  blockProduced_ = 0;
  blockExpected_ = blockIndex_ + 1 < blockCount_ ? blockSize_ : table_->GetLastBlockSize();
  inBlock_ = true;
  return true;
}

template <class Accessor> bool AlignedBlockReader<Accessor>::PlainSizeFits(bool blockEnded) const {
  const uint64_t most = blockExpected_ ? blockExpected_ : blockSize_;
  if (blockProduced_ > most) return false;
  if (!blockEnded) return true;
  return blockExpected_ ? blockProduced_ == blockExpected_ : blockProduced_ != 0;
}

template <class Accessor> void AlignedBlockReader<Accessor>::EndBlock() {
  inBlock_ = false;
  if (++blockIndex_ < blockCount_) return;
  finished_ = true;
  if (seeker_) return;
  // The last block's padding belongs to the data; it is taken when it is
  // there, without waiting for it.
  uint32_t padding = 0;
  table_->GetPaddingAt(static_cast<int32_t>(blockCount_ - 1), &padding);
  while (padding > 0) {
    const int32_t got = source_->Read(inputBuffer_, padding);
    if (got <= 0) break;
    Count(static_cast<uint64_t>(got));
    padding -= static_cast<uint32_t>(got);
  }
}

template <class Accessor> uint32_t AlignedBlockReader<Accessor>::InflateBlock(uint8_t* out, uint32_t size) {
  const uLong before = zstream_.total_out;
  bool ended = false;
  bool broken = false;
  zstream_.next_out = out;
  zstream_.avail_out = size;
  for (;;) {
    if (zstream_.avail_in == 0 && blockLeft_ > 0) {
      const int32_t got = source_->Read(inputBuffer_, std::min<uint64_t>(blockLeft_, kInputBufferSize));
      if (got < 0) {
        broken = true;
        break;
      }
      if (got == 0) break;
      blockLeft_ -= static_cast<uint64_t>(got);
      Count(static_cast<uint64_t>(got));
      zstream_.next_in = inputBuffer_;
      zstream_.avail_in = static_cast<uInt>(got);
    }
    const int result = inflate(&zstream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      // The deflate stream must end exactly with the block's stored bytes.
      ended = true;
      broken = zstream_.avail_in != 0 || blockLeft_ != 0;
      break;
    }
    if (result == Z_OK && zstream_.avail_out == 0) break;
    // With output room left, a decoder that stops short of the end while the
    // block's bytes are all given has been handed a cut or damaged block.
    if ((result == Z_OK || result == Z_BUF_ERROR) && (zstream_.avail_in != 0 || blockLeft_ != 0)) continue;
    broken = true;
    break;
  }
  zstream_.next_out = nullptr;
  zstream_.avail_out = 0;
  const uint32_t got = static_cast<uint32_t>(zstream_.total_out - before);
  blockProduced_ += got;
  position_ += got;
  plainCount_ += got;
  if (broken || !PlainSizeFits(ended))
    Fail();
  else if (ended)
    EndBlock();
  return got;
}

template <class Accessor> uint32_t AlignedBlockReader<Accessor>::CopyStored(uint8_t* out, uint32_t size) {
  const int32_t got = source_->Read(out, std::min<uint64_t>(blockLeft_, size));
  if (got < 0) {
    Fail();
    return 0;
  }
  const uint32_t count = static_cast<uint32_t>(got);
  blockLeft_ -= count;
  Count(count);
  blockProduced_ += count;
  position_ += count;
  plainCount_ += count;
  if (blockLeft_ == 0) {
    if (PlainSizeFits(true))
      EndBlock();
    else
      Fail();
  }
  return count;
}

template <class Accessor> int32_t AlignedBlockReader<Accessor>::Read(void* buffer, uint64_t size) {
  if (!source_ || finished_) return -1;
  if (!buffer || size == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const uint32_t want = static_cast<uint32_t>(std::min(size, kMaxReadSize));
  uint32_t total = 0;
  while (total < want && !finished_) {
    if (!inBlock_ && !EnterBlock()) break;
    const uint32_t got =
        blockCompressed_ ? InflateBlock(out + total, want - total) : CopyStored(out + total, want - total);
    total += got;
    // Still inside the block with nothing new: the source has nothing for now.
    if (inBlock_ && got == 0) break;
  }
  if (total > 0) return static_cast<int32_t>(total);
  return finished_ ? -1 : 0;
}

template <class Accessor> uint64_t AlignedBlockReader<Accessor>::Skip(uint64_t count) {
  uint8_t scratch[kSkipStep];
  uint64_t skipped = 0;
  while (skipped < count) {
    const int32_t got = Read(scratch, std::min<uint64_t>(count - skipped, kSkipStep));
    if (got <= 0) break;
    skipped += static_cast<uint64_t>(got);
  }
  return skipped;
}

template <class Accessor> bool AlignedBlockReader<Accessor>::Seek(int64_t target) {
  if (!source_ || !seeker_ || failed_) return false;
  if (target < 0) target = 0;
  uint64_t offset = 0;
  int64_t plainStart = 0;
  if (!table_->GetBlockStart(target, &offset, &plainStart)) return false;
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  inBlock_ = false;
  compressedCount_ = 0;
  plainCount_ = 0;
  if (!seeker_->Seek(static_cast<int64_t>(offset), KSIO::KS_SEEK_BEGIN)) {
    // Nothing can be read until a seek succeeds.
    finished_ = true;
    return false;
  }
  compressedPosition_ = offset;
  blockIndex_ = static_cast<uint32_t>(plainStart / blockSize_);
  position_ = plainStart;
  // A reader that had reached the end reads again from the new position, as
  // the deflate stream does for the archive devices that seek back.
  finished_ = false;
  const uint64_t distance = static_cast<uint64_t>(target - plainStart);
  return Skip(distance) == distance;
}

template <class Accessor> KSSizeChunk* AlignedBlockReader<Accessor>::GetSizeChunk(KSSizeChunk* out) const {
  if (out) *out = KSSizeChunk::Make(static_cast<uint32_t>(plainCount_), static_cast<uint32_t>(compressedCount_));
  return out;
}

template class AlignedBlockReader<Edge::EdgeCompressionAttributeAccessor>;
template class AlignedBlockReader<Ps4ZlibCompressionAttributeAccessor>;

} // namespace KSCM::Ps4Zlib
