// Implements ZlibDecompressionStream: decodes "DFLT" data.
#include "engine/compression/deflate/ZlibDecompressionStream.h"

#include <algorithm>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/compression/deflate/ZlibCompressionAttributeAccessor.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCM::Zlib {

namespace {
constexpr uint64_t kMaxReadSize = 0x7FFFFFFF;
} // namespace

ZlibDecompressionStream::ZlibDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator)
    : level_(profile ? profile->level : 1), allocator_(allocator ? allocator : KSGetRuntimeHeapAllocator()),
      core_(allocator_) {}

ZlibDecompressionStream::~ZlibDecompressionStream() { Close(); }

int32_t ZlibDecompressionStream::GetStatus() {
  if (!source_) return -1;
  const int32_t status = source_->GetStatus();
  if (status != KSIO::KS_IO_OK) return status;
  return failed_ ? KS_CM_STATUS_DECODE_ERROR : KSIO::KS_IO_OK;
}

bool ZlibDecompressionStream::CanRead() {
  if (!source_ || finished_) return false;
  return core_.PendingInput() != 0 || source_->CanRead();
}

uint64_t ZlibDecompressionStream::GetRemaining() {
  if (!source_) return pendingInput_;
  return source_->GetRemaining() + pendingInput_;
}

bool ZlibDecompressionStream::Open(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk) {
  if (source_ || !source || !source->IsOpen()) return false;
  if (!core_.ReserveInput(kInputBufferSize)) return false;
  // An empty attribute chunk has no table to look at.
  if (attributeChunk && attributeChunk->GetSize() > sizeof(KSAttributeChunkHead)) {
    table_ = KSNewObject<ZlibCompressionAttributeAccessor>(allocator_, attributeChunk, allocator_);
    // Only a table with stored sizes tells where each block ends; without
    // one the data is read as one zlib stream.
    uint64_t probe = 0;
    if (table_ && !(table_->IsValid() && table_->GetRemainingInBlock(&probe, 0, 0))) {
      KSCM::detail::DestroyOwned(table_, allocator_);
      table_ = nullptr;
    }
  }
  if (!core_.Start(table_ ? -MAX_WBITS : MAX_WBITS)) {
    KSCM::detail::DestroyOwned(table_, allocator_);
    table_ = nullptr;
    return false;
  }
  core_.DropInput();
  blockMode_ = table_ != nullptr;
  finished_ = false;
  failed_ = false;
  source_ = source;
  pendingInput_ = 0;
  blockIndex_ = 0;
  inBlock_ = false;
  consumed_ = 0;
  produced_ = 0;
  wholeIn_ = 0;
  wholeOut_ = 0;
  return true;
}

void ZlibDecompressionStream::Close() {
  if (!source_) return;
  // The decoder stays initialised: the next Open only resets it.
  finished_ = true;
  source_ = nullptr;
  KSCM::detail::DestroyOwned(table_, allocator_);
  table_ = nullptr;
}

void ZlibDecompressionStream::Fail() {
  failed_ = true;
  finished_ = true;
}

int32_t ZlibDecompressionStream::Read(void* buffer, uint64_t size) {
  if (finished_) return -1;
  if (!buffer || size == 0) return 0;
  const uint32_t want = static_cast<uint32_t>(std::min(size, kMaxReadSize));
  return table_ ? DecodeBlocks(static_cast<uint8_t*>(buffer), want) : DecodeStream(static_cast<uint8_t*>(buffer), want);
}

uint64_t ZlibDecompressionStream::Skip(uint64_t count) {
  return SkipByReading(count, [this](uint8_t* buffer, uint64_t size) { return Read(buffer, size); });
}

int32_t ZlibDecompressionStream::DecodeWhole(uint8_t* out, uint32_t size) {
  constexpr int32_t kNotHere = -2;
  const z_stream& stream = core_.Stream();
  if (stream.total_in != 0 || pendingInput_ != 0) return kNotHere;
  uint64_t available = 0;
  const auto* input = static_cast<const uint8_t*>(source_->PeekContiguous(&available));
  uint64_t used = 0;
  uint64_t made = 0;
  if (!input || !InflateWhole(input, available, out, size, &used, &made)) return kNotHere;
  if (source_->Skip(used) != used) return kNotHere;
  wholeIn_ = used;
  wholeOut_ = made;
  finished_ = true;
  return made == 0 ? -1 : static_cast<int32_t>(made);
}

int32_t ZlibDecompressionStream::DecodeStream(uint8_t* out, uint32_t size) {
  // Only a decode that succeeds as a whole is taken; anything else (a short
  // buffer, an input still arriving, damage) is left to the stream decoder,
  // which then reports exactly as it always does.
  if (const int32_t whole = DecodeWhole(out, size); whole != -2) return whole;
  const z_stream& stream = core_.Stream();
  const uLong before = stream.total_out;
  const auto pull = [this](uint8_t* input) { return source_->Read(input, kInputBufferSize); };
  switch (core_.Decode(out, size, pull, true)) {
  case InflateCore::End::InputEnded:
    // The source has nothing more: what was decoded in this call is still
    // handed out, and the next read reports the end. A stream cut off after
    // it began is damaged; no data at all is an empty one.
    if (stream.total_in != 0)
      Fail();
    else
      finished_ = true;
    break;
  case InflateCore::End::StreamEnded:
    finished_ = true;
    break;
  case InflateCore::End::Damaged:
    Fail();
    break;
  default:
    break;
  }
  pendingInput_ = core_.PendingInput();
  const int32_t produced = static_cast<int32_t>(stream.total_out - before);
  // The end shows at once, also when this call only took the stream's
  // trailer: a driver that stops at a read of 0 must not take the end for a
  // wait.
  return produced == 0 && finished_ ? -1 : produced;
}

bool ZlibDecompressionStream::EnterBlock() {
  const uint32_t blockSize = table_->GetBlockSize();
  const int64_t pos = static_cast<int64_t>(blockIndex_) * blockSize;
  uint64_t offset = 0;
  int64_t plainStart = 0;
  if (!table_->GetBlockStart(pos, &offset, &plainStart) || offset < consumed_) return false;
  if (offset > consumed_) {
    const uint64_t gap = offset - consumed_;
    if (gap >= KSIO::KS_IO_TRANSFER_LIMIT || source_->GetRemaining() < gap || source_->Skip(gap) != gap) return false;
    consumed_ += gap;
  }
  if (!table_->GetRemainingInBlock(&blockLeft_, pos, consumed_)) return false;
  blockCompressed_ = table_->IsCompressed(pos);
  if (blockCompressed_ && inflateReset(&core_.Stream()) != Z_OK) return false;
  blockProduced_ = 0;
  inBlock_ = true;
  return true;
}

int64_t ZlibDecompressionStream::InflateBlock(uint8_t* out, uint32_t size) {
  const z_stream& stream = core_.Stream();
  const uLong before = stream.total_out;
  const auto pull = [this](uint8_t* input) -> int32_t {
    // A block whose bytes are used up before its deflate stream ended is
    // damaged; nothing past the block is read, so that none of the next one
    // is held.
    if (blockLeft_ == 0) return -1;
    const int32_t count = source_->Read(input, std::min<uint64_t>(blockLeft_, kInputBufferSize));
    if (count > 0) {
      blockLeft_ -= static_cast<uint64_t>(count);
      consumed_ += static_cast<uint64_t>(count);
    }
    return count;
  };
  bool blockEnded = false;
  switch (core_.Decode(out, size, pull, false)) {
  case InflateCore::End::StreamEnded:
    if (stream.avail_in != 0 || blockLeft_ != 0)
      Fail();
    else
      blockEnded = true;
    break;
  case InflateCore::End::OutputFull:
  case InflateCore::End::NoInput:
    break;
  default:
    Fail();
    break;
  }
  pendingInput_ = core_.PendingInput();
  const uint64_t got = stream.total_out - before;
  blockProduced_ += got;
  produced_ += got;
  const uint64_t blockSize = table_->GetBlockSize();
  const bool last = blockIndex_ + 1 >= table_->GetBlockCount();
  // A block decodes to exactly its plain range: a whole block, or up to one
  // for the last.
  if (blockProduced_ > blockSize || (blockEnded && !last && blockProduced_ != blockSize) ||
      (blockEnded && blockProduced_ == 0))
    Fail();
  else if (blockEnded)
    inBlock_ = false;
  return static_cast<int64_t>(got);
}

int64_t ZlibDecompressionStream::CopyStored(uint8_t* out, uint32_t size) {
  const int32_t count = source_->Read(out, std::min<uint64_t>(blockLeft_, size));
  if (count < 0) {
    Fail();
    return 0;
  }
  blockLeft_ -= static_cast<uint64_t>(count);
  consumed_ += static_cast<uint64_t>(count);
  blockProduced_ += static_cast<uint64_t>(count);
  produced_ += static_cast<uint64_t>(count);
  if (blockLeft_ == 0) inBlock_ = false;
  return count;
}

int32_t ZlibDecompressionStream::DecodeBlocks(uint8_t* out, uint32_t size) {
  uint32_t total = 0;
  while (total < size && !finished_) {
    if (!inBlock_) {
      if (blockIndex_ >= table_->GetBlockCount()) {
        finished_ = true;
        break;
      }
      if (!EnterBlock()) {
        Fail();
        break;
      }
    }
    const bool compressed = blockCompressed_;
    const int64_t got = compressed ? InflateBlock(out + total, size - total) : CopyStored(out + total, size - total);
    total += static_cast<uint32_t>(got);
    if (failed_) break;
    if (!inBlock_) {
      if (++blockIndex_ >= table_->GetBlockCount()) finished_ = true;
      continue;
    }
    // Still inside the block: either the buffer is full or the source has
    // nothing more for now.
    if (got == 0 || total == size) break;
    if (!compressed) break;
  }
  if (total > 0) return static_cast<int32_t>(total);
  return finished_ ? -1 : 0;
}

KSSizeChunk* ZlibDecompressionStream::GetSizeChunk(KSSizeChunk* out) {
  if (!out) return out;
  const uint64_t plain = blockMode_ ? produced_ : wholeOut_ + core_.Stream().total_out;
  const uint64_t compressed = blockMode_ ? consumed_ : wholeIn_ + core_.Stream().total_in;
  *out = KSSizeChunk::Make(static_cast<uint32_t>(plain), static_cast<uint32_t>(compressed));
  return out;
}

bool ZlibDecompressionStream::IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) {
  return chunk && chunk->HasMagic() && chunk->IsAlgorithm(KS_DCX_ALGORITHM_DEFLATE) && chunk->level >= 1 &&
         chunk->level <= 9 && flag == 0 && chunk->level == level_;
}

bool ZlibDecompressionStream::SetProfile(const KSProfileChunk* chunk) {
  if (!IsSupportedProfile(chunk, 0) || IsOpen()) return false;
  level_ = chunk->level;
  return true;
}

bool ZlibDecompressionStream::GetProfileChunk(KSProfileChunk* out) {
  if (!out) return false;
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, level_, 0, 0, 1);
  return true;
}

} // namespace KSCM::Zlib
