#pragma once
// The per-thread graphics state: whether the calling thread set up graphics
// and in which mode. Each thread has its own block, so no lock is taken.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSGR {

struct KSGraphicsThreadMode {
  int32_t mode = 0;
};

class KSGraphicsThreadLocalSystem {
public:
  // Modes 0 and 1 are set up (true); 2 and 3 are not offered here (false);
  // another mode, or a second call on a thread already set up, stops the
  // program. False too when neither an allocator is passed nor a graphics
  // object allocator registered.
  static bool Initialize(const KSGraphicsThreadMode& mode, KSKR::KSAllocator* allocator);
  static void Finalize();
  static bool IsInitialized();
  static int32_t GetMode();
};

} // namespace KSGR
