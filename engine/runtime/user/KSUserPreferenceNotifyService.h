#pragma once
// The notify service of the user preferences: listeners of sign-in changes
// and of user and global notifications, and the one pending sign-in or
// sign-out request. Listeners are called under the service's lock on the
// thread that completes a request; they must not add or remove listeners of
// the same service while being notified.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/user/KSRegistry.h"
#include "engine/runtime/container/KSVector.h"

namespace KSUP {

class KSUserPreferenceNotifyService {
public:
  explicit KSUserPreferenceNotifyService(KSKR::KSAllocator* allocator);
  virtual ~KSUserPreferenceNotifyService() = default;
  KSUserPreferenceNotifyService(const KSUserPreferenceNotifyService&) = delete;
  KSUserPreferenceNotifyService& operator=(const KSUserPreferenceNotifyService&) = delete;

  // False for null; the same listener may be added twice.
  bool AddListener(KSUserPreferenceNotifyListener* listener);
  // Removes the first entry equal to it.
  bool RemoveListener(KSUserPreferenceNotifyListener* listener);
  void NotifySigninStatusChanged(KSUserId user, int32_t status);
  void NotifyUser(KSUserId user);
  void NotifyGlobal(int32_t first, int32_t second);
  void SetGlobalValue(int32_t value);
  int32_t GetGlobalValue() const { return globalValue_; }

protected:
  KSUT::KSVector<KSUserPreferenceNotifyListener*> listeners_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  int32_t globalValue_ = 0;
};

class KSUserPreferenceNotifyServiceImpl final : public KSUserPreferenceNotifyService {
public:
  explicit KSUserPreferenceNotifyServiceImpl(KSKR::KSAllocator* allocator) : KSUserPreferenceNotifyService(allocator) {}

  // A request changes the slot table at once and is announced to the
  // listeners when completed; a new request replaces a pending one.
  bool RequestSignin(KSUserId user);
  bool RequestSignout(KSUserId user);
  bool CompleteSignin();
  bool CompleteSignout();
  bool IsBlocked() const { return blocked_ != 0; }
  // Requests and completions are refused while blocked.
  void SetBlocked(bool blocked) { blocked_ = blocked ? 1 : 0; }

private:
  bool Complete(int32_t operation);

  KSUserId pendingUser_;
  int32_t pendingOperation_ = -1;
  uint8_t blocked_ = 0;
  uint8_t notify_ = 0;
};

} // namespace KSUP
