#pragma once
// Declares DefaultInterpreterFactory: the factory the resource manager registers first.
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/resource/dcx/KSInterpreterFactory.h"

namespace KSRS {

// The factory the resource manager registers first: a DCX interpreter for
// type bytes with KS_RESOURCE_TYPE_DCX (never for 255), nothing otherwise.
class DefaultInterpreterFactory : public KSInterpreterFactory {
public:
  // Interpreters are made on the allocator; null means the runtime heap.
  explicit DefaultInterpreterFactory(KSKR::KSAllocator* allocator = nullptr) : allocator_(allocator) {}
  void SetAllocator(KSKR::KSAllocator* allocator) { allocator_ = allocator; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  // Null also when the allocator refuses the block.
  KSResourceInterpreter* CreateInterpreter(uint8_t typeByte) override;

private:
  KSKR::KSAllocator* allocator_;
};

} // namespace KSRS
