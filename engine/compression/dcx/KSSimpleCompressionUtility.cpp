// Implements KSSimpleCompressionUtility: writing of compressed containers.
#include "engine/compression/dcx/KSSimpleCompressionUtility.h"

#include <algorithm>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCM {

namespace {
constexpr uint8_t kZeros[256] = {};
} // namespace

KSSimpleCompressionUtility::KSSimpleCompressionUtility() : lastSizeChunk_(KSSizeChunk::Make(0, 0)) {}

KSSimpleCompressionUtility::~KSSimpleCompressionUtility() { Release(); }

bool KSSimpleCompressionUtility::SetAttribute(const char* text, KSKR::KSAllocator* allocator) {
  if (compressor_) return false;
  allocator_ = allocator ? allocator : KSGetRuntimeHeapAllocator();
  compressor_ = CreateCompressionStreamByAttribute(text, allocator_);
  return compressor_ != nullptr;
}

bool KSSimpleCompressionUtility::SetProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) {
  if (compressor_) return false;
  allocator_ = allocator ? allocator : KSGetRuntimeHeapAllocator();
  compressor_ = CreateCompressionStreamByProfile(chunk, allocator_);
  return compressor_ != nullptr;
}

bool KSSimpleCompressionUtility::Release() {
  if (IsOpen()) Reset();
  if (compressor_) {
    compressor_->Close();
    detail::DestroyOwned(compressor_, allocator_);
    compressor_ = nullptr;
  }
  if (memoryOutput_.IsOpen()) memoryOutput_.Close();
  buffer_ = nullptr;
  cursor_ = nullptr;
  count_ = 0;
  return true;
}

bool KSSimpleCompressionUtility::IsOpen() { return compressor_ && compressor_->IsOpen(); }

uint64_t KSSimpleCompressionUtility::GetContainerSize() const {
  const uint32_t compressed = lastSizeChunk_.GetCompressedSize();
  return compressed == 0 ? 0 : lastHeaderSize_ + compressed;
}

bool KSSimpleCompressionUtility::GetCompressorProfile(KSProfileChunk* out) {
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 0, 0, 0, 1);
  return compressor_->GetProfileChunk(out) && out->GetSize() == KS_DCX_PROFILE_CHUNK_SIZE;
}

uint64_t KSSimpleCompressionUtility::GetSourceSize() {
  if (!source_) return count_;
  const uint64_t here = source_->Tell();
  if (!source_->Seek(0, KSIO::KS_SEEK_END)) return 0;
  const uint64_t end = source_->Tell();
  if (!source_->Seek(static_cast<int64_t>(here), KSIO::KS_SEEK_BEGIN)) return 0;
  return end > here ? end - here : 0;
}

bool KSSimpleCompressionUtility::OpenStreamToStream(KSIO::KSSeekableInputStream* source,
                                                    KSIO::KSSeekableOutputStream* output, uint32_t workSize) {
  if (!source || !source->IsOpen() || !output || !output->IsOpen()) return false;
  workBufferSize_ = workSize ? workSize : kDefaultWorkBufferSize;
  return Begin(source, output);
}

bool KSSimpleCompressionUtility::OpenStreamToBuffer(KSIO::KSSeekableInputStream* source, void* destination,
                                                    uint32_t size, uint32_t workSize) {
  if (!source || !source->IsOpen() || !destination || size == 0 || IsOpen()) return false;
  if (!memoryOutput_.OpenFixed(destination, size)) return false;
  workBufferSize_ = workSize ? workSize : kDefaultWorkBufferSize;
  if (Begin(source, &memoryOutput_)) return true;
  memoryOutput_.Close();
  return false;
}

bool KSSimpleCompressionUtility::OpenBufferToStream(const void* data, uint32_t size,
                                                    KSIO::KSSeekableOutputStream* output) {
  if (!data || size == 0 || !output || !output->IsOpen()) return false;
  cursor_ = static_cast<const uint8_t*>(data);
  count_ = size;
  if (Begin(nullptr, output)) return true;
  cursor_ = nullptr;
  count_ = 0;
  return false;
}

bool KSSimpleCompressionUtility::OpenBufferToBuffer(const void* data, uint32_t size, void* destination,
                                                    uint32_t destinationSize) {
  if (!data || size == 0 || !destination || destinationSize == 0 || IsOpen()) return false;
  if (!memoryOutput_.OpenFixed(destination, destinationSize)) return false;
  cursor_ = static_cast<const uint8_t*>(data);
  count_ = size;
  if (Begin(nullptr, &memoryOutput_)) return true;
  cursor_ = nullptr;
  count_ = 0;
  memoryOutput_.Close();
  return false;
}

bool KSSimpleCompressionUtility::Begin(KSIO::KSSeekableInputStream* source, KSIO::KSSeekableOutputStream* output) {
  if (!compressor_ || compressor_->IsOpen()) return false;
  source_ = source;
  outputStream_ = output;
  if (source_) {
    count_ = 0;
    buffer_ = static_cast<uint8_t*>(allocator_->Allocate(workBufferSize_));
  }
  consumed_ = 0;
  taken_ = 0;
  // The room for the head goes before the compressor writes anything.
  if ((!source_ || buffer_) && BeginContainer() && compressor_->Open(outputStream_)) return true;
  allocator_->Free(buffer_);
  buffer_ = nullptr;
  source_ = nullptr;
  outputStream_ = nullptr;
  return false;
}

bool KSSimpleCompressionUtility::BeginContainer() {
  KSProfileChunk profile;
  if (!GetCompressorProfile(&profile)) return false;
  sourceSize_ = GetSourceSize();
  // An empty source cannot be made into a container, and the size chunk
  // holds 32 bits.
  if (sourceSize_ == 0 || sourceSize_ > UINT32_MAX) return false;
  const uint64_t attributeSize = compressor_->GetAttributeChunkSize(static_cast<uint32_t>(sourceSize_));
  headerSize_ =
      AlignUp(KS_DCX_HEADER_SIZE + compressor_->GetSizeChunkSize() + compressor_->GetProfileChunkSize() + attributeSize,
              profile.GetAlignment());
  if (headerSize_ > UINT32_MAX) return false;
  headerPosition_ = outputStream_->Tell();
  // The room is filled with zeros rather than sought over: a growing memory
  // stream cannot seek past what it holds, and a failed run leaves no old
  // bytes behind.
  for (uint64_t left = headerSize_; left > 0;) {
    const uint64_t piece = std::min<uint64_t>(left, sizeof kZeros);
    if (outputStream_->Write(kZeros, piece) != piece || outputStream_->GetStatus() != KSIO::KS_IO_OK) return false;
    left -= piece;
  }
  return outputStream_->Tell() == headerPosition_ + headerSize_;
}

int32_t KSSimpleCompressionUtility::Pump(int32_t single) {
  for (;;) {
    uint64_t written;
    if (source_) {
      if (consumed_ == count_) {
        // Only as much as the head was reserved for.
        if (taken_ >= sourceSize_) return KS_CM_RESULT_FINISHED;
        const uint64_t want = std::min<uint64_t>(workBufferSize_, sourceSize_ - taken_);
        const int32_t got = source_->Read(buffer_, want);
        if (got < 0) return source_->GetStatus() == KSIO::KS_IO_OK ? KS_CM_RESULT_FINISHED : KS_CM_RESULT_FAILURE;
        if (got == 0) return KS_CM_RESULT_OK;
        count_ = static_cast<uint64_t>(got);
        consumed_ = 0;
      }
      written = compressor_->Write(buffer_ + consumed_, count_ - consumed_);
      consumed_ += written;
    } else {
      if (count_ == 0) return KS_CM_RESULT_FINISHED;
      written = compressor_->Write(cursor_, count_);
      cursor_ += written;
      count_ -= std::min(written, count_);
    }
    taken_ += written;
    // A compressor that takes nothing without a failure status would never
    // finish.
    if (compressor_->GetStatus() != KSIO::KS_IO_OK || written == 0) return KS_CM_RESULT_FAILURE;
    if (single != 0) return KS_CM_RESULT_OK;
  }
}

int32_t KSSimpleCompressionUtility::EncodeStep(int32_t single) {
  if (!IsOpen()) return KS_CM_RESULT_FINISHED;
  int32_t result = Pump(single);
  if (result == KS_CM_RESULT_FINISHED) {
    // Close writes the last data and builds the size and attribute chunks.
    compressor_->Close();
    if (!FinishContainer()) result = KS_CM_RESULT_FAILURE;
  }
  if (result == KS_CM_RESULT_OK) return result;
  Reset();
  if (result != KS_CM_RESULT_FINISHED) lastSizeChunk_ = KSSizeChunk::Make(0, 0);
  return result;
}

bool KSSimpleCompressionUtility::FinishContainer() {
  // A destination that filled up while the last data went out.
  if (outputStream_->GetStatus() != KSIO::KS_IO_OK) return false;
  const uint64_t end = outputStream_->Tell();
  KSSizeChunk sizeChunk;
  compressor_->GetSizeChunk(&sizeChunk);
  KSProfileChunk profile;
  if (!GetCompressorProfile(&profile)) return false;
  const KSAttributeChunkHead* attribute = compressor_->GetAttributeChunk();
  const KSAttributeChunkHead empty = KSAttributeChunkHead::MakeEmpty();
  if (!attribute) attribute = &empty;
  // The head must fill exactly the room reserved for it, and the data must
  // lie exactly behind it.
  const uint32_t headSize = GetDcxHeadSize(&profile, attribute);
  if (headSize == 0 || headSize != headerSize_) return false;
  if (end != headerPosition_ + headerSize_ + sizeChunk.GetCompressedSize()) return false;
  uint8_t* head = static_cast<uint8_t*>(allocator_->Allocate(headSize));
  if (!head) return false;
  bool ok = WriteDcxHead(head, headSize, sizeChunk, &profile, attribute) == headSize &&
            outputStream_->Seek(static_cast<int64_t>(headerPosition_), KSIO::KS_SEEK_BEGIN) &&
            outputStream_->Tell() == headerPosition_ && outputStream_->Write(head, headSize) == headSize;
  allocator_->Free(head);
  ok = outputStream_->Seek(static_cast<int64_t>(end), KSIO::KS_SEEK_BEGIN) && ok;
  return ok && outputStream_->GetStatus() == KSIO::KS_IO_OK;
}

void KSSimpleCompressionUtility::Reset() {
  if (source_) allocator_->Free(buffer_);
  source_ = nullptr;
  buffer_ = nullptr;
  cursor_ = nullptr;
  count_ = 0;
  if (compressor_) {
    compressor_->Close();
    compressor_->GetSizeChunk(&lastSizeChunk_);
    lastHeaderSize_ = headerSize_;
  }
  if (memoryOutput_.IsOpen()) memoryOutput_.Close();
  outputStream_ = nullptr;
}

} // namespace KSCM
