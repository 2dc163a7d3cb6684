// Implements KSFileDevice: a source of files the file system can mount under a name.
#include "engine/io/file/KSFileDevice.h"

#include "engine/kernel/thread/KSAtomic.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSIO {

KSFileDevice::~KSFileDevice() {
  // A call still inside under the lock finishes before the device goes.
  KSKR::KSScopedLock drain(lock_);
}

void KSFileDevice::AddRef() {
  if (counted_) KSAtomicIncrement(&referenceCount_);
}

void KSFileDevice::Release() {
  if (!counted_) return;
  if (KSAtomicDecrement(&referenceCount_) <= 1) KSDeleteObject(this);
}

int32_t KSFileDevice::GetReferenceCount() const { return KSAtomicRead(&referenceCount_); }

} // namespace KSIO
