#pragma once
// The output stream every encoder of a compression profile implements: what
// is written to it goes compressed to its destination, and afterwards it
// gives the chunks a container head is built from.
#include <cstdint>

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/runtime/stream/KSPseudoAsyncOutputStream.h"

namespace KSCM {

class KSCompressionStream : public KSIO::KSPseudoAsyncOutputStream {
public:
  virtual bool Open(KSIO::KSOutputStream* destination) = 0;
  // "DCS" with the plain bytes taken and the compressed bytes written.
  virtual KSSizeChunk* GetSizeChunk(KSSizeChunk* out) = 0;
  virtual bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) = 0;
  virtual bool SetProfile(const KSProfileChunk* chunk) = 0;
  virtual bool GetProfileChunk(KSProfileChunk* out) = 0;
  // The "DCA" chunk built at Close, or null when the data has no seek table.
  virtual const KSAttributeChunkHead* GetAttributeChunk() { return nullptr; }
  virtual uint32_t GetSizeChunkSize() { return KS_DCX_SIZE_CHUNK_SIZE; }
  virtual uint32_t GetProfileChunkSize() { return KS_DCX_PROFILE_CHUNK_SIZE; }
  // Room a container head reserves for the attribute chunk of this much data.
  virtual uint32_t GetAttributeChunkSize(uint32_t plainSize) = 0;
};

} // namespace KSCM
