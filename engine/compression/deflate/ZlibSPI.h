#pragma once
// Declares ZlibSPI: the "DFLT" back end, attribute algorithm "deflate".
#include "engine/compression/KSCompressorSPI.h"

namespace KSCM::Zlib {

class ZlibCompressionStream;
class ZlibDecompressionStream;
class ZlibSeekableDecompressionStream;

// The "DFLT" back end, attribute algorithm "deflate":
//   algorithm=deflate;level=<0..9>[;<any key>[=...];<block size>]
// A third entry with any key turns the seek table on, with the fourth
// entry's value as the block size (65536 when it gives 0).
class ZlibSPI : public KSStreamCompressorSPI<KS_DCX_ALGORITHM_DEFLATE, ZlibCompressionStream, ZlibDecompressionStream,
                                             ZlibSeekableDecompressionStream> {
public:
  bool ParseAttribute(const char* text, KSProfileChunk* out) override;
};

// The program's one instance.
ZlibSPI* GetZlibSPI();

} // namespace KSCM::Zlib

extern template class KSCM::KSStreamCompressorSPI<KSCM::KS_DCX_ALGORITHM_DEFLATE, KSCM::Zlib::ZlibCompressionStream,
                                                  KSCM::Zlib::ZlibDecompressionStream,
                                                  KSCM::Zlib::ZlibSeekableDecompressionStream>;
