#pragma once
// The worker that carries out a BND4 device's asynchronous entry reads: one
// thread serves every open file of the device, 32 KiB per step with a short
// pause between steps, so that it never monopolises the data file.
//
// A request holds its slot until its owner has seen it end (or gives it
// back), so a slot is never handed to a new request while an old handle may
// still ask about it, and every handle carries the serial of its request: a
// stale handle gets an error, never another request's progress.
#include <cstdint>

#include "engine/runtime/stream/KSInputStream.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"

namespace KSIO {

class KSBinder4DataReadTaskManager : public KSKR::KSRunnable {
public:
  static constexpr uint32_t kSlotCount = 16;
  static constexpr uint64_t kChunkSize = 32768;
  static constexpr int32_t kStepSleepMicroseconds = 1000;

  struct TaskSlot {
    KSInputStream* stream = nullptr;
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
    uint64_t chunkSize = kChunkSize;
    uint64_t done = 0;
    uint8_t state = 1; // 1 idle or finished, 0 in progress
    bool failed = false;
    bool held = false; // owned by a request whose owner has not let go
    uint64_t serial = 0;
    KSKR::KSPlainReadWriteLock lock;
  };

  struct Handle {
    TaskSlot* slot = nullptr;
    uint64_t serial = 0;
    bool IsValid() const { return slot != nullptr; }
  };

  KSBinder4DataReadTaskManager() = default;
  KSBinder4DataReadTaskManager(const KSBinder4DataReadTaskManager&) = delete;
  KSBinder4DataReadTaskManager& operator=(const KSBinder4DataReadTaskManager&) = delete;
  ~KSBinder4DataReadTaskManager() override;

  bool Initialize(KSKR::KSAllocator* allocator);
  // False when not running, when every slot is held, or for an empty or
  // oversized request.
  bool RequestRead(KSInputStream* stream, void* buffer, uint64_t size, Handle* handle);
  // The worker loop; returns after Stop.
  void Run(KSKR::KSThreadContext& context) override;
  void Stop();
  // False when the request failed or the handle no longer names a request.
  // A request seen finished gives its slot back, so ask again only through
  // a new request.
  bool GetProgress(Handle& handle, uint64_t* remaining, uint64_t* done);
  // Abandons the request: it is taken out of the queue, a step in flight is
  // waited for, and the slot becomes free. The handle becomes invalid.
  void Release(Handle& handle);

  bool IsRunning();
  uint32_t GetHeldCount();
  void SetStepSleep(int32_t microseconds) { stepSleep_ = microseconds; }

private:
  void Step();
  void RemoveFromQueue(TaskSlot* slot);

  KSKR::KSAllocator* allocator_ = nullptr;
  TaskSlot* current_ = nullptr;
  TaskSlot slots_[kSlotCount];
  TaskSlot* queue_[kSlotCount] = {};
  uint32_t queueCount_ = 0;
  bool running_ = false;
  int32_t stepSleep_ = kStepSleepMicroseconds;
  uint64_t nextSerial_ = 1;
  bool initialized_ = false;
  KSKR::KSPlainLightMutex mutex_;
  // Held by the worker while it reads for a slot, so that an owner giving
  // its slot back never pulls the stream away under a running read.
  KSKR::KSPlainLightMutex stepLock_;
  KSKR::KSPlainConditionSignal signal_;
};

} // namespace KSIO
