// Implements KSSimpleDecompressionUtility: decoding of compressed containers for the rest of the engine.
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"

#include "engine/compression/KSCompressionStatus.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSCM {

namespace {
constexpr size_t kWorkBufferAlignment = 128;
} // namespace

bool KSSimpleDecompressionUtility::OpenMemoryInput(const void* data, uint32_t size) {
  if (!data || size == 0 || size >= KSIO::KS_IO_TRANSFER_LIMIT) return false;
  if (memoryInput_.IsOpen()) memoryInput_.Close();
  return memoryInput_.Open(data, size);
}

bool KSSimpleDecompressionUtility::AllocateWorkBuffer(uint32_t workSize) {
  workBufferSize_ = workSize ? workSize : kDefaultWorkBufferSize;
  buffer_ = static_cast<uint8_t*>(KSAllocateFrom(workBufferSize_, kWorkBufferAlignment, stream_.GetAllocator()));
  count_ = 0;
  consumed_ = 0;
  return buffer_ != nullptr;
}

void KSSimpleDecompressionUtility::FreeWorkBuffer() {
  if (outputStream_ && buffer_) KSFreeTo(buffer_, kWorkBufferAlignment, stream_.GetAllocator());
  outputStream_ = nullptr;
  buffer_ = nullptr;
  count_ = 0;
  consumed_ = 0;
}

bool KSSimpleDecompressionUtility::OpenStream(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk) {
  if (!source || !source->IsOpen() || !stream_.Open(source, attributeChunk)) return false;
  outputStream_ = nullptr;
  buffer_ = nullptr;
  count_ = 0;
  return true;
}

bool KSSimpleDecompressionUtility::OpenMemory(const void* data, uint32_t size,
                                              const KSAttributeChunkHead* attributeChunk) {
  if (stream_.IsOpen() || !OpenMemoryInput(data, size)) return false;
  if (!stream_.Open(&memoryInput_, attributeChunk)) {
    memoryInput_.Close();
    return false;
  }
  outputStream_ = nullptr;
  buffer_ = nullptr;
  count_ = 0;
  return true;
}

bool KSSimpleDecompressionUtility::OpenStreamToStream(KSIO::KSInputStream* source, KSIO::KSOutputStream* output,
                                                      uint32_t workSize, const KSAttributeChunkHead* attributeChunk) {
  if (!source || !source->IsOpen() || !output || !output->IsOpen()) return false;
  if (!stream_.Open(source, attributeChunk)) return false;
  if (!AllocateWorkBuffer(workSize)) {
    stream_.Close();
    return false;
  }
  outputStream_ = output;
  return true;
}

bool KSSimpleDecompressionUtility::OpenStreamToBuffer(KSIO::KSInputStream* source, void* destination, uint32_t size,
                                                      const KSAttributeChunkHead* attributeChunk) {
  if (!source || !source->IsOpen() || !destination || size == 0) return false;
  if (!stream_.Open(source, attributeChunk)) return false;
  outputStream_ = nullptr;
  buffer_ = static_cast<uint8_t*>(destination);
  count_ = size;
  return true;
}

bool KSSimpleDecompressionUtility::OpenMemoryToStream(const void* data, uint32_t size, KSIO::KSOutputStream* output,
                                                      uint32_t workSize, const KSAttributeChunkHead* attributeChunk) {
  if (!output || !output->IsOpen()) return false;
  if (!OpenMemory(data, size, attributeChunk)) return false;
  if (!AllocateWorkBuffer(workSize)) {
    stream_.Close();
    memoryInput_.Close();
    return false;
  }
  outputStream_ = output;
  return true;
}

bool KSSimpleDecompressionUtility::OpenMemoryToBuffer(const void* data, uint32_t size, void* destination,
                                                      uint32_t destinationSize,
                                                      const KSAttributeChunkHead* attributeChunk) {
  if (!destination || destinationSize == 0) return false;
  if (!OpenMemory(data, size, attributeChunk)) return false;
  buffer_ = static_cast<uint8_t*>(destination);
  count_ = destinationSize;
  return true;
}

bool KSSimpleDecompressionUtility::SetTargetBuffer(void* destination, uint32_t size) {
  // One target per open; a second would leak the first work buffer.
  if (outputStream_ || buffer_) return false;
  buffer_ = static_cast<uint8_t*>(destination);
  count_ = size;
  return true;
}

bool KSSimpleDecompressionUtility::SetTargetStream(KSIO::KSOutputStream* output, uint32_t workSize) {
  if (outputStream_ || buffer_ || !output) return false;
  if (!AllocateWorkBuffer(workSize)) return false;
  outputStream_ = output;
  return true;
}

int32_t KSSimpleDecompressionUtility::EndDecode(int32_t result) {
  FreeWorkBuffer();
  stream_.Close();
  if (memoryInput_.IsOpen()) memoryInput_.Close();
  return result;
}

int32_t KSSimpleDecompressionUtility::DecodeStep(int32_t single) {
  if (!stream_.IsOpen()) return KS_CM_RESULT_FINISHED;
  bool loop = single == 0;
  if (outputStream_) {
    for (;;) {
      if (count_ > consumed_) {
        const uint64_t written = outputStream_->Write(buffer_ + consumed_, count_ - consumed_);
        consumed_ += written;
        // A target that takes nothing without reporting it would be asked
        // forever.
        if (outputStream_->GetStatus() != KSIO::KS_IO_OK || written == 0) return EndDecode(KS_CM_RESULT_FAILURE);
      } else {
        const int32_t got = stream_.Read(buffer_, workBufferSize_);
        if (stream_.GetStatus() != KSIO::KS_IO_OK) return EndDecode(KS_CM_RESULT_FAILURE);
        if (got < 0) return EndDecode(KS_CM_RESULT_FINISHED);
        count_ = static_cast<uint64_t>(got);
        consumed_ = 0;
        if (got == 0) loop = false;
      }
      if (!loop) return KS_CM_RESULT_OK;
    }
  }
  if (!buffer_) return KS_CM_RESULT_NO_TARGET;
  for (;;) {
    if (count_ == 0) return EndDecode(KS_CM_RESULT_FINISHED);
    const int32_t got = stream_.Read(buffer_, count_);
    if (stream_.GetStatus() != KSIO::KS_IO_OK) return EndDecode(KS_CM_RESULT_FAILURE);
    if (got < 0) return EndDecode(KS_CM_RESULT_FINISHED);
    buffer_ += got;
    count_ -= static_cast<uint64_t>(got);
    if (got == 0) loop = false;
    if (!loop) return KS_CM_RESULT_OK;
  }
}

void KSSimpleDecompressionUtility::Reset() {
  FreeWorkBuffer();
  stream_.Close();
  if (memoryInput_.IsOpen()) memoryInput_.Close();
}

void KSSimpleDecompressionUtility::Finalize() {
  FreeWorkBuffer();
  stream_.DestroyDecoder();
  if (memoryInput_.IsOpen()) memoryInput_.Close();
}

uint32_t KSSimpleDecompressionUtility::GetDecodedSize() {
  KSSizeChunk chunk;
  return stream_.GetSizeChunk(&chunk)->GetPlainSize();
}

uint32_t KSSimpleDecompressionUtility::GetDecodedCompressedSize() {
  KSSizeChunk chunk;
  return stream_.GetSizeChunk(&chunk)->GetCompressedSize();
}

} // namespace KSCM
