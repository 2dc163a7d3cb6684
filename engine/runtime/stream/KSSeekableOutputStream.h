#pragma once
// Declares KSSeekableOutputStream: an output stream that can be repositioned and padded to an alignment.
#include "engine/runtime/stream/KSOutputStream.h"

namespace KSIO {

class KSSeekableOutputStream : public KSOutputStream {
public:
  virtual bool Seek(int64_t offset, int32_t origin) = 0;
  virtual uint64_t Tell() = 0;
  virtual void SetTruncateOnClose(bool truncate) = 0;
  // Writes fill bytes up to the next multiple of the alignment (a power of
  // two) and answers how many it wrote; 0 when already aligned or when the
  // alignment is 0 or not a power of two. Stops early when the stream reports
  // a failure.
  virtual uint64_t PadToAlignment(uint64_t alignment, uint8_t fill);
};

} // namespace KSIO
