#include "engine/runtime/KSMethodResolver.h"

#include "engine/kernel/KSHeapManager.h"
#include "engine/runtime/KSPanic.h"

namespace KSRF {

KSMethodResolver::KSMethodResolver(KSRuntimeClass* owner, const char* name, const char16_t* wideName)
    : owner_(owner), name_(name), wideName_(wideName), invokers_(KSGetSystemHeapAllocator()) {}

void KSMethodResolver::AppendInvoker(void* invoker) {
  if (!invoker) KS_PANIC("KSMethodResolver", 101, "Given MethodInvoker is NULL. Logical error.");
  if (invokers_.capacity() == 0) invokers_.reserve(4);
  invokers_.push_back(invoker);
}

} // namespace KSRF
