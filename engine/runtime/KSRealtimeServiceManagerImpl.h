#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/kernel/KSPlainSync.h"
#include "engine/runtime/KSBasicString.h"
#include "engine/runtime/KSRealtimeServiceManager.h"
#include "engine/runtime/KSVector.h"

namespace KSSY {
class KSPropertyTable;
} // namespace KSSY

namespace KSSYD {

class RealtimeTaskDispatcher;

// One slot of the manager's task table. The lock guards every field; a slot
// is added the first time its name is seen and never removed.
struct RealtimeTask {
  KSSY::KSRealtimeService* service = nullptr; // null while the slot is free
  RealtimeTaskDispatcher* dispatcher = nullptr;
  int64_t lastRun = 0;
  int64_t lastDuration = 0;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock;
  KSTX::KSWString name;
  KSSY::KSRealtimeServiceSettings settings;
};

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
  // stops the program. The allocator must hold containers.
  KSRealtimeServiceManagerImpl(KSKR::KSAllocator* allocator, const KSSY::KSPropertyTable* properties);
  ~KSRealtimeServiceManagerImpl() override;

  KSKR::KSAllocator* GetAllocator() const override { return allocator_; }

  uint8_t GetMaxThreadCount() const { return maxThreadCount_; }
  size_t GetTaskCapacity() const { return taskCapacity_; }
  size_t GetTaskCount() const { return taskCount_; }
  size_t GetDispatcherCount() const { return dispatchers_.size(); }
  uint8_t GetAllowedWorkgroups() const { return allowedWorkgroups_; }

  // The manager dispatcher threads move tasks through; null when none lives.
  static KSRealtimeServiceManagerImpl* GetStaticInstance();

private:
  KSKR::KSAllocator* allocator_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSUT::KSVector<RealtimeTaskDispatcher*> dispatchers_;
  // Storage for taskCapacity_ slots, of which the first taskCount_ are built.
  RealtimeTask* tasks_ = nullptr;
  size_t taskCapacity_ = 0;
  size_t taskCount_ = 0;
  uint8_t maxThreadCount_;
  uint8_t allowedWorkgroups_ = kAllWorkgroups;
};

} // namespace KSSYD
