#pragma once
// Declares KSCompressFileAsyncReadTask: one read run on a worker thread.
#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"

namespace KSIO {

// One read run on a worker thread. The reader is a callable (buffer, size)
// giving a count or -1, so the worker reads exactly as a synchronous read
// would. Done is published with release order: once a waiter sees it, the
// result and the buffer are complete.
class KSCompressFileAsyncReadTask : public KSKR::KSRunnable {
public:
  using ReadFunction = std::function<int32_t(void* buffer, uint64_t size)>;

  KSCompressFileAsyncReadTask() { mutex_.Initialize(); }

  void Set(ReadFunction read, void* buffer, uint64_t size) {
    KSKR::KSScopedLock hold(mutex_);
    read_ = std::move(read);
    buffer_ = buffer;
    size_ = size;
    result_ = 0;
    done_.store(0, std::memory_order_release);
  }

  void Run(KSKR::KSThreadContext&) override {
    KSKR::KSScopedLock hold(mutex_);
    if (done_.load(std::memory_order_acquire) != 1) {
      result_ = read_ ? read_(buffer_, size_) : -1;
      done_.store(1, std::memory_order_release);
    }
  }

  bool IsDone() const { return done_.load(std::memory_order_acquire) == 1; }
  // The read's count once done, else 0.
  int32_t GetResult() const { return IsDone() ? result_ : 0; }
  // 0 once done, else the size asked.
  uint64_t GetRemainingSize() const { return IsDone() ? 0 : size_; }

private:
  KSKR::KSPlainLightMutex mutex_;
  ReadFunction read_;
  void* buffer_ = nullptr;
  uint64_t size_ = 0;
  std::atomic<int32_t> done_{0};
  int32_t result_ = 0;
};

} // namespace KSIO
