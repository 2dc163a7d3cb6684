#pragma once
// Where a seek lands in a window of `size` bytes (an archive entry, a
// sub-range): the origin's base plus the offset, clamped to 0..size so that a
// reader never leaves its bytes, without overflowing on extreme offsets.
#include <algorithm>
#include <cstdint>

#include "engine/runtime/stream/KSStreamStatus.h"

namespace KSIO {

// False for an unknown origin, leaving `target` unchanged.
inline bool KSClampedSeekTarget(int64_t position, int64_t size, int64_t offset, int32_t origin, int64_t* target) {
  int64_t base;
  switch (origin) {
  case KS_SEEK_BEGIN:
    base = 0;
    break;
  case KS_SEEK_CURRENT:
    base = position;
    break;
  case KS_SEEK_END:
    base = size;
    break;
  default:
    return false;
  }
  int64_t sum;
  if (__builtin_add_overflow(base, offset, &sum)) sum = offset < 0 ? 0 : size;
  *target = std::clamp<int64_t>(sum, 0, size);
  return true;
}

} // namespace KSIO
