#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/rtservice/KSRealtimeServiceManager.h"
#include "engine/runtime/rtservice/RealtimeClock.h"
#include "engine/runtime/rtservice/RealtimeTask.h"
#include "engine/runtime/rtservice/RealtimeTaskDispatcher.h"

namespace KSSY {
class KSPropertyTable;
} // namespace KSSY

namespace KSSYD {

// The manager. Its settings are read once, at construction:
// "Core.System.RealtimeService.MaxThread" (default 4) bounds the dispatcher
// threads, "Core.System.RealtimeService.MaxService" (default 16) the task
// slots, whose storage is taken once so that slot addresses never move.
class KSRealtimeServiceManagerImpl : public KSSY::KSRealtimeServiceManager {
public:
  static constexpr int32_t kDefaultMaxThread = 4;
  static constexpr int32_t kDefaultMaxService = 16;
  // Settings files are outside input: a slot count beyond this is cut to it.
  static constexpr int32_t kServiceLimit = 4096;
  static constexpr uint8_t kAllWorkgroups = 0xFF;

  // Becomes the process's one manager; a second one while the first lives
  // stops the program. The allocator must hold containers. Dispatchers take
  // their time from the clock (the system clock when null).
  KSRealtimeServiceManagerImpl(KSKR::KSAllocator* allocator, const KSSY::KSPropertyTable* properties,
                               RealtimeClock* clock = nullptr);
  // Stops and joins every dispatcher thread; no task moves or starts a
  // thread once this has begun.
  ~KSRealtimeServiceManagerImpl() override;

  int32_t RegisterService(KSSY::KSRealtimeService* service, KSSY::KSRealtimeServiceSettings settings) override;
  int32_t RegisterService(KSSY::KSRealtimeService* service) override;
  KSSY::KSRealtimeServiceSettings GetServiceSettings(int32_t index) override;
  KSSY::KSRealtimeServiceSettings GetServiceSettings(const char16_t* name) override;
  bool SetServiceSettings(int32_t index, KSSY::KSRealtimeServiceSettings settings) override;
  bool SetServiceSettings(const char16_t* name, KSSY::KSRealtimeServiceSettings settings) override;
  KSKR::KSAllocator* GetAllocator() const override { return allocator_; }

  // Moves a task to the best dispatcher for it, creating one if the limits
  // allow; false when it stays where it is. Dispatcher threads call it.
  bool ReassignTask(RealtimeTask* task);

  uint8_t GetMaxThreadCount() const { return maxThreadCount_; }
  size_t GetTaskCapacity() const { return taskCapacity_; }
  size_t GetTaskCount();
  size_t GetDispatcherCount();
  // Null for an index past the list.
  RealtimeTaskDispatcher* GetDispatcher(size_t index);
  // The dispatcher that owns the slot; null for a free slot or a bad index.
  RealtimeTaskDispatcher* GetTaskDispatcher(int32_t index);
  uint8_t GetAllowedWorkgroups() const { return allowedWorkgroups_; }
  RealtimeClock* GetClock() const { return clock_; }

  // The manager dispatcher threads move tasks through; null when none lives.
  static KSRealtimeServiceManagerImpl* GetStaticInstance();

private:
  int32_t Register(KSSY::KSRealtimeService* service, const KSSY::KSRealtimeServiceSettings* settings);
  RealtimeTask* FindOrAddTask(const char16_t* name, bool mayAdd);
  RealtimeTask* TaskAt(int32_t index);
  void ApplySettings(RealtimeTask* task, const KSSY::KSRealtimeServiceSettings& settings);
  int32_t IndexOf(const RealtimeTask* task) const { return static_cast<int32_t>(task - tasks_); }
  int32_t SelectWorkgroup(uint8_t mask) const;
  RealtimeTaskDispatcher* FindDispatcher(const KSSY::KSRealtimeServiceSettings& settings);
  RealtimeTaskDispatcher* FindOrCreateDispatcher(RealtimeTask* task);
  RealtimeTaskDispatcher* CreateDispatcher(const KSSY::KSRealtimeServiceSettings& settings, int32_t workgroup);
  void DestroyDispatcher(RealtimeTaskDispatcher* dispatcher);

  KSKR::KSAllocator* allocator_;
  RealtimeClock* clock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSUT::KSVector<RealtimeTaskDispatcher*> dispatchers_;
  // Storage for taskCapacity_ slots, of which the first taskCount_ are built.
  RealtimeTask* tasks_ = nullptr;
  size_t taskCapacity_ = 0;
  size_t taskCount_ = 0;
  uint8_t maxThreadCount_;
  uint8_t allowedWorkgroups_ = kAllWorkgroups;
  // Six 5-bit counts of the dispatchers made per workgroup, 0x01 lowest.
  uint32_t workgroupCounters_ = 0;
  bool stopping_ = false;
};

} // namespace KSSYD
