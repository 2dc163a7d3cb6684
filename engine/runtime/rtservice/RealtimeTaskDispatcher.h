#pragma once
// One dispatcher thread of the real-time service and the tasks it runs. Its
// task list belongs to its thread alone; other threads hand it tasks through
// the pending list under its lock. A pass runs every task that is due, then
// hands on tasks when the pass took longer than the dispatcher's period. No
// dispatcher makes more than 60 passes a second; between passes it sleeps
// until its next task is due (a second at most, so that its load is still
// measured), and new tasks, changed settings or a stop wake it at once.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/rtservice/KSRealtimeServiceManager.h"

namespace KSSYD {

class RealtimeClock;
class RealtimeTask;
class KSRealtimeServiceManagerImpl;

class RealtimeTaskDispatcher : public KSKR::KSRunnable {
public:
  static constexpr int32_t kStopMessageId = 4096;
  static constexpr const char* kThreadName = "Core.System.RTService";

  // The one of 0x01, 0x02, 0x04, 0x08, 0x10, 0x20 that is `workgroup`, as a
  // counter index 0 to 5; -1 for anything else.
  static int32_t WorkgroupIndex(int32_t workgroup);
  // Bytes of stack for an identifier 0 to 3; 0 for anything else.
  static uint64_t StackSizeOf(int32_t stackSizeId);

  // Frequency, stack size identifier and dedication come from the settings
  // of the service that caused the dispatcher. A workgroup that is not one
  // of the six bits stops the program. Both lists live on the allocator,
  // which must hold containers.
  RealtimeTaskDispatcher(KSKR::KSAllocator* allocator, const KSSY::KSRealtimeServiceSettings& settings,
                         int32_t workgroup, RealtimeClock* clock, KSRealtimeServiceManagerImpl* manager);
  // Stops and joins the thread if one runs.
  ~RealtimeTaskDispatcher() override;
  RealtimeTaskDispatcher(const RealtimeTaskDispatcher&) = delete;
  RealtimeTaskDispatcher& operator=(const RealtimeTaskDispatcher&) = delete;

  // Room for `slots` tasks in both lists, so that neither a hand-over nor a
  // pass allocates; false when the allocator cannot give it.
  bool Reserve(size_t slots);
  // Makes the task this dispatcher's and starts the thread if needed; false,
  // with nothing changed, when no thread can be had.
  bool AssignTask(RealtimeTask* task);
  bool StartThread();
  void Run(KSKR::KSThreadContext& context) override;
  // Posts the stop message; the flag makes the stop certain even when no
  // message can be allocated.
  void RequestStop();
  void JoinThread();
  // Cuts the current (or next) sleep between passes short.
  void Wake();

  float GetLoad() const { return load_.load(std::memory_order_relaxed); }
  float GetFrequency() const { return frequency_.load(std::memory_order_relaxed); }
  int32_t GetWorkgroup() const { return workgroup_; }
  int32_t GetStackSizeId() const { return stackSizeId_; }
  bool IsDedicated() const { return dedicated_; }
  bool HasThread() const { return thread_.load(std::memory_order_acquire) != nullptr; }
  // The engine thread's name; null before the thread starts.
  const char* GetThreadName() const;

private:
  // One pass; answers when the next one is due.
  int64_t RunPass(int64_t frequencyTicks);
  // Answers when the next task is due.
  int64_t RunTasks(int64_t frequencyTicks);
  void HandOnOverload(int64_t work);
  // True when it took on a task.
  bool TakePending();
  void SetFrequency(float frequency, int64_t frequencyTicks);

  KSUT::KSVector<RealtimeTask*> tasks_;
  KSUT::KSVector<RealtimeTask*> pending_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainSingleSignal> wake_;
  // Written by the dispatcher's thread, read by the manager while it looks
  // for a dispatcher.
  std::atomic<float> frequency_;
  std::atomic<float> load_{0.0f};
  std::atomic<KSKR::KSThread*> thread_{nullptr};
  int32_t stackSizeId_;
  int32_t workgroup_;
  bool dedicated_;
  std::atomic<bool> stopRequested_{false};
  RealtimeClock* clock_;
  KSRealtimeServiceManagerImpl* manager_;
  // Pass state, touched by the dispatcher's thread only.
  double period_ = 0;
  int64_t windowStart_ = 0;
  int64_t busy_ = 0;
};

} // namespace KSSYD
