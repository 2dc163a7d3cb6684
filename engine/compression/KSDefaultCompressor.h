#pragma once
// Declares KSDefaultCompressor: the one-shot compressor over one owned compression stream.
#include "engine/compression/KSCompressionStream.h"
#include "engine/compression/KSCompressor.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM {

// The one-shot compressor over one owned compression stream, which was made
// on the given allocator and goes back to it.
class KSDefaultCompressor : public KSCompressor {
public:
  KSDefaultCompressor(KSCompressionStream* stream, KSKR::KSAllocator* allocator)
      : stream_(stream), allocator_(allocator) {}
  ~KSDefaultCompressor() override;

  // KS_CM_RESULT_INVALID_ARGUMENT for a null buffer, KS_CM_RESULT_FAILURE when
  // the stream does not open or fails, KS_CM_RESULT_DESTINATION_TOO_SMALL when
  // the compressed data did not fit; 0 otherwise.
  int32_t Compress(void* destination, uint32_t capacity, const void* source, uint32_t size) override;
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override { return stream_->GetSizeChunk(out); }
  bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override {
    return stream_->IsSupportedProfile(chunk, flag);
  }
  bool SetProfile(const KSProfileChunk* chunk) override { return stream_->SetProfile(chunk); }
  bool GetProfileChunk(KSProfileChunk* out) override { return stream_->GetProfileChunk(out); }

private:
  KSCompressionStream* stream_;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSCM
