// Implements AlignedBlockCompressionStream: the writer both aligned-block profiles share.
#include "engine/compression/ps4zlib/AlignedBlockCompressionStream.h"

#include <algorithm>
#include <cstring>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/KSPanic.h"

namespace KSCM::Ps4Zlib {

namespace {

constexpr uint8_t kZeros[64] = {};

const KSProfileChunk& Checked(const AlignedBlockFormat& format, const KSProfileChunk* profile,
                              KSKR::KSAllocator* allocator) {
  if (!profile || !allocator) KS_PANIC(format.panicSource, format.panicLine, "Invalid Parameter");
  return *profile;
}

} // namespace

AlignedBlockCompressionStream::AlignedBlockCompressionStream(const AlignedBlockFormat& format,
                                                             const KSProfileChunk* profile,
                                                             KSKR::KSAllocator* allocator)
    : format_(format), level_(Checked(format, profile, allocator).level),
      alignment_(profile->GetAlignment() ? profile->GetAlignment() : kDefaultAlignment),
      blockSize_(profile->GetBlockSize() ? profile->GetBlockSize() : kDefaultBlockSize), allocator_(allocator),
      entries_(allocator) {
  // Room for one block's worst case in one pass; a block whose encoding
  // does not fit is stored anyway.
  outputBufferSize_ = std::max<uint64_t>(65536, uint64_t{blockSize_} + uint64_t{blockSize_} * 5 / 100);
}

AlignedBlockCompressionStream::~AlignedBlockCompressionStream() {
  Close();
  if (encoderReady_) deflateEnd(&zstream_);
  allocator_->Free(blockBuffer_);
  allocator_->Free(outputBuffer_);
  allocator_->Free(attributeChunk_);
}

int32_t AlignedBlockCompressionStream::GetStatus() {
  if (!destination_) return -1;
  const int32_t status = destination_->GetStatus();
  if (status != KSIO::KS_IO_OK) return status;
  return failed_ ? KS_CM_STATUS_DECODE_ERROR : KSIO::KS_IO_OK;
}

bool AlignedBlockCompressionStream::Open(KSIO::KSOutputStream* destination) {
  if (destination_ || !destination || !destination->IsOpen()) return false;
  // zlib counts its output room in 32 bits.
  if (outputBufferSize_ > UINT32_MAX) return false;
  if (!outputBuffer_) {
    outputBuffer_ = static_cast<uint8_t*>(allocator_->Allocate(outputBufferSize_));
    if (!outputBuffer_) return false;
  }
  if (!blockBuffer_) {
    blockBuffer_ = static_cast<uint8_t*>(allocator_->Allocate(blockSize_));
    if (!blockBuffer_) return false;
  }
  if (!encoderReady_) {
    zstream_ = z_stream{};
    Zlib::BindAllocator(zstream_, allocator_);
    if (deflateInit2(&zstream_, level_, Z_DEFLATED, format_.windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    encoderReady_ = true;
  }
  destination_ = destination;
  allocator_->Free(attributeChunk_);
  attributeChunk_ = nullptr;
  entries_.clear();
  nextOffset_ = 0;
  blockFill_ = 0;
  lastBlockSize_ = 0;
  plainCount_ = 0;
  compressedCount_ = 0;
  failed_ = false;
  return true;
}

uint64_t AlignedBlockCompressionStream::Write(const void* data, uint64_t size) {
  if (!data || size == 0 || !destination_) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint64_t accepted = 0;
  while (accepted < size) {
    // Whole blocks of the caller's bytes are encoded where they lie; only
    // pieces of a block are gathered.
    if (blockFill_ == 0 && size - accepted >= blockSize_) {
      if (!EncodeBlock(bytes + accepted, blockSize_)) break;
      accepted += blockSize_;
      continue;
    }
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(size - accepted, blockSize_ - blockFill_));
    std::memcpy(blockBuffer_ + blockFill_, bytes + accepted, take);
    blockFill_ += take;
    accepted += take;
    if (blockFill_ == blockSize_) {
      // A block that cannot be encoded stays gathered; the bytes that
      // completed it were taken.
      if (!EncodeBlock(blockBuffer_, blockSize_)) break;
      blockFill_ = 0;
    }
  }
  return accepted;
}

bool AlignedBlockCompressionStream::WriteOut(const uint8_t* data, uint64_t length) {
  while (length > 0) {
    if (!destination_->IsOpen() || destination_->GetStatus() != KSIO::KS_IO_OK) return false;
    const uint64_t written = std::min(destination_->Write(data, length), length);
    compressedCount_ += written;
    // A destination that stores nothing without saying so would never drain.
    if (written == 0) return false;
    data += written;
    length -= written;
  }
  return true;
}

bool AlignedBlockCompressionStream::EncodeBlock(const uint8_t* block, uint32_t length) {
  if (!destination_ || failed_) return false;
  // One encoder serves every block: a reset gives the same output as a fresh
  // one without its allocations.
  bool ok = deflateReset(&zstream_) == Z_OK;
  bool ended = false;
  if (ok) {
    zstream_.next_in = const_cast<Bytef*>(block);
    zstream_.avail_in = length;
    zstream_.next_out = outputBuffer_;
    zstream_.avail_out = static_cast<uInt>(outputBufferSize_);
    // Each block is one finished stream in a single call; a flush before it
    // would only add empty blocks and cost time. A block whose encoding does
    // not end inside the output area would grow: it is stored instead.
    const int result = deflate(&zstream_, Z_FINISH);
    ok = result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
    ended = result == Z_STREAM_END;
    zstream_.next_in = nullptr;
    zstream_.avail_in = 0;
  }
  if (!ok) {
    failed_ = true;
    return false;
  }
  const uint64_t produced = outputBufferSize_ - zstream_.avail_out;
  const bool stored = !ended || produced > length;
  const uint32_t storedSize = stored ? length : static_cast<uint32_t>(produced);
  const uint64_t padded = AlignUp(storedSize, alignment_);
  const Entry entry{nextOffset_, storedSize, static_cast<uint8_t>(stored ? 0 : 1)};
  bool written = WriteOut(stored ? block : outputBuffer_, storedSize);
  for (uint64_t left = padded - storedSize; written && left > 0;) {
    const uint64_t piece = std::min<uint64_t>(left, sizeof kZeros);
    written = WriteOut(kZeros, piece);
    left -= piece;
  }
  if (!written || !KSKR::KSAllocationTransaction::Run([&] { entries_.push_back(entry); })) {
    failed_ = true;
    return false;
  }
  plainCount_ += length;
  nextOffset_ += padded;
  lastBlockSize_ = length;
  return true;
}

void AlignedBlockCompressionStream::Close() {
  if (!destination_) return;
  if (blockFill_ != 0 && EncodeBlock(blockBuffer_, blockFill_)) blockFill_ = 0;
  destination_->Flush();
  destination_ = nullptr;
  if (!attributeChunk_) BuildAttributeChunk();
}

void AlignedBlockCompressionStream::BuildAttributeChunk() {
  const uint64_t m = entries_.size();
  const uint64_t tableSize = kTableHeaderSize + m * kEntrySize;
  const uint64_t size = sizeof(KSAttributeChunkHead) + tableSize;
  if (size > UINT32_MAX) return;
  uint8_t* chunk = static_cast<uint8_t*>(allocator_->Allocate(size));
  if (!chunk) return;
  std::memcpy(chunk, KS_DCX_ATTRIBUTE_MAGIC, 4);
  StoreBE32(chunk + 4, static_cast<uint32_t>(size));
  uint8_t* table = chunk + sizeof(KSAttributeChunkHead);
  std::memcpy(table, format_.tableMagic, 4);
  const uint8_t version[4] = {0, 1, 1, 0};
  std::memcpy(table + 4, version, 4);
  StoreBE32(table + 8, kTableHeaderSize);
  StoreBE32(table + 12, kEntrySize);
  StoreBE32(table + 16, blockSize_);
  StoreBE32(table + 20, lastBlockSize_);
  StoreBE32(table + 24, static_cast<uint32_t>(tableSize));
  StoreBE32(table + 28, static_cast<uint32_t>(m));
  StoreBE16(table + 32, alignment_);
  StoreBE16(table + 34, 0);
  uint8_t* entry = table + kTableHeaderSize;
  for (const Entry& e : entries_) {
    StoreBE64(entry, e.offset);
    StoreBE32(entry + 8, e.storedSize);
    StoreBE32(entry + 12, e.compressed);
    entry += kEntrySize;
  }
  attributeChunk_ = reinterpret_cast<KSAttributeChunkHead*>(chunk);
}

KSSizeChunk* AlignedBlockCompressionStream::GetSizeChunk(KSSizeChunk* out) {
  if (out) *out = KSSizeChunk::Make(static_cast<uint32_t>(plainCount_), static_cast<uint32_t>(compressedCount_));
  return out;
}

bool AlignedBlockCompressionStream::IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) {
  return chunk && chunk->HasMagic() && chunk->IsAlgorithm(format_.tag) && chunk->level >= 1 && chunk->level <= 9 &&
         flag == 0 && chunk->level == level_;
}

bool AlignedBlockCompressionStream::SetProfile(const KSProfileChunk* chunk) {
  if (!IsSupportedProfile(chunk, 0) || IsOpen()) return false;
  level_ = chunk->level;
  return true;
}

bool AlignedBlockCompressionStream::GetProfileChunk(KSProfileChunk* out) {
  if (!out) return false;
  *out = KSProfileChunk::Make(format_.tag, level_, 0, kDefaultBlockSize, kDefaultAlignment);
  return true;
}

uint32_t AlignedBlockCompressionStream::GetAttributeChunkSize(uint32_t plainSize) {
  const uint64_t blocks = (uint64_t{plainSize} + blockSize_ - 1) / blockSize_;
  const uint64_t size = sizeof(KSAttributeChunkHead) + kTableHeaderSize + blocks * kEntrySize;
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

} // namespace KSCM::Ps4Zlib
