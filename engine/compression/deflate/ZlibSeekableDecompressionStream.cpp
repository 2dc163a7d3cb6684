#include "engine/compression/deflate/ZlibSeekableDecompressionStream.h"

#include <algorithm>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/compression/deflate/ZlibCompressionAttributeAccessor.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"

namespace KSCM::Zlib {

namespace {

constexpr uint64_t kMaxReadSize = 0x7FFFFFFF;
constexpr uint32_t kSkipStep = 4096;
constexpr int64_t kStreamPositionLimit = 2147483647;

void ResetDecoder(z_stream& stream) {
  if (inflateReset(&stream) != Z_OK) KS_PANIC("ZlibSeekableDecompressionStream", 404, "Logical error.");
}

} // namespace

ZlibSeekableDecompressionStream::ZlibSeekableDecompressionStream(const KSProfileChunk* profile,
                                                                 KSKR::KSAllocator* allocator)
    : level_(profile ? profile->level : 1), allocator_(allocator ? allocator : KSGetRuntimeHeapAllocator()),
      inputBufferSize_(profile ? 16384 : 65536) {}

ZlibSeekableDecompressionStream::~ZlibSeekableDecompressionStream() {
  Close();
  if (decoderStarted_) inflateEnd(&zstream_);
  allocator_->Free(inputBuffer_);
}

int32_t ZlibSeekableDecompressionStream::GetStatus() {
  if (!source_) return -1;
  const int32_t status = source_->GetStatus();
  if (status != KSIO::KS_IO_OK) return status;
  return failed_ ? KS_CM_STATUS_DECODE_ERROR : KSIO::KS_IO_OK;
}

bool ZlibSeekableDecompressionStream::CanRead() {
  if (!source_ || finished_) return false;
  return zstream_.avail_in != 0 || source_->CanRead();
}

uint64_t ZlibSeekableDecompressionStream::GetRemaining() {
  if (!source_) return pendingInput_;
  return source_->GetRemaining() + pendingInput_;
}

bool ZlibSeekableDecompressionStream::StartDecoder() {
  const int32_t windowBits = table_ ? -MAX_WBITS : MAX_WBITS;
  if (decoderStarted_) {
    const int result =
        windowBits == decoderWindowBits_ ? inflateReset(&zstream_) : inflateReset2(&zstream_, windowBits);
    if (result == Z_OK) {
      decoderWindowBits_ = windowBits;
      return true;
    }
    inflateEnd(&zstream_);
    decoderStarted_ = false;
  }
  zstream_ = z_stream{};
  BindAllocator(zstream_, allocator_);
  if (inflateInit2(&zstream_, windowBits) != Z_OK) return false;
  decoderStarted_ = true;
  decoderWindowBits_ = windowBits;
  return true;
}

bool ZlibSeekableDecompressionStream::Open(KSIO::KSSeekableInputStream* source,
                                           const KSAttributeChunkHead* attributeChunk) {
  if (source_ || !source || !source->IsOpen()) return false;
  if (!inputBuffer_) {
    inputBuffer_ = static_cast<uint8_t*>(allocator_->Allocate(inputBufferSize_));
    if (!inputBuffer_) return false;
  }
  attributeChunk_ = attributeChunk;
  if (attributeChunk) {
    KSCM::detail::DestroyOwned(table_, allocator_);
    table_ = KSNewObject<ZlibCompressionAttributeAccessor>(allocator_, attributeChunk, allocator_);
    if (table_ && !table_->IsValid()) {
      KSCM::detail::DestroyOwned(table_, allocator_);
      table_ = nullptr;
    }
  }
  source_ = source;
  pendingInput_ = 0;
  finished_ = false;
  failed_ = false;
  position_ = 0;
  compressedCount_ = 0;
  plainCount_ = 0;
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  bool started = StartDecoder();
  if (started && table_) {
    positionLimit_ = static_cast<int64_t>(table_->GetBlockCount()) * table_->GetBlockSize();
    started = EnterBlock(0);
  } else {
    positionLimit_ = kStreamPositionLimit;
  }
  if (!started) {
    KSCM::detail::DestroyOwned(table_, allocator_);
    table_ = nullptr;
    source_ = nullptr;
    finished_ = true;
    return false;
  }
  return true;
}

void ZlibSeekableDecompressionStream::Close() {
  if (!source_) return;
  // The decoder stays initialised for the next Open.
  KSCM::detail::DestroyOwned(table_, allocator_);
  table_ = nullptr;
  finished_ = true;
  source_ = nullptr;
}

void ZlibSeekableDecompressionStream::Fail() {
  failed_ = true;
  finished_ = true;
}

bool ZlibSeekableDecompressionStream::EnterBlock(uint32_t index) {
  const int64_t blockSize = table_->GetBlockSize();
  uint64_t offset = 0;
  int64_t plainStart = 0;
  if (!table_->GetBlockStart(static_cast<int64_t>(index) * blockSize, &offset, &plainStart)) return false;
  if (!source_->Seek(static_cast<int64_t>(offset), KSIO::KS_SEEK_BEGIN)) return false;
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  pendingInput_ = 0;
  block_ = index;
  blockCompressed_ = table_->IsCompressed(plainStart);
  blockHasSize_ = table_->GetRemainingInBlock(&blockLeft_, plainStart, offset);
  blockEnd_ = plainStart + blockSize;
  if (blockCompressed_) ResetDecoder(zstream_);
  position_ = plainStart;
  return true;
}

bool ZlibSeekableDecompressionStream::FinishBlock() {
  if (block_ + 1 >= table_->GetBlockCount()) {
    finished_ = true;
    return true;
  }
  if (EnterBlock(block_ + 1)) return true;
  Fail();
  return false;
}

int64_t ZlibSeekableDecompressionStream::DecodePass(uint8_t* out, uint32_t size) {
  const uLong before = zstream_.total_out;
  const bool limited = table_ && blockHasSize_;
  bool ended = false;
  zstream_.next_out = out;
  zstream_.avail_out = size;
  for (;;) {
    if (zstream_.avail_in == 0) {
      uint64_t want = inputBufferSize_;
      if (limited) {
        // The block's bytes are used up and its deflate stream has not ended.
        if (blockLeft_ == 0) {
          Fail();
          break;
        }
        want = std::min(want, blockLeft_);
      }
      const int32_t count = source_->Read(inputBuffer_, want);
      if (count < 0) {
        // Inside a table's block the data was promised; without a table the
        // source simply has nothing more.
        if (table_)
          Fail();
        else
          finished_ = true;
        break;
      }
      if (count == 0) break;
      if (limited) blockLeft_ -= static_cast<uint64_t>(count);
      compressedCount_ += static_cast<uint32_t>(count);
      zstream_.next_in = inputBuffer_;
      zstream_.avail_in = static_cast<uInt>(count);
    }
    const int result = inflate(&zstream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (result == Z_OK) {
      if (zstream_.avail_out == 0) break;
      continue;
    }
    Fail();
    break;
  }
  const uint64_t got = zstream_.total_out - before;
  zstream_.next_out = nullptr;
  zstream_.avail_out = 0;
  pendingInput_ = zstream_.avail_in;
  plainCount_ += static_cast<uint32_t>(got);
  position_ += static_cast<int64_t>(got);
  if (!table_) {
    if (ended) finished_ = true;
    return static_cast<int64_t>(got);
  }
  // A block decodes to exactly its plain range: a whole block, or for the
  // last one at least a byte of it.
  const bool last = block_ + 1 >= table_->GetBlockCount();
  const int64_t blockStart = blockEnd_ - static_cast<int64_t>(table_->GetBlockSize());
  if (position_ > blockEnd_) {
    Fail();
  } else if (ended) {
    if ((limited && (zstream_.avail_in != 0 || blockLeft_ != 0)) || (!last && position_ != blockEnd_) ||
        position_ == blockStart)
      Fail();
    else
      FinishBlock();
  }
  return static_cast<int64_t>(got);
}

int64_t ZlibSeekableDecompressionStream::StoredPass(uint8_t* out, uint32_t size) {
  // Without stored sizes a stored block's end is unknown.
  if (!blockHasSize_) {
    Fail();
    return 0;
  }
  const int32_t count = source_->Read(out, std::min<uint64_t>(size, blockLeft_));
  if (count < 0) {
    Fail();
    return 0;
  }
  blockLeft_ -= static_cast<uint64_t>(count);
  compressedCount_ += static_cast<uint32_t>(count);
  plainCount_ += static_cast<uint32_t>(count);
  position_ += count;
  if (blockLeft_ == 0) FinishBlock();
  return count;
}

int32_t ZlibSeekableDecompressionStream::Read(void* buffer, uint64_t size) {
  if (finished_ || !source_) return -1;
  if (!buffer || size == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const uint32_t want = static_cast<uint32_t>(std::min(size, kMaxReadSize));
  uint32_t total = 0;
  while (total < want && !finished_) {
    const uint32_t blockBefore = block_;
    const int64_t got =
        table_ && !blockCompressed_ ? StoredPass(out + total, want - total) : DecodePass(out + total, want - total);
    total += static_cast<uint32_t>(got);
    if (failed_) break;
    // Nothing came and no new block began: the source has nothing for now.
    if (got == 0 && block_ == blockBefore) break;
  }
  if (total > 0) return static_cast<int32_t>(total);
  return finished_ ? -1 : 0;
}

uint64_t ZlibSeekableDecompressionStream::Skip(uint64_t count) {
  uint8_t scratch[kSkipStep];
  uint64_t skipped = 0;
  while (skipped < count) {
    const int32_t got = Read(scratch, std::min<uint64_t>(count - skipped, kSkipStep));
    if (got <= 0) break;
    skipped += static_cast<uint64_t>(got);
  }
  return skipped;
}

bool ZlibSeekableDecompressionStream::Seek(int64_t offset, int32_t origin) {
  if (!source_ || failed_) return false;
  int64_t target;
  if (origin == KSIO::KS_SEEK_BEGIN) {
    target = offset;
  } else if (origin == KSIO::KS_SEEK_CURRENT) {
    if (__builtin_add_overflow(position_, offset, &target)) target = offset < 0 ? 0 : positionLimit_;
  } else {
    return false;
  }
  target = std::clamp<int64_t>(target, 0, positionLimit_);
  compressedCount_ = 0;
  plainCount_ = 0;
  if (table_) {
    uint64_t blockOffset = 0;
    int64_t plainStart = 0;
    if (!table_->GetBlockStart(target, &blockOffset, &plainStart)) return false;
    if (!EnterBlock(static_cast<uint32_t>(plainStart / table_->GetBlockSize()))) {
      // The source could not be positioned: nothing can be read until a
      // seek succeeds.
      finished_ = true;
      return false;
    }
  } else {
    ResetDecoder(zstream_);
    zstream_.next_in = nullptr;
    zstream_.avail_in = 0;
    pendingInput_ = 0;
    if (!source_->Seek(0, KSIO::KS_SEEK_BEGIN)) {
      finished_ = true;
      return false;
    }
    position_ = 0;
  }
  // A stream that had reached the end can read again from the new position:
  // the archive devices seek a compressed entry back after reading it whole.
  finished_ = false;
  const uint64_t distance = static_cast<uint64_t>(target - position_);
  return Skip(distance) == distance;
}

KSSizeChunk* ZlibSeekableDecompressionStream::GetSizeChunk(KSSizeChunk* out) {
  if (out) *out = KSSizeChunk::Make(plainCount_, compressedCount_);
  return out;
}

bool ZlibSeekableDecompressionStream::IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) {
  return chunk && chunk->HasMagic() && chunk->IsAlgorithm(KS_DCX_ALGORITHM_DEFLATE) && chunk->level >= 1 &&
         chunk->level <= 9 && flag == 0 && chunk->level == level_;
}

bool ZlibSeekableDecompressionStream::SetProfile(const KSProfileChunk* chunk) {
  if (!IsSupportedProfile(chunk, 0) || IsOpen()) return false;
  level_ = chunk->level;
  return true;
}

bool ZlibSeekableDecompressionStream::GetProfileChunk(KSProfileChunk* out) {
  if (!out) return false;
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, level_, 0, 0, 1);
  return true;
}

} // namespace KSCM::Zlib
