// Implements KSUserPreferenceNotifyService: the notify service of the user preferences.
#include "engine/runtime/user/KSUserPreferenceNotifyService.h"

#include <algorithm>

#include "engine/runtime/user/KSUserSlotTable.h"

namespace KSUP {

KSUserPreferenceNotifyService::KSUserPreferenceNotifyService(KSKR::KSAllocator* allocator) : listeners_(allocator) {}

bool KSUserPreferenceNotifyService::AddListener(KSUserPreferenceNotifyListener* listener) {
  if (!listener) return false;
  KSKR::KSScopedLock scope(lock_);
  listeners_.push_back(listener);
  return true;
}

bool KSUserPreferenceNotifyService::RemoveListener(KSUserPreferenceNotifyListener* listener) {
  KSKR::KSScopedLock scope(lock_);
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found == listeners_.end()) return false;
  listeners_.erase(found);
  return true;
}

void KSUserPreferenceNotifyService::NotifySigninStatusChanged(KSUserId user, int32_t status) {
  KSKR::KSScopedLock scope(lock_);
  for (KSUserPreferenceNotifyListener* listener : listeners_)
    listener->OnSigninStatusChanged(user, status);
}

void KSUserPreferenceNotifyService::NotifyUser(KSUserId user) {
  KSKR::KSScopedLock scope(lock_);
  for (KSUserPreferenceNotifyListener* listener : listeners_)
    listener->OnUserNotification(user);
}

void KSUserPreferenceNotifyService::NotifyGlobal(int32_t first, int32_t second) {
  KSKR::KSScopedLock scope(lock_);
  for (KSUserPreferenceNotifyListener* listener : listeners_)
    listener->OnGlobalNotification(first, second);
}

void KSUserPreferenceNotifyService::SetGlobalValue(int32_t value) {
  KSKR::KSScopedLock scope(lock_);
  globalValue_ = value;
}

bool KSUserPreferenceNotifyServiceImpl::RequestSignin(KSUserId user) {
  KSUserSlotTable* slots = KSUserSlotTable::GetInstance();
  if (!user.IsValid() || blocked_ || slots->IsSignedIn(user) || !slots->MarkSignedIn(user)) return false;
  pendingUser_ = user;
  pendingOperation_ = 1;
  notify_ = 1;
  return true;
}

bool KSUserPreferenceNotifyServiceImpl::RequestSignout(KSUserId user) {
  KSUserSlotTable* slots = KSUserSlotTable::GetInstance();
  if (!user.IsValid() || blocked_ || !slots->IsSignedIn(user) || !slots->MarkSignedOut(user)) return false;
  pendingUser_ = user;
  pendingOperation_ = 0;
  notify_ = 1;
  return true;
}

bool KSUserPreferenceNotifyServiceImpl::Complete(int32_t operation) {
  if (pendingOperation_ != operation || blocked_) return false;
  const KSUserId user = pendingUser_;
  const bool notify = notify_ != 0;
  pendingUser_ = KSUserId();
  pendingOperation_ = -1;
  notify_ = 0;
  if (notify) NotifySigninStatusChanged(user, operation);
  return true;
}

bool KSUserPreferenceNotifyServiceImpl::CompleteSignin() { return Complete(1); }

bool KSUserPreferenceNotifyServiceImpl::CompleteSignout() { return Complete(0); }

} // namespace KSUP
