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

} // namespace KSKR

namespace KSKRD {

// How a guard takes its lock and gives it back: the whole lock, or the
// readers' side of a read-write lock.
struct ExclusiveAccess {
  template <class Sync> static int32_t Take(Sync& lock, int32_t timeoutMicroseconds) {
    return lock.Lock(timeoutMicroseconds);
  }
  template <class Sync> static void Give(Sync& lock) { lock.Unlock(); }
};
struct SharedAccess {
  template <class Sync> static int32_t Take(Sync& lock, int32_t timeoutMicroseconds) {
    return lock.LockRead(timeoutMicroseconds);
  }
  template <class Sync> static void Give(Sync& lock) { lock.UnlockRead(); }
};
// The named type's own Lock and Unlock, without the virtual dispatch, for
// hot paths whose lock type is exact.
struct DirectAccess {
  template <class Sync> static int32_t Take(Sync& lock, int32_t timeoutMicroseconds) {
    return lock.Sync::Lock(timeoutMicroseconds);
  }
  template <class Sync> static void Give(Sync& lock) { lock.Sync::Unlock(); }
};

// Holds a lock until the end of its scope, so an early return or a panic
// thrown inside leaves it released. A wait without limit counts as held
// whatever the lock answers; a timed wait holds only on success. A null lock
// guards nothing, for objects that may run without one.
template <class Sync, class Access> class ScopedHold {
public:
  ScopedHold(Sync* lock, int32_t timeoutMicroseconds) : lock_(lock), held_(Take(lock, timeoutMicroseconds)) {}
  explicit ScopedHold(Sync& lock) : ScopedHold(&lock, KSKR::KS_INFINITE) {}
  ~ScopedHold() { Unlock(); }
  ScopedHold(const ScopedHold&) = delete;
  ScopedHold& operator=(const ScopedHold&) = delete;

  bool IsLocked() const { return held_; }
  // Gives the lock back before the scope ends; the guard then holds nothing.
  void Unlock() {
    if (!held_) return;
    held_ = false;
    Access::Give(*lock_);
  }

private:
  static bool Take(Sync* lock, int32_t timeoutMicroseconds) {
    if (!lock) return false;
    const int32_t result = Access::Take(*lock, timeoutMicroseconds);
    return timeoutMicroseconds == KSKR::KS_INFINITE || result == KSKR::KS_SYNC_OK;
  }

  Sync* lock_;
  bool held_;
};

} // namespace KSKRD

namespace KSKR {

// The engine's one scoped lock, for every kernel lock kind: through the
// common interface, or on the concrete type the caller names (deduced from
// the argument), which keeps a heap's per-operation locking free of virtual
// calls. On a read-write lock it holds the writers' side.
template <class Sync = KSSyncObject> class KSScopedLock : public KSKRD::ScopedHold<Sync, KSKRD::ExclusiveAccess> {
public:
  KSScopedLock(Sync* lock, int32_t timeoutMicroseconds)
      : KSKRD::ScopedHold<Sync, KSKRD::ExclusiveAccess>(lock, timeoutMicroseconds) {}
  // Waits as long as it takes.
  explicit KSScopedLock(Sync& lock) : KSKRD::ScopedHold<Sync, KSKRD::ExclusiveAccess>(&lock, KS_INFINITE) {}
};

// The scoped lock of a hot path that names its lock's exact type.
template <class Sync> using KSDirectScopedLock = KSKRD::ScopedHold<Sync, KSKRD::DirectAccess>;

// The readers' side of a read-write lock, held for one scope.
template <class Sync> class KSScopedReadLock : public KSKRD::ScopedHold<Sync, KSKRD::SharedAccess> {
public:
  KSScopedReadLock(Sync* lock, int32_t timeoutMicroseconds)
      : KSKRD::ScopedHold<Sync, KSKRD::SharedAccess>(lock, timeoutMicroseconds) {}
  explicit KSScopedReadLock(Sync& lock) : KSKRD::ScopedHold<Sync, KSKRD::SharedAccess>(&lock, KS_INFINITE) {}
};

} // namespace KSKR
