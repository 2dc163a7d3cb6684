#pragma once
// A decoder that can also move to any plain position. Its source must be a
// seekable stream whose position 0 is the first byte of the compressed data.
#include <cstdint>

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"
#include "engine/runtime/stream/KSSeekableInputStream.h"

namespace KSCM {

class KSSeekableDecompressionStream : public KSIO::KSSeekableInputStream {
public:
  virtual bool Open(KSIO::KSSeekableInputStream* source, const KSAttributeChunkHead* attributeChunk) = 0;
  virtual KSSizeChunk* GetSizeChunk(KSSizeChunk* out) = 0;
  virtual bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) = 0;
  virtual bool SetProfile(const KSProfileChunk* chunk) = 0;
  virtual bool GetProfileChunk(KSProfileChunk* out) = 0;

  // Reads run synchronously, as in the pseudo-asynchronous streams.
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override {
    return KSIO::detail::PseudoWaitAsync(lastAsyncCount_, pending, transferred);
  }
  bool ReadAsync(void* buffer, uint64_t size) override {
    return KSIO::detail::PseudoReadAsync(*this, lastAsyncCount_, buffer, size);
  }

private:
  int32_t lastAsyncCount_ = 0;
};

} // namespace KSCM
