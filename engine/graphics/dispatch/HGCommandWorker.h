#pragma once
// The command workers: the two "HG_Worker" threads to which the render
// thread hands deferred parts of a draw plan. Submitting an item makes and
// begins its draw context on the submitting thread, so device contexts are
// acquired (and later executed) in plan order; the worker then records the
// item, ends the context and destroys it. With the setting
// "YEPO.HGSystem.MTRenderingEnabled" off, or without a thread, the same
// work runs inline and nothing is pending.
//
// Contract: Submit and WaitIdle run on the render thread; Run on the
// worker's own thread. The pending count and the pair's barrier are the
// only state the two share besides the queue, changed atomically. Each
// worker records into its own draw contexts; draw contexts are never shared.
#include <atomic>
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/KSRuntime.h"

namespace KSHG {

class HGCommandBuffer;
class HGDrawContext;
class HGSystem;

// A deferred part of a plan: which draw-context factory makes its context
// (0 for the default one) and how it records itself into that context.
class HGDrawItem {
public:
  virtual ~HGDrawItem() = default;
  virtual uint32_t GetDrawContextFactory() const = 0;
  virtual void Record(HGDrawContext& context) = 0;
  void ExecuteDeferred(HGDrawContext& context) { Record(context); }
};

// Items handed to the workers of a pair and not yet finished, with the
// sleep that waits for all of them: the render thread sleeps once per frame
// for the pair instead of once per worker, and without the spinning and
// yielding of a general-purpose atomic wait before it.
//
// Contract: Add and Wait on the render thread, Done on a worker; Initialize
// before the first Add.
class HGCommandWorkerBarrier {
public:
  bool Initialize() { return idle_.Initialize() == 0; }
  void Add() { outstanding_.fetch_add(1, std::memory_order_acq_rel); }
  void Done() {
    if (outstanding_.fetch_sub(1, std::memory_order_acq_rel) == 1) idle_.Signal();
  }
  // A signal left over from a frame that was not waited for only costs one
  // more look at the count.
  void Wait() {
    while (outstanding_.load(std::memory_order_acquire) != 0)
      idle_.Lock(KSKR::KS_INFINITE);
  }

private:
  std::atomic<uint32_t> outstanding_{0};
  KSKR::KSPlainSingleSignal idle_;
};

class HGCommandWorker : public KSKR::KSRunnable {
public:
  // With a thread, reads the multi-threaded setting (default on); without
  // one, records inline and reads nothing.
  HGCommandWorker(HGSystem* system, HGCommandBuffer* commandBuffers, KSKR::KSThread* thread);
  // The loop: records each posted item, replies; ends after a quit message.
  void Run(KSKR::KSThreadContext& context) override;
  ~HGCommandWorker() override = default;
  // Records one item into its begun context, ends and destroys the context.
  virtual void Execute(HGDrawItem* item, HGDrawContext* context);
  // Render thread. An item whose context cannot be made is skipped (the
  // first such skip is traced).
  virtual void Submit(HGDrawItem* item);
  void Dispatch(HGDrawItem* item) { Submit(item); }

  // Returns once every posted item is finished, sleeping meanwhile.
  void WaitIdle();
  // Render thread: ends the loop and waits for it to reply.
  void Quit();

  uint32_t GetPending() const { return pending_.load(std::memory_order_acquire); }
  bool IsMultiThreaded() const { return multiThreaded_; }
  KSKR::KSThread* GetThread() const { return thread_; }
  HGCommandBuffer* GetCommandBuffers() const { return commandBuffers_; }
  uint32_t GetSkippedCount() const { return skipped_; }
  // Any thread: the items this worker has recorded so far.
  uint64_t GetRecordedCount() const { return recorded_.load(std::memory_order_acquire); }
  // Counts this worker's items in the pair's barrier too (null: none).
  void JoinBarrier(HGCommandWorkerBarrier* barrier) { barrier_ = barrier; }

private:
  HGSystem* system_;
  HGCommandBuffer* commandBuffers_;
  KSKR::KSThread* thread_;
  std::atomic<uint32_t> pending_{0};
  std::atomic<uint64_t> recorded_{0};
  HGCommandWorkerBarrier* barrier_ = nullptr;
  bool multiThreaded_ = false;
  uint32_t skipped_ = 0;
};

// The two workers of a graphics system and their threads, started together
// by the render thread when it begins and stopped together when it finishes.
class HGCommandWorkers {
public:
  static constexpr int32_t kWorkerCount = 2;
  static constexpr uint64_t kStackSize = 16u << 10;
  static constexpr int32_t kPriority = 4;

  HGCommandWorkers() = default;
  ~HGCommandWorkers() { Stop(); }
  HGCommandWorkers(const HGCommandWorkers&) = delete;
  HGCommandWorkers& operator=(const HGCommandWorkers&) = delete;

  // Starts two "HG_Worker" threads, each running a worker; false (and
  // nothing left running) when memory runs out.
  bool Start(HGSystem* system, HGCommandBuffer* commandBuffers);
  // Quits and joins both threads and destroys the workers; nothing when not
  // started.
  void Stop();
  // Hands the item to the workers in turn.
  void Submit(HGDrawItem* item);
  // Returns once both workers have finished every item handed to them.
  void WaitIdle() { barrier_.Wait(); }

  HGCommandWorker* GetWorker(int32_t index) const { return workers_[index]; }
  int32_t GetNextWorker() const { return next_; }
  // The items worker 0 or 1 has recorded since the pair was made, kept
  // through Stop so that a run can be reported after its threads are joined.
  // Not while the pair is being started or stopped.
  uint64_t GetRecordedCount(int32_t index) const {
    return stoppedRecorded_[index] + (workers_[index] ? workers_[index]->GetRecordedCount() : 0);
  }

private:
  KSKR::KSThread* threads_[kWorkerCount] = {};
  HGCommandWorker* workers_[kWorkerCount] = {};
  int32_t next_ = 0;
  uint64_t stoppedRecorded_[kWorkerCount] = {};
  HGCommandWorkerBarrier barrier_;
};

// Told to stop by the exit listener below; the watchdog thread owns it.
class HGWatchdogStopSignal {
public:
  virtual ~HGWatchdogStopSignal() = default;
  virtual void Stop() = 0;
};

// At process exit, stops the registered watchdog thread and waits for it.
// Nothing here starts one: both fields stay empty until a dispatcher that
// runs a watchdog registers it.
class HGCommandDispatcherWatchdogFinishEvent : public KSSY::KSExitEventListener {
public:
  void OnExit() override;
  ~HGCommandDispatcherWatchdogFinishEvent() override = default;

  // Both set or both cleared, under the lock.
  void Register(const KSKR::KSWin32ThreadHandle& thread, HGWatchdogStopSignal* stop);
  void Clear() { Register(KSKR::KSWin32ThreadHandle(), nullptr); }

  // The process-wide instance; never destroyed.
  static HGCommandDispatcherWatchdogFinishEvent& Get();

private:
  KSKR::KSWin32ThreadHandle thread_;
  HGWatchdogStopSignal* stop_ = nullptr;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
};

} // namespace KSHG
