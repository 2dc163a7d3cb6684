#pragma once
// The concrete sync objects. Each is not created from construction until
// Initialize succeeds; using one that is not created is a programming error
// and stops the program.
#include <cstdint>

#include "engine/kernel/thread/KSSyncObject.h"
#include "platform/os/thread/Sync.h"

namespace KSKR {

// Re-entrant for its owner; only an unlimited wait is legal.
class KSPlainLightMutex : public KSSyncObject {
public:
  KSPlainLightMutex() = default;
  ~KSPlainLightMutex() override { Finalize(); }
  int32_t Initialize();
  int32_t Finalize();
  bool IsCreated() override { return created_; }
  int32_t Lock(int32_t timeoutMicroseconds) override {
    if (timeoutMicroseconds != KS_INFINITE || !created_) Misuse(timeoutMicroseconds);
    mutex_.Lock();
    return 0;
  }
  int32_t TryLock() override;
  int32_t Unlock() override {
    if (!created_) Misuse(KS_INFINITE);
    return mutex_.Unlock() == platform::os::WaitResult::Signaled ? 0 : KS_SYNC_ERROR;
  }

private:
  [[noreturn]] static void Misuse(int32_t timeoutMicroseconds);
  platform::os::RecursiveMutex mutex_;
  bool created_ = false;
};

// Re-entrant for its owner; a release by another thread fails with -4.
class KSPlainMutex : public KSSyncObject {
public:
  KSPlainMutex() = default;
  ~KSPlainMutex() override { Finalize(); }
  int32_t Initialize();
  int32_t Finalize();
  bool IsCreated() override { return mutex_ != nullptr; }
  int32_t Lock(int32_t timeoutMicroseconds) override;
  int32_t TryLock() override;
  int32_t Unlock() override;

private:
  platform::os::RecursiveMutex* mutex_ = nullptr;
};

// Manual-reset event: every waiter passes until it is reset.
class KSPlainConditionSignal : public KSSyncObject {
public:
  KSPlainConditionSignal() = default;
  ~KSPlainConditionSignal() override { Finalize(); }
  int32_t Initialize(bool initiallySignaled);
  int32_t Finalize();
  bool IsCreated() override { return event_ != nullptr; }
  int32_t Lock(int32_t timeoutMicroseconds) override;
  int32_t TryLock() override;
  int32_t Unlock() override;
  int32_t Set(bool signaled);

private:
  platform::os::Event* event_ = nullptr;
};

// Auto-reset event: each Signal lets one waiter through.
class KSPlainSingleSignal : public KSSyncObject {
public:
  explicit KSPlainSingleSignal(bool initiallySignaled = false) : initiallySignaled_(initiallySignaled) {}
  ~KSPlainSingleSignal() override { Finalize(); }
  int32_t Initialize();
  int32_t Finalize();
  bool IsCreated() override { return event_ != nullptr; }
  int32_t Lock(int32_t timeoutMicroseconds) override;
  int32_t TryLock() override;
  int32_t Unlock() override;
  int32_t Signal();
  int32_t Wait(int32_t timeoutMicroseconds) { return Lock(timeoutMicroseconds); }

private:
  platform::os::Event* event_ = nullptr;
  bool initiallySignaled_;
};

class KSPlainSemaphore : public KSSyncObject {
public:
  KSPlainSemaphore(int32_t initialCount, int32_t maximumCount);
  ~KSPlainSemaphore() override { Finalize(); }
  int32_t Initialize();
  int32_t Finalize();
  bool IsCreated() override { return semaphore_ != nullptr; }
  int32_t Lock(int32_t timeoutMicroseconds) override;
  int32_t TryLock() override;
  int32_t Unlock() override;
  int32_t Release(int32_t count);

private:
  platform::os::Semaphore* semaphore_ = nullptr;
  int32_t initialCount_;
  int32_t maximumCount_;
};

// Shared readers, exclusive writers. Readers already inside keep admitting
// new readers while a writer waits; a writer gets in once no reader is left.
// Reader counts are spread over cache lines so lookups from many threads do
// not fight over one counter.
class KSPlainReadWriteLock : public KSSyncObject {
public:
  KSPlainReadWriteLock() = default;
  ~KSPlainReadWriteLock() override { Finalize(); }
  int32_t Initialize();
  int32_t Finalize();
  bool IsCreated() override { return state_ != nullptr; }
  int32_t Lock(int32_t timeoutMicroseconds) override { return LockWrite(timeoutMicroseconds); }
  int32_t TryLock() override { return TryLockWrite(); }
  int32_t Unlock() override { return UnlockWrite(); }
  int32_t LockWrite(int32_t timeoutMicroseconds);
  int32_t TryLockWrite();
  int32_t UnlockWrite();
  int32_t LockRead(int32_t timeoutMicroseconds);
  int32_t TryLockRead();
  int32_t UnlockRead();

  struct State;

private:
  int32_t AcquireWrite(uint32_t milliseconds, int32_t failure);
  int32_t AcquireRead(uint32_t milliseconds, int32_t failure);
  State* state_ = nullptr;
};

} // namespace KSKR

namespace KSKRD {
class PlainAdaptiveMutexImpl : public KSKR::KSSyncObject {
public:
  explicit PlainAdaptiveMutexImpl(int32_t spinCount) : spinCount_(spinCount < 0 ? 4000 : spinCount) {}
  bool IsCreated() override { return true; }
  int32_t Lock(int32_t) override;
  int32_t TryLock() override;
  int32_t Unlock() override;
  int32_t GetSpinCount() const { return spinCount_; }

private:
  platform::os::RecursiveMutex mutex_;
  int32_t spinCount_;
};
} // namespace KSKRD

namespace KSKR {

// Spins before it blocks; the timeout of Lock is ignored.
template <int32_t SpinCount> class KSPlainAdaptiveMutex : public KSKRD::PlainAdaptiveMutexImpl {
public:
  KSPlainAdaptiveMutex() : KSKRD::PlainAdaptiveMutexImpl(SpinCount) {}
};

class KSLockedCounter : public KSUT::KSNonCopyable {
public:
  explicit KSLockedCounter(int32_t value = 0) : value_(value) { mutex_.Initialize(); }
  ~KSLockedCounter() override { mutex_.Finalize(); }
  int32_t Get();
  void Set(int32_t value);
  void Add(int32_t value);
  void Subtract(int32_t value);
  void And(int32_t value);
  void Or(int32_t value);
  void Increment();
  void Decrement();
  void DecrementIfNonZero();

private:
  KSPlainMutex mutex_;
  int32_t value_;
};

// Single-thread and multi-thread variants of classes pick their lock here.
struct KSSingleThreadingPolicy {
  using SyncObject = KSDummySyncObject;
};
struct KSMultiThreadingPolicy {
  using SyncObject = KSPlainLightMutex;
};

} // namespace KSKR

namespace KSUT {

// Creates the sync object together with its owner and finalises it with it.
template <class T> class KSLifecycleAdapter : public T {
public:
  KSLifecycleAdapter() { InitializeObject(); }
  ~KSLifecycleAdapter() override { T::Finalize(); }

private:
  void InitializeObject() {
    if constexpr (requires(T & t) { t.Initialize(false); })
      T::Initialize(false);
    else
      T::Initialize();
  }
};

} // namespace KSUT

// Guards the first-use creation of every engine singleton.
KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>* KSGetSingletonCreationMutex();
