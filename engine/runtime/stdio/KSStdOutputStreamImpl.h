#pragma once
#include <ostream>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/stdio/KSStdOutputStream.h"
#include "engine/runtime/stdio/StdOStreamAdapter.h"

namespace KSSY {

// The standard output or standard error object over one standard stream:
// the narrow and the wide adapter share it, and the lock serialises callers.
class KSStdOutputStreamImpl : public KSStdOutputStream {
public:
  explicit KSStdOutputStreamImpl(std::ostream& stream);
  ~KSStdOutputStreamImpl() override;

  KSIO::KSOutputStream* Acquire(int32_t timeoutMicroseconds, bool wide) override;
  void Release() override;

private:
  KSSYD::StdOStreamAdapter<char> narrow_;
  KSSYD::StdOStreamAdapter<char16_t> wide_;
  KSKR::KSPlainMutex lock_;
};

} // namespace KSSY
