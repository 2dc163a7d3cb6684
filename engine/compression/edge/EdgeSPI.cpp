// Implements EdgeSPI: the "EDGE" back end, attribute algorithm "deflate_edge".
#include "engine/compression/edge/EdgeSPI.h"

#include <new>

#include "engine/compression/KSCompressionAttribute.h"
#include "engine/compression/edge/EdgeCompressionStream.h"
#include "engine/compression/edge/EdgeDecompressionStream.h"
#include "engine/compression/edge/EdgeSeekableDecompressionStream.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSCM::Edge {

void MakeProfileChunk(KSProfileChunk* out, uint8_t level, uint32_t alignment, uint8_t seekTable, uint32_t blockSize) {
  const uint16_t align16 = static_cast<uint16_t>(alignment);
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_EDGE, level, seekTable, blockSize ? blockSize : 65536,
                              align16 ? align16 : 16);
}

bool EdgeSPI::ParseAttribute(const char* text, KSProfileChunk* out) {
  if (!out) return false;
  const KSCompressionAttribute attribute(text, 5);
  uint8_t level = 0;
  if (!attribute.ParseAlgorithmAndLevel("deflate_edge", &level)) return false;
  if (attribute.KeyIs(3, "createSeekTable")) {
    const uint8_t flag = attribute.ValueIsTrue(3) ? 1 : 0;
    const bool hasBlockSize = attribute.KeyIs(4, "blocksize") && attribute.HasValue(4);
    const bool hasAlignment = attribute.KeyIs(5, "alignsize") && attribute.HasValue(5);
    MakeProfileChunk(out, level, hasAlignment ? static_cast<uint32_t>(attribute.ValueAsInt(5)) : 0, flag,
                     hasBlockSize ? static_cast<uint32_t>(attribute.ValueAsInt(4)) : 0);
    return true;
  }
  // Without the configured form the fifth entry's value, whatever its key,
  // is the alignment.
  const uint16_t alignment = static_cast<uint16_t>(attribute.ValueAsInt(5));
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_EDGE, level, 0, 65536, alignment ? alignment : 16);
  return true;
}

EdgeSPI* GetEdgeSPI() {
  alignas(EdgeSPI) static unsigned char storage[sizeof(EdgeSPI)];
  static EdgeSPI* instance = new (storage) EdgeSPI();
  return instance;
}

} // namespace KSCM::Edge

template class KSCM::KSStreamCompressorSPI<KSCM::KS_DCX_ALGORITHM_EDGE, KSCM::Edge::EdgeCompressionStream,
                                           KSCM::Edge::EdgeDecompressionStream,
                                           KSCM::Edge::EdgeSeekableDecompressionStream>;
