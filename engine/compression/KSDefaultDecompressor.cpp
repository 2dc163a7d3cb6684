// Implements KSDefaultDecompressor: the one-shot decompressor over one owned decompression stream.
#include "engine/compression/KSDefaultDecompressor.h"

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"

namespace KSCM {

KSDefaultDecompressor::~KSDefaultDecompressor() { detail::DestroyOwned(stream_, allocator_); }

int32_t KSDefaultDecompressor::Decompress(void* destination, uint32_t capacity, const void* source, uint32_t size) {
  if (!destination || !source) return KS_CM_RESULT_INVALID_ARGUMENT;
  if (size >= KSIO::KS_IO_TRANSFER_LIMIT) return KS_CM_RESULT_FAILURE;
  KSIO::KSMemoryInputStream input;
  if (!input.Open(source, size) || !stream_->Open(&input, nullptr)) return KS_CM_RESULT_FAILURE;
  stream_->Read(destination, capacity);
  // Damaged data shows in the decoder's status; a short result alone (data
  // that ends early, a small destination) shows in the produced size.
  const int32_t status = stream_->GetStatus();
  stream_->Close();
  return status == KSIO::KS_IO_OK ? KS_CM_RESULT_OK : KS_CM_RESULT_FAILURE;
}

} // namespace KSCM
