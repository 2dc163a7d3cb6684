#pragma once
// One-shot compression of a memory block into a caller buffer, without a
// container head; the sizes come from the size chunk afterwards.
#include <cstdint>

#include "engine/compression/dcx/KSDcxHeader.h"

namespace KSCM {

class KSCompressor {
public:
  KSCompressor() = default;
  KSCompressor(const KSCompressor&) = delete;
  KSCompressor& operator=(const KSCompressor&) = delete;

  virtual int32_t Compress(void* destination, uint32_t capacity, const void* source, uint32_t size) = 0;
  virtual KSSizeChunk* GetSizeChunk(KSSizeChunk* out) = 0;
  virtual bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) = 0;
  virtual bool SetProfile(const KSProfileChunk* chunk) = 0;
  virtual bool GetProfileChunk(KSProfileChunk* out) = 0;
  virtual ~KSCompressor() = default;
};

} // namespace KSCM
