// Implements ZlibSeekableDecompressionStream: reads "DFLT" data and can move to any plain position.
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

constexpr uint64_t kSeekableMaxReadSize = 0x7FFFFFFF;
constexpr int64_t kStreamPositionLimit = 2147483647;

void ResetDecoder(z_stream& stream) {
  if (inflateReset(&stream) != Z_OK) KS_PANIC("ZlibSeekableDecompressionStream", 404, "Logical error.");
}

} // namespace

ZlibSeekableDecompressionStream::ZlibSeekableDecompressionStream(const KSProfileChunk* profile,
                                                                 KSKR::KSAllocator* allocator)
    : level_(profile ? profile->level : 1), allocator_(allocator ? allocator : KSGetRuntimeHeapAllocator()),
      core_(allocator_), inputBufferSize_(profile ? 16384 : 65536) {}

ZlibSeekableDecompressionStream::~ZlibSeekableDecompressionStream() { Close(); }

int32_t ZlibSeekableDecompressionStream::GetStatus() {
  if (!source_) return -1;
  const int32_t status = source_->GetStatus();
  if (status != KSIO::KS_IO_OK) return status;
  return failed_ ? KS_CM_STATUS_DECODE_ERROR : KSIO::KS_IO_OK;
}

bool ZlibSeekableDecompressionStream::CanRead() {
  if (!source_ || finished_) return false;
  return core_.PendingInput() != 0 || source_->CanRead();
}

uint64_t ZlibSeekableDecompressionStream::GetRemaining() {
  if (!source_) return pendingInput_;
  return source_->GetRemaining() + pendingInput_;
}

bool ZlibSeekableDecompressionStream::Open(KSIO::KSSeekableInputStream* source,
                                           const KSAttributeChunkHead* attributeChunk) {
  if (source_ || !source || !source->IsOpen()) return false;
  if (!core_.ReserveInput(inputBufferSize_)) return false;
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
  core_.DropInput();
  bool started = core_.Start(table_ ? -MAX_WBITS : MAX_WBITS);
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
  core_.DropInput();
  pendingInput_ = 0;
  block_ = index;
  blockCompressed_ = table_->IsCompressed(plainStart);
  blockHasSize_ = table_->GetRemainingInBlock(&blockLeft_, plainStart, offset);
  blockEnd_ = plainStart + blockSize;
  if (blockCompressed_) ResetDecoder(core_.Stream());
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
  const z_stream& stream = core_.Stream();
  const uLong before = stream.total_out;
  const bool limited = table_ && blockHasSize_;
  const auto pull = [this, limited](uint8_t* input) -> int32_t {
    uint64_t want = inputBufferSize_;
    if (limited) {
      // The block's bytes are used up and its deflate stream has not ended.
      if (blockLeft_ == 0) return -1;
      want = std::min(want, blockLeft_);
    }
    const int32_t count = source_->Read(input, want);
    if (count > 0) {
      if (limited) blockLeft_ -= static_cast<uint64_t>(count);
      compressedCount_ += static_cast<uint32_t>(count);
    }
    return count;
  };
  bool ended = false;
  switch (core_.Decode(out, size, pull, false)) {
  case InflateCore::End::InputEnded:
    // Inside a table's block the data was promised; without a table the
    // source simply has nothing more.
    if (table_)
      Fail();
    else
      finished_ = true;
    break;
  case InflateCore::End::StreamEnded:
    ended = true;
    break;
  case InflateCore::End::OutputFull:
  case InflateCore::End::NoInput:
    break;
  default:
    Fail();
    break;
  }
  const uint64_t got = stream.total_out - before;
  pendingInput_ = core_.PendingInput();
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
    if ((limited && (stream.avail_in != 0 || blockLeft_ != 0)) || (!last && position_ != blockEnd_) ||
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
  const uint32_t want = static_cast<uint32_t>(std::min(size, kSeekableMaxReadSize));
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
  return SkipByReading(count, [this](uint8_t* buffer, uint64_t size) { return Read(buffer, size); });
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
    ResetDecoder(core_.Stream());
    core_.DropInput();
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
