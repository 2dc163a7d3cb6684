#pragma once
// The input stream every decoder of a compression profile implements: opened
// over a source positioned at the compressed data, it hands out plain bytes.
// Decoders keep no status of their own; they answer their source's status,
// and their chunks describe what they decoded.
#include <cstdint>

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"

namespace KSCM {

class KSDecompressionStream : public KSIO::KSPseudoAsyncInputStream {
public:
  // Attaches the source; the attribute chunk (may be null) must outlive the
  // decoding.
  virtual bool Open(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk) = 0;
  // "DCS" with the plain bytes produced and the compressed bytes consumed.
  virtual KSSizeChunk* GetSizeChunk(KSSizeChunk* out) = 0;
  // The chunk names this stream's algorithm and level; the flag must be 0.
  virtual bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) = 0;
  // Takes over a supported profile while closed, so that the object can
  // decode the next container.
  virtual bool SetProfile(const KSProfileChunk* chunk) = 0;
  virtual bool GetProfileChunk(KSProfileChunk* out) = 0;
};

} // namespace KSCM
