#pragma once
// One-shot decompression of a bare compressed block into a caller buffer.
#include <cstdint>

#include "engine/compression/dcx/KSDcxHeader.h"

namespace KSCM {

class KSDecompressor {
public:
  KSDecompressor() = default;
  KSDecompressor(const KSDecompressor&) = delete;
  KSDecompressor& operator=(const KSDecompressor&) = delete;

  virtual int32_t Decompress(void* destination, uint32_t capacity, const void* source, uint32_t size) = 0;
  virtual KSSizeChunk* GetSizeChunk(KSSizeChunk* out) = 0;
  virtual bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) = 0;
  virtual bool SetProfile(const KSProfileChunk* chunk) = 0;
  virtual bool GetProfileChunk(KSProfileChunk* out) = 0;
  virtual ~KSDecompressor() = default;
};

} // namespace KSCM
