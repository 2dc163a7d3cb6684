#pragma once
// The common interface of every lock, event and counter shared between
// threads. Timeouts are in microseconds (-1 waits without limit; other values
// are truncated to whole milliseconds, so below 1000 a wait is a poll).
#include <cstdint>

#include "engine/kernel/KSNonCopyable.h"

namespace KSKR {

constexpr int32_t KS_SYNC_OK = 0;
constexpr int32_t KS_SYNC_CREATE_FAILED = -1;
constexpr int32_t KS_SYNC_BUSY = -2;
constexpr int32_t KS_SYNC_TIMEOUT = -3;
constexpr int32_t KS_SYNC_ERROR = -4;

constexpr int32_t KS_INFINITE = -1;

class KSSyncObject : public KSUT::KSNonCopyable {
public:
  ~KSSyncObject() override = default;
  virtual bool IsCreated() = 0;
  virtual int32_t Lock(int32_t timeoutMicroseconds) = 0;
  virtual int32_t TryLock() = 0;
  virtual int32_t Unlock() = 0;
};

class KSDummySyncObject final : public KSSyncObject {
public:
  int32_t Initialize() { return 0; }
  int32_t Finalize() { return 0; }
  bool IsCreated() override { return true; }
  int32_t Lock(int32_t) override { return 0; }
  int32_t TryLock() override { return 0; }
  int32_t Unlock() override { return 0; }
};

// Converts an engine timeout to the platform's milliseconds.
uint32_t KSTimeoutToMilliseconds(int32_t timeoutMicroseconds);

class KSScopedLock : public KSUT::KSNonCopyable {
public:
  KSScopedLock(KSSyncObject* object, int32_t timeoutMicroseconds);
  // Waits as long as it takes.
  explicit KSScopedLock(KSSyncObject& object) : KSScopedLock(&object, KS_INFINITE) {}
  ~KSScopedLock() override;
  bool IsLocked() const { return locked_; }

private:
  KSSyncObject* object_;
  bool locked_;
};

} // namespace KSKR
