// Implements DefaultInterpreterFactory: the factory the resource manager registers first.
#include "engine/resource/dcx/DefaultInterpreterFactory.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/dcx/DCXFileInterpreter.h"
#include "engine/resource/request/KSResourceRequest.h"

namespace KSRS {

KSResourceInterpreter* DefaultInterpreterFactory::CreateInterpreter(uint8_t typeByte) {
  if (typeByte == KS_RESOURCE_TYPE_NONE || (typeByte & KS_RESOURCE_TYPE_DCX) == 0) return nullptr;
  return KSNewObject<KSRSD::DCXFileInterpreter>(allocator_ ? allocator_ : KSGetRuntimeHeapAllocator());
}

} // namespace KSRS
