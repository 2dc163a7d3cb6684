#pragma once
// One slot of the real-time manager's task table. A slot is added the first
// time its name is seen and never removed; it is free while it holds no
// service. Every field is read and written under the slot's own lock, the
// last in the service's lock order (manager, dispatcher, slot).
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/rtservice/KSRealtimeServiceManager.h"

namespace KSSYD {

class RealtimeClock;
class RealtimeTaskDispatcher;

class RealtimeTask {
public:
  // The name lives on the allocator.
  explicit RealtimeTask(KSKR::KSAllocator* allocator);
  RealtimeTask(const RealtimeTask&) = delete;
  RealtimeTask& operator=(const RealtimeTask&) = delete;

  KSSY::KSRealtimeService* GetService();
  void SetService(KSSY::KSRealtimeService* service);
  RealtimeTaskDispatcher* GetDispatcher();
  void SetDispatcher(RealtimeTaskDispatcher* dispatcher);
  KSSY::KSRealtimeServiceSettings GetSettings();
  void SetSettings(const KSSY::KSRealtimeServiceSettings& settings);
  int64_t GetLastRun();
  int64_t GetLastDuration();
  // A slot is named once; naming it again stops the program.
  void SetName(const char16_t* name);
  bool HasName(const char16_t* name);

  // For the dispatcher that owns the slot: calls the service's Update, with
  // the ticks since its previous run, once a period (1 / frequency) has
  // passed since the run was last due. Runs stay on that schedule, so a
  // service runs at its frequency on average however late each pass comes;
  // a service that fell a whole period behind starts a new schedule rather
  // than catching up. False when the slot is free or owned by another
  // dispatcher, or when the service has just finished (the slot is then free
  // and owned by none; its name and settings stay). nextDue receives the
  // counter value of the next run, INT64_MAX for never.
  bool RunIfDue(RealtimeTaskDispatcher* owner, RealtimeClock* clock, int64_t* nextDue);

private:
  KSSY::KSRealtimeService* service_ = nullptr;
  RealtimeTaskDispatcher* dispatcher_ = nullptr;
  int64_t lastRun_ = 0;
  int64_t lastDuration_ = 0;
  // When the latest run was due: the start of the next period.
  int64_t dueBase_ = 0;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSTX::KSWString name_;
  bool named_ = false;
  KSSY::KSRealtimeServiceSettings settings_;
};

} // namespace KSSYD
