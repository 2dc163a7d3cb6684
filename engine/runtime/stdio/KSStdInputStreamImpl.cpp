// Implements KSStdInputStreamImpl: the standard input object over one standard stream.
#include "engine/runtime/stdio/KSStdInputStreamImpl.h"

namespace KSSY {

KSStdInputStreamImpl::KSStdInputStreamImpl(std::istream& stream) : narrow_(&stream), wide_(&stream) {
  lock_.Initialize();
}

KSStdInputStreamImpl::~KSStdInputStreamImpl() { lock_.Finalize(); }

KSIO::KSInputStream* KSStdInputStreamImpl::Acquire(int32_t timeoutMicroseconds, bool wide) {
  const int32_t result = timeoutMicroseconds == 0 ? lock_.TryLock() : lock_.Lock(timeoutMicroseconds);
  if (result < 0) return nullptr;
  if (wide) return &wide_;
  return &narrow_;
}

void KSStdInputStreamImpl::Release() { lock_.Unlock(); }

} // namespace KSSY
