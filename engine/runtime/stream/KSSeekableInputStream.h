#pragma once
// Declares KSSeekableInputStream: an input stream that can be repositioned.
#include "engine/runtime/stream/KSInputStream.h"

namespace KSIO {

class KSSeekableInputStream : public KSInputStream {
public:
  // Origin KS_SEEK_BEGIN, KS_SEEK_CURRENT or KS_SEEK_END; any other origin
  // answers false and changes nothing.
  virtual bool Seek(int64_t offset, int32_t origin) = 0;
  virtual uint64_t Tell() = 0;
  virtual bool IsEOF() = 0;
};

} // namespace KSIO
