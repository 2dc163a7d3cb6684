// Implements KSDefaultCompressor: the one-shot compressor over one owned compression stream.
#include "engine/compression/KSDefaultCompressor.h"

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"

namespace KSCM {

KSDefaultCompressor::~KSDefaultCompressor() { detail::DestroyOwned(stream_, allocator_); }

int32_t KSDefaultCompressor::Compress(void* destination, uint32_t capacity, const void* source, uint32_t size) {
  if (!destination || !source) return KS_CM_RESULT_INVALID_ARGUMENT;
  KSIO::KSMemoryOutputStream output;
  if (!output.OpenFixed(destination, capacity) || !stream_->Open(&output)) return KS_CM_RESULT_FAILURE;
  const uint64_t taken = stream_->Write(source, size);
  stream_->Close();
  // A destination that filled up holds a cut-off stream; reporting success
  // would hand it on as if it were whole.
  if (output.GetStatus() != KSIO::KS_IO_OK) return KS_CM_RESULT_DESTINATION_TOO_SMALL;
  return taken == size ? KS_CM_RESULT_OK : KS_CM_RESULT_FAILURE;
}

} // namespace KSCM
