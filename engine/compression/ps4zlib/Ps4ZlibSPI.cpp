// Implements Ps4ZlibSPI: the "PS4D" back end, attribute algorithm "deflate_ps4".
#include "engine/compression/ps4zlib/Ps4ZlibSPI.h"

#include <new>

#include "engine/compression/KSCompressionAttribute.h"
#include "engine/compression/ps4zlib/Ps4ZlibCompressionStream.h"
#include "engine/compression/ps4zlib/Ps4ZlibDecompressionStream.h"
#include "engine/compression/ps4zlib/Ps4ZlibSeekableDecompressionStream.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSCM::Ps4Zlib {

void MakeProfileChunk(KSProfileChunk* out, uint8_t level, uint32_t alignment, uint8_t seekTable, uint32_t blockSize) {
  const uint16_t align16 = static_cast<uint16_t>(alignment);
  *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_PS4ZLIB, level, seekTable, blockSize ? blockSize : 65536,
                              align16 ? align16 : 16);
}

bool Ps4ZlibSPI::ParseAttribute(const char* text, KSProfileChunk* out) {
  if (!out) return false;
  const KSCompressionAttribute attribute(text, 5);
  uint8_t level = 0;
  if (!attribute.ParseAlgorithmAndLevel("deflate_ps4", &level)) return false;
  if (!attribute.HasKey(3)) {
    *out = KSProfileChunk::Make(KS_DCX_ALGORITHM_PS4ZLIB, level, 0, 65536, 16);
    return true;
  }
  const uint8_t flag = attribute.ValueIsTrue(3) ? 1 : 0;
  const bool hasBlockSize = attribute.KeyIs(4, "blocksize") && attribute.HasValue(4);
  const bool hasAlignment = attribute.KeyIs(5, "alignsize") && attribute.HasValue(5);
  MakeProfileChunk(out, level, hasAlignment ? static_cast<uint32_t>(attribute.ValueAsInt(5)) : 0, flag,
                   hasBlockSize ? static_cast<uint32_t>(attribute.ValueAsInt(4)) : 0);
  return true;
}

Ps4ZlibSPI* GetPs4ZlibSPI() {
  alignas(Ps4ZlibSPI) static unsigned char storage[sizeof(Ps4ZlibSPI)];
  static Ps4ZlibSPI* instance = new (storage) Ps4ZlibSPI();
  return instance;
}

} // namespace KSCM::Ps4Zlib

template class KSCM::KSStreamCompressorSPI<KSCM::KS_DCX_ALGORITHM_PS4ZLIB, KSCM::Ps4Zlib::Ps4ZlibCompressionStream,
                                           KSCM::Ps4Zlib::Ps4ZlibDecompressionStream,
                                           KSCM::Ps4Zlib::Ps4ZlibSeekableDecompressionStream>;
