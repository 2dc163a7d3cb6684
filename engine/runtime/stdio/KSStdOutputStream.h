#pragma once
// The process's standard output, standard error and standard input as engine
// streams. Each object owns a narrow and a wide adapter and a lock: a caller
// acquires the adapter it wants (which takes the lock), writes or reads its
// whole message and releases, so messages from several threads never mix.
// Wide text leaves the process as UTF-8; narrow bytes pass unchanged.
#include <cstdint>

#include "engine/runtime/stream/KSOutputStream.h"

namespace KSSY {

class KSStdOutputStream {
public:
  KSStdOutputStream() = default;
  KSStdOutputStream(const KSStdOutputStream&) = delete;
  KSStdOutputStream& operator=(const KSStdOutputStream&) = delete;

  // Takes the lock (once for a timeout of 0, waiting up to the timeout in
  // microseconds otherwise, -1 without limit) and answers the wide or the
  // narrow adapter; null when the lock was not obtained. The lock is
  // re-entrant for its holder. Every non-null answer is released once.
  virtual KSIO::KSOutputStream* Acquire(int32_t timeoutMicroseconds, bool wide) = 0;
  virtual void Release() = 0;
  virtual ~KSStdOutputStream() = default;

  KSIO::KSOutputStream* Lock(int32_t timeoutMicroseconds, bool wide) { return Acquire(timeoutMicroseconds, wide); }
  void Unlock() { Release(); }
};

} // namespace KSSY
