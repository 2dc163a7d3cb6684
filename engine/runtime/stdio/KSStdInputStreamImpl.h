#pragma once
#include <istream>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/stdio/KSStdInputStream.h"
#include "engine/runtime/stdio/StdIStreamAdapter.h"

namespace KSSY {

// The standard input object over one standard stream.
class KSStdInputStreamImpl : public KSStdInputStream {
public:
  explicit KSStdInputStreamImpl(std::istream& stream);
  ~KSStdInputStreamImpl() override;

  KSIO::KSInputStream* Acquire(int32_t timeoutMicroseconds, bool wide) override;
  void Release() override;

private:
  KSSYD::StdIStreamAdapter<char> narrow_;
  KSSYD::StdIStreamAdapter<char16_t> wide_;
  KSKR::KSPlainMutex lock_;
};

} // namespace KSSY
