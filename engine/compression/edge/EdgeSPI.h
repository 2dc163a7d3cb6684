#pragma once
// Declares EdgeSPI: the "EDGE" back end, attribute algorithm "deflate_edge".
#include <cstdint>

#include "engine/compression/KSCompressorSPI.h"

namespace KSCM::Edge {

class EdgeCompressionStream;
class EdgeDecompressionStream;
class EdgeSeekableDecompressionStream;

// The "EDGE" back end, attribute algorithm "deflate_edge":
//   algorithm=deflate_edge;level=<0..9>[;createSeekTable=<b>;blocksize=<n>;alignsize=<n>]
// It makes the edge streams: raw deflate in aligned blocks with an "EgdT"
// table. Every stream needs the table, so the one-shot decompressor, which
// has no attribute chunk to give, cannot decode.
class EdgeSPI : public KSStreamCompressorSPI<KS_DCX_ALGORITHM_EDGE, EdgeCompressionStream, EdgeDecompressionStream,
                                             EdgeSeekableDecompressionStream> {
public:
  bool ParseAttribute(const char* text, KSProfileChunk* out) override;
};

EdgeSPI* GetEdgeSPI();

// A "EDGE" profile chunk: block size 65536 when 0 is given, alignment the
// low 16 bits of the value, 16 when those are 0.
void MakeProfileChunk(KSProfileChunk* out, uint8_t level, uint32_t alignment, uint8_t seekTable, uint32_t blockSize);

} // namespace KSCM::Edge

extern template class KSCM::KSStreamCompressorSPI<KSCM::KS_DCX_ALGORITHM_EDGE, KSCM::Edge::EdgeCompressionStream,
                                                  KSCM::Edge::EdgeDecompressionStream,
                                                  KSCM::Edge::EdgeSeekableDecompressionStream>;
