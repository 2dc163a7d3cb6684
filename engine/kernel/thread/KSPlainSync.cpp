// Implements KSPlainSync: the concrete sync objects.
#include "engine/kernel/thread/KSPlainSync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Thread.h"

namespace KSKR {

using platform::os::WaitResult;

uint32_t KSTimeoutToMilliseconds(int32_t timeoutMicroseconds) {
  if (timeoutMicroseconds == KS_INFINITE) return platform::os::kInfinite;
  int32_t ms = timeoutMicroseconds / 1000;
  return ms < 0 ? 0u : static_cast<uint32_t>(ms);
}

namespace {
int32_t WaitCode(WaitResult r) {
  return r == WaitResult::Signaled ? KS_SYNC_OK : r == WaitResult::Timeout ? KS_SYNC_TIMEOUT : KS_SYNC_ERROR;
}
int32_t TryCode(WaitResult r) {
  return r == WaitResult::Signaled ? KS_SYNC_OK : r == WaitResult::Timeout ? KS_SYNC_BUSY : KS_SYNC_ERROR;
}
} // namespace

// Light mutex ---------------------------------------------------------------

int32_t KSPlainLightMutex::Initialize() {
  created_ = true;
  return 0;
}

int32_t KSPlainLightMutex::Finalize() {
  created_ = false;
  return 0;
}

void KSPlainLightMutex::Misuse(int32_t timeoutMicroseconds) {
  if (timeoutMicroseconds != KS_INFINITE) KS_PANIC("win32/KSLightMutex", __LINE__, "Illegal timeout value");
  KS_PANIC("win32/KSLightMutex", __LINE__, "Sync object not created");
}

int32_t KSPlainLightMutex::TryLock() {
  if (!created_) KS_PANIC("win32/KSLightMutex", __LINE__, "Sync object not created");
  return mutex_.TryLock() ? 0 : KS_SYNC_BUSY;
}

// Mutex ---------------------------------------------------------------------

int32_t KSPlainMutex::Initialize() {
  if (!mutex_) mutex_ = new (std::nothrow) platform::os::RecursiveMutex;
  return mutex_ ? 0 : KS_SYNC_CREATE_FAILED;
}

int32_t KSPlainMutex::Finalize() {
  delete mutex_;
  mutex_ = nullptr;
  return 0;
}

int32_t KSPlainMutex::Lock(int32_t timeoutMicroseconds) {
  if (!mutex_) KS_PANIC("win32/KSMutex", __LINE__, "Sync object not created");
  return WaitCode(mutex_->LockFor(KSTimeoutToMilliseconds(timeoutMicroseconds)));
}

int32_t KSPlainMutex::TryLock() {
  if (!mutex_) KS_PANIC("win32/KSMutex", __LINE__, "Sync object not created");
  return TryCode(mutex_->LockFor(0));
}

int32_t KSPlainMutex::Unlock() {
  if (!mutex_) KS_PANIC("win32/KSMutex", __LINE__, "Sync object not created");
  return mutex_->Unlock() == WaitResult::Signaled ? 0 : KS_SYNC_ERROR;
}

// Condition signal ----------------------------------------------------------

int32_t KSPlainConditionSignal::Initialize(bool initiallySignaled) {
  if (!event_) event_ = new (std::nothrow) platform::os::Event(true, initiallySignaled);
  return event_ ? 0 : KS_SYNC_CREATE_FAILED;
}

int32_t KSPlainConditionSignal::Finalize() {
  delete event_;
  event_ = nullptr;
  return 0;
}

int32_t KSPlainConditionSignal::Lock(int32_t timeoutMicroseconds) {
  if (!event_) KS_PANIC("win32/KSConditionSignal", __LINE__, "Sync object not created");
  if (timeoutMicroseconds == 0) KS_PANIC("win32/KSConditionSignal", __LINE__, "Illigual timeout value");
  return WaitCode(event_->Wait(KSTimeoutToMilliseconds(timeoutMicroseconds)));
}

int32_t KSPlainConditionSignal::TryLock() {
  if (!event_) KS_PANIC("win32/KSConditionSignal", __LINE__, "Sync object not created");
  return TryCode(event_->Wait(0));
}

int32_t KSPlainConditionSignal::Unlock() {
  if (!event_) KS_PANIC("win32/KSConditionSignal", __LINE__, "Sync object not created");
  return 0;
}

int32_t KSPlainConditionSignal::Set(bool signaled) {
  if (!event_) KS_PANIC("win32/KSConditionSignal", __LINE__, "Sync object not created");
  if (signaled)
    event_->Set();
  else
    event_->Reset();
  return 0;
}

// Single signal -------------------------------------------------------------

int32_t KSPlainSingleSignal::Initialize() {
  if (!event_) event_ = new (std::nothrow) platform::os::Event(false, initiallySignaled_);
  return event_ ? 0 : KS_SYNC_CREATE_FAILED;
}

int32_t KSPlainSingleSignal::Finalize() {
  delete event_;
  event_ = nullptr;
  return 0;
}

int32_t KSPlainSingleSignal::Lock(int32_t timeoutMicroseconds) {
  if (!event_) KS_PANIC("win32/KSSingleSignal", __LINE__, "Sync object not created");
  if (timeoutMicroseconds == 0) KS_PANIC("win32/KSSingleSignal", __LINE__, "Illigual timeout value");
  return WaitCode(event_->Wait(KSTimeoutToMilliseconds(timeoutMicroseconds)));
}

int32_t KSPlainSingleSignal::TryLock() {
  if (!event_) KS_PANIC("win32/KSSingleSignal", __LINE__, "Sync object not created");
  return TryCode(event_->Wait(0));
}

int32_t KSPlainSingleSignal::Unlock() {
  if (!event_) KS_PANIC("win32/KSSingleSignal", __LINE__, "Sync object not created");
  return 0;
}

int32_t KSPlainSingleSignal::Signal() {
  if (!event_) KS_PANIC("win32/KSSingleSignal", __LINE__, "Sync object not created");
  event_->Set();
  return 0;
}

// Semaphore -----------------------------------------------------------------

KSPlainSemaphore::KSPlainSemaphore(int32_t initialCount, int32_t maximumCount)
    : initialCount_(initialCount), maximumCount_(maximumCount) {
  if (initialCount < 0 || maximumCount <= 0 || initialCount > maximumCount)
    KS_PANIC("win32/KSSemaphore", __LINE__, "invalid parameter");
}

int32_t KSPlainSemaphore::Initialize() {
  if (!semaphore_) semaphore_ = new (std::nothrow) platform::os::Semaphore(initialCount_, maximumCount_);
  return semaphore_ ? 0 : KS_SYNC_CREATE_FAILED;
}

int32_t KSPlainSemaphore::Finalize() {
  delete semaphore_;
  semaphore_ = nullptr;
  return 0;
}

int32_t KSPlainSemaphore::Lock(int32_t timeoutMicroseconds) {
  if (!semaphore_) KS_PANIC("win32/KSSemaphore", __LINE__, "Sync object not created");
  if (timeoutMicroseconds == 0) KS_PANIC("win32/KSSemaphore", __LINE__, "Illigual timeout value");
  return WaitCode(semaphore_->Wait(KSTimeoutToMilliseconds(timeoutMicroseconds)));
}

int32_t KSPlainSemaphore::TryLock() {
  if (!semaphore_) KS_PANIC("win32/KSSemaphore", __LINE__, "Sync object not created");
  return TryCode(semaphore_->Wait(0));
}

int32_t KSPlainSemaphore::Unlock() { return Release(1); }

int32_t KSPlainSemaphore::Release(int32_t count) {
  if (!semaphore_) KS_PANIC("win32/KSSemaphore", __LINE__, "Sync object not created");
  return semaphore_->Release(count) ? 0 : KS_SYNC_ERROR;
}

// Read-write lock -----------------------------------------------------------

namespace {
constexpr int kReaderSlots = 16;
struct alignas(64) ReaderSlot {
  std::atomic<int32_t> count{0};
};

// Where one side of the lock waits for the other to let go. The generation
// changes on every notification, so a waiter that checked before a release
// and sleeps after it still wakes.
struct Waitable {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t generation = 0;
  std::atomic<int32_t> waiters{0};

  void Notify() {
    if (waiters.load(std::memory_order_seq_cst) == 0) return;
    std::lock_guard lock(mutex);
    ++generation;
    cv.notify_all();
  }

  template <class Attempt> bool WaitFor(Attempt attempt, uint32_t milliseconds) {
    if (attempt()) return true;
    if (milliseconds == 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    waiters.fetch_add(1, std::memory_order_seq_cst);
    bool ok = false;
    std::unique_lock lock(mutex);
    for (;;) {
      uint64_t seen = generation;
      lock.unlock();
      if (attempt()) {
        ok = true;
        break;
      }
      lock.lock();
      auto changed = [&] { return generation != seen; };
      if (milliseconds == platform::os::kInfinite) {
        cv.wait(lock, changed);
      } else if (!cv.wait_until(lock, deadline, changed)) {
        lock.unlock();
        ok = attempt();
        break;
      }
    }
    waiters.fetch_sub(1, std::memory_order_seq_cst);
    return ok;
  }
};
} // namespace

// A reader announces itself in its slot and then checks the writer flag; a
// writer raises the flag and then checks every slot. Both orders are
// sequentially consistent, so at least one of them sees the other and backs off.
struct KSPlainReadWriteLock::State {
  ReaderSlot slots[kReaderSlots];
  alignas(64) std::atomic<bool> writer{false};
  platform::os::RecursiveMutex writerMutex;
  Waitable readerWait; // readers waiting for the writer to leave
  Waitable writerWait; // the writer waiting for readers to leave

  ReaderSlot& MySlot() { return slots[platform::os::CurrentThreadId() % kReaderSlots]; }

  bool TryEnterRead() {
    ReaderSlot& slot = MySlot();
    slot.count.fetch_add(1, std::memory_order_seq_cst);
    if (!writer.load(std::memory_order_seq_cst)) return true;
    LeaveRead(slot);
    return false;
  }

  void LeaveRead(ReaderSlot& slot) {
    slot.count.fetch_sub(1, std::memory_order_seq_cst);
    writerWait.Notify();
  }

  // Summed rather than tested slot by slot: a read lock may be released by
  // another thread than the one that took it.
  bool ReadersInside() const {
    int32_t sum = 0;
    for (const ReaderSlot& s : slots)
      sum += s.count.load(std::memory_order_seq_cst);
    return sum != 0;
  }

  bool TryEnterWrite() {
    writer.store(true, std::memory_order_seq_cst);
    if (!ReadersInside()) return true;
    ExitWrite();
    return false;
  }

  void ExitWrite() {
    writer.store(false, std::memory_order_seq_cst);
    readerWait.Notify();
  }
};

int32_t KSPlainReadWriteLock::Initialize() {
  if (!state_) state_ = new (std::nothrow) State;
  if (!state_) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Sync object creation fault");
  return 0;
}

int32_t KSPlainReadWriteLock::Finalize() {
  delete state_;
  state_ = nullptr;
  return 0;
}

int32_t KSPlainReadWriteLock::AcquireWrite(uint32_t milliseconds, int32_t failure) {
  if (state_->writerMutex.LockFor(milliseconds) != WaitResult::Signaled) return failure;
  if (!state_->writerWait.WaitFor([this] { return state_->TryEnterWrite(); }, milliseconds)) {
    state_->writerMutex.Unlock();
    return failure;
  }
  return 0;
}

int32_t KSPlainReadWriteLock::LockWrite(int32_t timeoutMicroseconds) {
  if (!state_) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Sync object isn't created");
  if (timeoutMicroseconds == 0) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Illigual timeout value");
  return AcquireWrite(KSTimeoutToMilliseconds(timeoutMicroseconds), KS_SYNC_TIMEOUT);
}

int32_t KSPlainReadWriteLock::TryLockWrite() {
  if (!state_) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Sync object isn't created");
  return AcquireWrite(0, KS_SYNC_BUSY);
}

int32_t KSPlainReadWriteLock::UnlockWrite() {
  if (!state_) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Sync object isn't created");
  state_->ExitWrite();
  state_->writerMutex.Unlock();
  return 0;
}

int32_t KSPlainReadWriteLock::AcquireRead(uint32_t milliseconds, int32_t failure) {
  return state_->readerWait.WaitFor([this] { return state_->TryEnterRead(); }, milliseconds) ? 0 : failure;
}

int32_t KSPlainReadWriteLock::LockRead(int32_t timeoutMicroseconds) {
  if (!state_) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Sync object isn't created");
  if (timeoutMicroseconds == 0) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Illigual timeout value");
  return AcquireRead(KSTimeoutToMilliseconds(timeoutMicroseconds), KS_SYNC_TIMEOUT);
}

int32_t KSPlainReadWriteLock::TryLockRead() {
  if (!state_) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Sync object isn't created");
  return AcquireRead(0, KS_SYNC_BUSY);
}

int32_t KSPlainReadWriteLock::UnlockRead() {
  if (!state_) KS_PANIC("win32/KSReadWriteLock", __LINE__, "Sync object isn't created");
  state_->LeaveRead(state_->MySlot());
  return 0;
}

// Locked counter ------------------------------------------------------------

#define KS_COUNTER_OP(body)                                                                                            \
  mutex_.Lock(KS_INFINITE);                                                                                            \
  body;                                                                                                                \
  mutex_.Unlock()

int32_t KSLockedCounter::Get() {
  mutex_.Lock(KS_INFINITE);
  int32_t v = value_;
  mutex_.Unlock();
  return v;
}
void KSLockedCounter::Set(int32_t value) { KS_COUNTER_OP(value_ = value); }
void KSLockedCounter::Add(int32_t value) { KS_COUNTER_OP(value_ += value); }
void KSLockedCounter::Subtract(int32_t value) { KS_COUNTER_OP(value_ -= value); }
void KSLockedCounter::And(int32_t value) { KS_COUNTER_OP(value_ &= value); }
void KSLockedCounter::Or(int32_t value) { KS_COUNTER_OP(value_ |= value); }
void KSLockedCounter::Increment() { KS_COUNTER_OP(++value_); }
void KSLockedCounter::Decrement() { KS_COUNTER_OP(--value_); }
void KSLockedCounter::DecrementIfNonZero() { KS_COUNTER_OP(if (value_ != 0)-- value_); }
#undef KS_COUNTER_OP

} // namespace KSKR

// Adaptive mutex --------------------------------------------------------------

namespace KSKRD {

int32_t PlainAdaptiveMutexImpl::Lock(int32_t) {
  for (int32_t i = 0; i < spinCount_; ++i) {
    if (mutex_.TryLock()) return 0;
    __builtin_ia32_pause();
  }
  mutex_.Lock();
  return 0;
}

int32_t PlainAdaptiveMutexImpl::TryLock() { return mutex_.TryLock() ? 0 : KSKR::KS_SYNC_BUSY; }

int32_t PlainAdaptiveMutexImpl::Unlock() {
  return mutex_.Unlock() == platform::os::WaitResult::Signaled ? 0 : KSKR::KS_SYNC_ERROR;
}

} // namespace KSKRD

KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>* KSGetSingletonCreationMutex() {
  // Never destroyed: singletons may be created or used by exit-time code.
  static auto* mutex = new KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>;
  return mutex;
}
