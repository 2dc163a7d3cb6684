// Implements ZlibCompressionStream: compresses what is written to it with deflate and passes the compressed bytes on.
#include "engine/compression/deflate/ZlibCompressionStream.h"

#include <algorithm>
#include <cstring>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/KSPanic.h"

namespace KSCM::Zlib {

namespace {

// zlib counts input in 32 bits; larger writes go in pieces.
constexpr uint64_t kMaxPiece = 1u << 30;
constexpr uint32_t kTableHeaderSize = 32;
constexpr uint32_t kEntrySize = 16;

const KSProfileChunk& Checked(const KSProfileChunk* profile, KSKR::KSAllocator* allocator) {
  if (!profile || !allocator) KS_PANIC("ZlibCompressionStream", 67, "Invalid Parameter");
  return *profile;
}

} // namespace

ZlibCompressionStream::ZlibCompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator)
    : level_(Checked(profile, allocator).level), seekTableMode_(profile->seekTable != 0), allocator_(allocator),
      blockSize_(profile->GetBlockSize()), entries_(allocator) {
  // Blocks are what a seek table indexes, so a table always has them.
  if (seekTableMode_ && blockSize_ == 0) blockSize_ = kDefaultTableBlockSize;
  // Room for one block's worst case in one pass.
  outputBufferSize_ = std::max<uint64_t>(kMinOutputBufferSize, uint64_t{blockSize_} + uint64_t{blockSize_} * 5 / 100);
}

ZlibCompressionStream::~ZlibCompressionStream() {
  Close();
  if (encoderReady_) deflateEnd(&zstream_);
  allocator_->Free(blockBuffer_);
  allocator_->Free(outputBuffer_);
  allocator_->Free(attributeChunk_);
}

int32_t ZlibCompressionStream::GetStatus() {
  if (!destination_) return -1;
  const int32_t status = destination_->GetStatus();
  if (status != KSIO::KS_IO_OK) return status;
  return failed_ ? KS_CM_STATUS_DECODE_ERROR : KSIO::KS_IO_OK;
}

bool ZlibCompressionStream::StartEncoder() {
  if (encoderReady_ && encoderLevel_ == level_) {
    if (deflateReset(&zstream_) == Z_OK) return true;
  }
  if (encoderReady_) {
    deflateEnd(&zstream_);
    encoderReady_ = false;
  }
  zstream_ = z_stream{};
  BindAllocator(zstream_, allocator_);
  // Seek-table blocks are raw deflate streams; stream mode writes one zlib
  // stream with header and trailer.
  const int result = seekTableMode_ ? deflateInit2(&zstream_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                                    : deflateInit(&zstream_, level_);
  if (result != Z_OK) return false;
  encoderReady_ = true;
  encoderLevel_ = level_;
  return true;
}

bool ZlibCompressionStream::Open(KSIO::KSOutputStream* destination) {
  if (destination_ || !destination || !destination->IsOpen()) return false;
  if (outputBufferSize_ > UINT32_MAX) return false;
  if (!outputBuffer_) {
    outputBuffer_ = static_cast<uint8_t*>(allocator_->Allocate(outputBufferSize_));
    if (!outputBuffer_) return false;
  }
  if (!blockBuffer_ && blockSize_ != 0) {
    blockBuffer_ = static_cast<uint8_t*>(allocator_->Allocate(blockSize_));
    if (!blockBuffer_) {
      allocator_->Free(outputBuffer_);
      outputBuffer_ = nullptr;
      return false;
    }
  }
  if (!StartEncoder()) return false;
  destination_ = destination;
  allocator_->Free(attributeChunk_);
  attributeChunk_ = nullptr;
  // A new run starts a new table; entries of the previous run would describe
  // data that is not in this destination.
  entries_.clear();
  nextOffset_ = 0;
  blockFill_ = 0;
  plainCount_ = 0;
  compressedCount_ = 0;
  failed_ = false;
  return true;
}

uint64_t ZlibCompressionStream::Write(const void* data, uint64_t size) {
  if (!data || size == 0 || !destination_) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint64_t accepted = 0;
  if (!blockBuffer_) {
    while (accepted < size) {
      const uint32_t piece = static_cast<uint32_t>(std::min(size - accepted, kMaxPiece));
      if (!EncodeStep(bytes + accepted, piece)) break;
      accepted += piece;
    }
    return accepted;
  }
  while (accepted < size) {
    // Whole blocks of the caller's bytes are encoded where they lie; the
    // gathering copy is only needed for pieces of a block.
    if (blockFill_ == 0 && size - accepted >= blockSize_) {
      if (!EncodeStep(bytes + accepted, blockSize_)) break;
      accepted += blockSize_;
      continue;
    }
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(size - accepted, blockSize_ - blockFill_));
    std::memcpy(blockBuffer_ + blockFill_, bytes + accepted, take);
    blockFill_ += take;
    accepted += take;
    if (blockFill_ == blockSize_) {
      if (!EncodeStep(blockBuffer_, blockSize_)) {
        // The block stays gathered; the bytes that completed it were taken.
        break;
      }
      blockFill_ = 0;
    }
  }
  return accepted;
}

bool ZlibCompressionStream::EncodeStep(const uint8_t* piece, uint32_t length) {
  if (!piece || length == 0 || !destination_) return false;
  const bool done = seekTableMode_ ? BlockPass(piece, length) : EncoderPass(piece, length, Z_NO_FLUSH);
  if (!done) failed_ = true;
  return done;
}

bool ZlibCompressionStream::WriteOut(const uint8_t* data, uint64_t length) {
  while (length > 0) {
    if (!destination_->IsOpen() || destination_->GetStatus() != KSIO::KS_IO_OK) return false;
    const uint64_t written = destination_->Write(data, length);
    compressedCount_ += static_cast<uint32_t>(written);
    // A destination that stores nothing without saying so would never drain.
    if (written == 0) return false;
    data += written;
    length -= std::min(written, length);
  }
  return true;
}

bool ZlibCompressionStream::EncoderPass(const uint8_t* piece, uint32_t length, int flush) {
  plainCount_ += length;
  zstream_.next_in = const_cast<Bytef*>(piece);
  zstream_.avail_in = length;
  bool ok = true;
  do {
    zstream_.next_out = outputBuffer_;
    zstream_.avail_out = static_cast<uInt>(outputBufferSize_);
    const int result = deflate(&zstream_, flush);
    if (result < 0 && result != Z_BUF_ERROR) {
      ok = false;
      break;
    }
    if (!WriteOut(outputBuffer_, outputBufferSize_ - zstream_.avail_out)) {
      ok = false;
      break;
    }
    KSKR::KSThread::Yield();
  } while (zstream_.avail_out == 0);
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  return ok;
}

bool ZlibCompressionStream::BlockPass(const uint8_t* block, uint32_t length) {
  // One encoder serves every block: a reset gives the same output as a fresh
  // one without its allocations.
  if (deflateReset(&zstream_) != Z_OK) return false;
  plainCount_ += length;
  zstream_.next_in = const_cast<Bytef*>(block);
  zstream_.avail_in = length;
  zstream_.next_out = outputBuffer_;
  zstream_.avail_out = static_cast<uInt>(outputBufferSize_);
  const int flushed = deflate(&zstream_, Z_FULL_FLUSH);
  if (flushed < 0 && flushed != Z_BUF_ERROR) return false;
  const bool allTaken = zstream_.avail_in == 0;
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  // The output area is larger than the block, so a block whose encoding
  // does not end inside it would grow: it is stored instead.
  const bool ended = allTaken && deflate(&zstream_, Z_FINISH) == Z_STREAM_END;
  const uint64_t produced = outputBufferSize_ - zstream_.avail_out;
  const bool stored = !ended || produced > length;
  const uint32_t storedSize = stored ? length : static_cast<uint32_t>(produced);
  if (!WriteOut(stored ? block : outputBuffer_, storedSize)) return false;
  const Entry entry{nextOffset_, storedSize, static_cast<uint8_t>(stored ? 0 : 1)};
  if (!KSKR::KSAllocationTransaction::Run([&] { entries_.push_back(entry); })) return false;
  nextOffset_ += storedSize;
  return true;
}

void ZlibCompressionStream::Flush() {
  if (!destination_) return;
  if (!seekTableMode_ && !EncoderPass(nullptr, 0, Z_FULL_FLUSH)) failed_ = true;
  destination_->Flush();
}

void ZlibCompressionStream::Close() {
  if (blockFill_ != 0 && EncodeStep(blockBuffer_, blockFill_)) blockFill_ = 0;
  if (seekTableMode_ && !attributeChunk_) BuildAttributeChunk();
  if (!destination_) return;
  if (!seekTableMode_ && !EncoderPass(nullptr, 0, Z_FINISH)) failed_ = true;
  destination_->Flush();
  destination_ = nullptr;
}

void ZlibCompressionStream::BuildAttributeChunk() {
  const uint64_t m = entries_.size();
  const uint64_t size = sizeof(KSAttributeChunkHead) + kTableHeaderSize + m * kEntrySize;
  if (size > UINT32_MAX) return;
  uint8_t* chunk = static_cast<uint8_t*>(allocator_->Allocate(size));
  if (!chunk) return;
  std::memcpy(chunk, KS_DCX_ATTRIBUTE_MAGIC, 4);
  StoreBE32(chunk + 4, static_cast<uint32_t>(size));
  uint8_t* table = chunk + sizeof(KSAttributeChunkHead);
  std::memcpy(table, "ZldT", 4);
  const uint8_t version[4] = {0, 1, 1, 0};
  std::memcpy(table + 4, version, 4);
  StoreBE32(table + 8, kTableHeaderSize);
  StoreBE32(table + 12, kEntrySize);
  StoreBE32(table + 16, blockSize_);
  StoreBE32(table + 20, static_cast<uint32_t>(kTableHeaderSize + m * kEntrySize));
  StoreBE32(table + 24, static_cast<uint32_t>(m));
  StoreBE32(table + 28, 0);
  uint8_t* entry = table + kTableHeaderSize;
  for (const Entry& e : entries_) {
    StoreBE64(entry, e.offset);
    StoreBE32(entry + 8, e.storedSize);
    StoreBE32(entry + 12, e.compressed);
    entry += kEntrySize;
  }
  attributeChunk_ = reinterpret_cast<KSAttributeChunkHead*>(chunk);
}

KSSizeChunk* ZlibCompressionStream::GetSizeChunk(KSSizeChunk* out) {
  if (out) *out = KSSizeChunk::Make(plainCount_, compressedCount_);
  return out;
}

bool ZlibCompressionStream::IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) {
  return chunk && chunk->HasMagic() && chunk->IsAlgorithm(KS_DCX_ALGORITHM_DEFLATE) && chunk->level >= 1 &&
         chunk->level <= 9 && flag == 0 && chunk->level == level_;
}

bool ZlibCompressionStream::SetProfile(const KSProfileChunk* chunk) {
  if (!IsSupportedProfile(chunk, 0) || IsOpen()) return false;
  level_ = chunk->level;
  return true;
}

bool ZlibCompressionStream::GetProfileChunk(KSProfileChunk* out) {
  if (!out) return false;
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, level_, 0, 0, 1);
  return true;
}

uint32_t ZlibCompressionStream::GetAttributeChunkSize(uint32_t plainSize) {
  if (!seekTableMode_) return sizeof(KSAttributeChunkHead);
  // Exactly the chunk Close builds: one entry per started block.
  const uint64_t blocks = (uint64_t{plainSize} + blockSize_ - 1) / blockSize_;
  return static_cast<uint32_t>(sizeof(KSAttributeChunkHead) + kTableHeaderSize + blocks * kEntrySize);
}

} // namespace KSCM::Zlib
