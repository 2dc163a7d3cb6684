// Implements FloatMode, declared in FloatMode.h.
#include "platform/os/thread/FloatMode.h"

#include <xmmintrin.h>

namespace platform::os {

namespace {
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
} // namespace

void EnableFlushDenormals() { _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero); }

bool FlushDenormalsEnabled() {
  unsigned csr = _mm_getcsr();
  return (csr & (kFlushToZero | kDenormalsAreZero)) == (kFlushToZero | kDenormalsAreZero);
}

} // namespace platform::os
