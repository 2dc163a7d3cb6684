// Implements RealtimeTask: one slot of the real-time manager's task table.
#include "engine/runtime/rtservice/RealtimeTask.h"

#include <cmath>
#include <cstdint>

#include "engine/runtime/KSPanic.h"
#include "engine/runtime/rtservice/RealtimeClock.h"

namespace KSSYD {

namespace {

constexpr const char* kSource = "..\\..\\Source\\RealtimeService\\RealtimeTask";

} // namespace

RealtimeTask::RealtimeTask(KSKR::KSAllocator* allocator) : name_(allocator) { name_.SetCharacterCode(CS_UTF16); }

KSSY::KSRealtimeService* RealtimeTask::GetService() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return service_;
}

void RealtimeTask::SetService(KSSY::KSRealtimeService* service) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  service_ = service;
}

RealtimeTaskDispatcher* RealtimeTask::GetDispatcher() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return dispatcher_;
}

void RealtimeTask::SetDispatcher(RealtimeTaskDispatcher* dispatcher) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  dispatcher_ = dispatcher;
}

KSSY::KSRealtimeServiceSettings RealtimeTask::GetSettings() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return settings_;
}

void RealtimeTask::SetSettings(const KSSY::KSRealtimeServiceSettings& settings) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  settings_ = settings;
}

int64_t RealtimeTask::GetLastRun() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return lastRun_;
}

int64_t RealtimeTask::GetLastDuration() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return lastDuration_;
}

void RealtimeTask::SetName(const char16_t* name) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  if (named_) KS_PANIC(kSource, __LINE__, "Task cannot be renamed.");
  if (name) name_.assign(name);
  named_ = true;
}

bool RealtimeTask::HasName(const char16_t* name) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return named_ && name && name_ == name;
}

bool RealtimeTask::RunIfDue(RealtimeTaskDispatcher* owner, RealtimeClock* clock, int64_t* nextDue) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  *nextDue = INT64_MAX;
  if (!service_ || dispatcher_ != owner) return false;
  const int64_t now = clock->GetCounter();
  const float period = static_cast<float>(clock->GetFrequency()) / settings_.frequency;
  if (static_cast<float>(now - dueBase_) >= period) {
    const int64_t elapsed = now - lastRun_;
    const int32_t result = service_->Update(elapsed);
    lastRun_ = now;
    lastDuration_ = clock->GetCounter() - now;
    // The next period starts when this run was due, unless that is a whole
    // period back (or the period is no number of ticks at all).
    const double scheduled = static_cast<double>(dueBase_) + static_cast<double>(period);
    const bool onSchedule =
        scheduled <= static_cast<double>(now) && scheduled >= static_cast<double>(now) - static_cast<double>(period);
    dueBase_ = onSchedule ? static_cast<int64_t>(scheduled) : now;
    if (result == KSSY::KSRealtimeService::kFinished) {
      service_ = nullptr;
      dispatcher_ = nullptr;
      return false;
    }
  }
  // A frequency of 0 (or no number) never comes due; a negative one always is.
  const double due = static_cast<double>(dueBase_) + static_cast<double>(period);
  if (due <= static_cast<double>(now))
    *nextDue = now;
  else if (due < 9.0e18)
    *nextDue = static_cast<int64_t>(std::ceil(due));
  return true;
}

} // namespace KSSYD
