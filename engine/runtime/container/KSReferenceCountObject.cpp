// Implements KSReferenceCountObject: the intrusive reference-counted base of shared engine objects.
#include "engine/runtime/container/KSReferenceCountObject.h"

#include "engine/kernel/thread/KSAtomic.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSUT {

void KSReferenceCountObject::Destroy() { KSDeleteObject(this); }

int32_t KSReferenceCountObject::Ref() { return KSAtomicIncrement(&refCount_) + 1; }

int32_t KSReferenceCountObject::Unref() {
  const int32_t previous = KSAtomicDecrement(&refCount_);
  if (previous <= 0) {
    // Put the count back so that a caught panic leaves the object as it was.
    KSAtomicIncrement(&refCount_);
    KS_PANIC(nullptr, __LINE__, "KSReferenceCountObject: Invalid Unref() call. m_nRefCount is 0 or less");
  }
  if (previous == 1) Destroy();
  return previous - 1;
}

int32_t KSReferenceCountObject::GetRefCount() const { return KSAtomicRead(&refCount_); }

} // namespace KSUT
