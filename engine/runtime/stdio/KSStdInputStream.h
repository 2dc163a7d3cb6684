#pragma once
#include <cstdint>

#include "engine/runtime/stream/KSInputStream.h"

namespace KSSY {

// The input twin of KSSY::KSStdOutputStream; wide reads decode UTF-8.
class KSStdInputStream {
public:
  KSStdInputStream() = default;
  KSStdInputStream(const KSStdInputStream&) = delete;
  KSStdInputStream& operator=(const KSStdInputStream&) = delete;

  virtual KSIO::KSInputStream* Acquire(int32_t timeoutMicroseconds, bool wide) = 0;
  virtual void Release() = 0;
  virtual ~KSStdInputStream() = default;

  KSIO::KSInputStream* Lock(int32_t timeoutMicroseconds, bool wide) { return Acquire(timeoutMicroseconds, wide); }
  void Unlock() { Release(); }
};

} // namespace KSSY
