#pragma once
// Declares KSDefaultDecompressor: the one-shot decompressor over one owned decompression stream.
#include "engine/compression/KSDecompressionStream.h"
#include "engine/compression/KSDecompressor.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM {

// The one-shot decompressor over one owned decompression stream, which was
// made on the given allocator and goes back to it.
class KSDefaultDecompressor : public KSDecompressor {
public:
  KSDefaultDecompressor(KSDecompressionStream* stream, KSKR::KSAllocator* allocator)
      : stream_(stream), allocator_(allocator) {}
  ~KSDefaultDecompressor() override;

  // KS_CM_RESULT_INVALID_ARGUMENT for a null buffer, KS_CM_RESULT_FAILURE when
  // the stream does not open or the data is damaged; 0 otherwise, also when
  // the data ends early or the destination is smaller than the data (the
  // produced size shows it).
  int32_t Decompress(void* destination, uint32_t capacity, const void* source, uint32_t size) override;
  KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override { return stream_->GetSizeChunk(out); }
  bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override {
    return stream_->IsSupportedProfile(chunk, flag);
  }
  bool SetProfile(const KSProfileChunk* chunk) override { return stream_->SetProfile(chunk); }
  bool GetProfileChunk(KSProfileChunk* out) override { return stream_->GetProfileChunk(out); }

private:
  KSDecompressionStream* stream_;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSCM
