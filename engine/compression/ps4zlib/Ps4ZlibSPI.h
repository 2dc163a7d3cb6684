#pragma once
// Declares Ps4ZlibSPI: the "PS4D" back end, attribute algorithm "deflate_ps4".
#include <cstdint>

#include "engine/compression/KSCompressorSPI.h"

namespace KSCM::Ps4Zlib {

class Ps4ZlibCompressionStream;
class Ps4ZlibDecompressionStream;
class Ps4ZlibSeekableDecompressionStream;

// The "PS4D" back end, attribute algorithm "deflate_ps4":
//   algorithm=deflate_ps4;level=<0..9>[;<key>=<b>;blocksize=<n>;alignsize=<n>]
// It makes the ps4-zlib streams: zlib-wrapped deflate in aligned blocks with
// a "ZldT" table. Every stream needs the table, so the one-shot
// decompressor, which has no attribute chunk to give, cannot decode.
class Ps4ZlibSPI : public KSStreamCompressorSPI<KS_DCX_ALGORITHM_PS4ZLIB, Ps4ZlibCompressionStream,
                                                Ps4ZlibDecompressionStream, Ps4ZlibSeekableDecompressionStream> {
public:
  bool ParseAttribute(const char* text, KSProfileChunk* out) override;
};

Ps4ZlibSPI* GetPs4ZlibSPI();

// A "PS4D" profile chunk: block size 65536 when 0 is given, alignment the
// low 16 bits of the value, 16 when those are 0.
void MakeProfileChunk(KSProfileChunk* out, uint8_t level, uint32_t alignment, uint8_t seekTable, uint32_t blockSize);

} // namespace KSCM::Ps4Zlib

extern template class KSCM::KSStreamCompressorSPI<
    KSCM::KS_DCX_ALGORITHM_PS4ZLIB, KSCM::Ps4Zlib::Ps4ZlibCompressionStream, KSCM::Ps4Zlib::Ps4ZlibDecompressionStream,
    KSCM::Ps4Zlib::Ps4ZlibSeekableDecompressionStream>;
