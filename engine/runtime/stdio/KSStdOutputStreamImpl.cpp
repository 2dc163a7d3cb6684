// Implements KSStdOutputStreamImpl: the standard output or standard error object over one standard stream.
#include "engine/runtime/stdio/KSStdOutputStreamImpl.h"

namespace KSSY {

KSStdOutputStreamImpl::KSStdOutputStreamImpl(std::ostream& stream) : narrow_(&stream), wide_(&stream) {
  lock_.Initialize();
}

KSStdOutputStreamImpl::~KSStdOutputStreamImpl() { lock_.Finalize(); }

KSIO::KSOutputStream* KSStdOutputStreamImpl::Acquire(int32_t timeoutMicroseconds, bool wide) {
  const int32_t result = timeoutMicroseconds == 0 ? lock_.TryLock() : lock_.Lock(timeoutMicroseconds);
  if (result < 0) return nullptr;
  if (wide) return &wide_;
  return &narrow_;
}

void KSStdOutputStreamImpl::Release() { lock_.Unlock(); }

} // namespace KSSY
