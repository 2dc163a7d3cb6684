// Implements ZlibSPI: the "DFLT" back end, attribute algorithm "deflate".
#include "engine/compression/deflate/ZlibSPI.h"

#include <new>

#include "engine/compression/KSCompressionAttribute.h"
#include "engine/compression/deflate/ZlibCompressionStream.h"
#include "engine/compression/deflate/ZlibDecompressionStream.h"
#include "engine/compression/deflate/ZlibSeekableDecompressionStream.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSCM::Zlib {

bool ZlibSPI::ParseAttribute(const char* text, KSProfileChunk* out) {
  if (!out) return false;
  const KSCompressionAttribute attribute(text, 4);
  uint8_t level = 0;
  if (!attribute.ParseAlgorithmAndLevel("deflate", &level)) return false;
  if (!attribute.HasKey(3)) {
    *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, level, 0, 0, 1);
    return true;
  }
  uint32_t blockSize = attribute.HasValue(4) ? static_cast<uint32_t>(attribute.ValueAsInt(4)) : 0;
  if (blockSize == 0) blockSize = 65536;
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, level, 1, blockSize, 1);
  return true;
}

ZlibSPI* GetZlibSPI() {
  // Immortal: threads may still create streams while the process exits.
  alignas(ZlibSPI) static unsigned char storage[sizeof(ZlibSPI)];
  static ZlibSPI* instance = new (storage) ZlibSPI();
  return instance;
}

} // namespace KSCM::Zlib

template class KSCM::KSStreamCompressorSPI<KSCM::KS_DCX_ALGORITHM_DEFLATE, KSCM::Zlib::ZlibCompressionStream,
                                           KSCM::Zlib::ZlibDecompressionStream,
                                           KSCM::Zlib::ZlibSeekableDecompressionStream>;
