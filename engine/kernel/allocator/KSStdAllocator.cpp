// Implements KSStdAllocator: the allocator adapter of engine containers and strings.
#include "engine/kernel/allocator/KSStdAllocator.h"

#include "engine/runtime/KSPanic.h"

namespace KSKR::detail {

int32_t& TransactionFlag() {
  thread_local int32_t flag = 0;
  return flag;
}

void ContainerAllocationFailed() {
  if (TransactionFlag()) throw TransactionAbort{};
  KS_PANIC(nullptr, 287, "Transaction failed. See above message for detail.");
}

void CheckContainerAllocator(KSAllocator* allocator) {
  if (!allocator || !(allocator->GetCapabilities(0) & KS_ALLOCATOR_CAPABILITY_CONTAINER))
    KS_PANIC(nullptr, 67, "Tried to create container with incompatible heap.");
}

} // namespace KSKR::detail
