// This file implements the per-thread graphics state.
#include "engine/graphics/device/KSGraphicsThreadLocalSystem.h"

#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/runtime/KSPanic.h"

namespace KSGR {

namespace {
struct ThreadBlock {
  bool initialized = false;
  int32_t mode = 0;
};
thread_local ThreadBlock t_block;
constexpr const char* kSource = "KSGraphicsThreadLocalSystemImpl_Win32Dx";
} // namespace

bool KSGraphicsThreadLocalSystem::Initialize(const KSGraphicsThreadMode& mode, KSKR::KSAllocator* allocator) {
  if (t_block.initialized) KS_PANIC(kSource, 49, "KSGraphicsThreadLocalSystem is already initialized.");
  if (!allocator && !KSGetGraphicsObjectAllocator(KSGetGraphicsAllocatorContext())) return false;
  switch (mode.mode) {
  case 0:
  case 1:
    t_block.initialized = true;
    t_block.mode = mode.mode;
    return true;
  case 2:
  case 3:
    return false;
  default:
    KS_PANIC(kSource, 83, "");
    return false;
  }
}

void KSGraphicsThreadLocalSystem::Finalize() { t_block = ThreadBlock{}; }

bool KSGraphicsThreadLocalSystem::IsInitialized() { return t_block.initialized; }

int32_t KSGraphicsThreadLocalSystem::GetMode() { return t_block.mode; }

} // namespace KSGR
