#pragma once
// The single owner of the game's local users: each user's identity and
// registry, the ordered list of active users, and the notify service through
// which sign-in changes reach the registries and other listeners. Users are
// created, removed and made active from one thread. The instance is created on
// first use and destroyed when the runtime shuts down; using it afterwards
// stops the program.
#include <cstdint>
#include <map>

#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/user/KSRegistry.h"
#include "engine/runtime/user/KSUserPreferenceNotifyService.h"
#include "engine/runtime/container/KSVector.h"

namespace KSUP {

class KSUserPreferenceService {
public:
  static KSUserPreferenceService* GetInstance();
  // Takes effect for an instance created later; registries use the value
  // current at their creation.
  static void SetAllocator(KSKR::KSAllocator* allocator);
  static KSKR::KSAllocator* GetAllocator();
  static void DestroyInstance();

  // Services other than the instance are for tests.
  explicit KSUserPreferenceService(KSKR::KSAllocator* allocator);
  virtual ~KSUserPreferenceService();
  KSUserPreferenceService(const KSUserPreferenceService&) = delete;
  KSUserPreferenceService& operator=(const KSUserPreferenceService&) = delete;

  KSUserId& CreateUser(KSUserId& user);
  void RemoveUser(KSUserId user);
  void RemoveAllUsers();
  uint32_t GetUserCount() const { return static_cast<uint32_t>(users_.size()); }
  KSUserId& GetUser(KSUserId& user, uint32_t index) const;
  KSRegistry* GetRegistry(KSUserId user) const;

  bool AddActiveUser(KSUserId user);
  bool SetActiveUser(KSUserId user);
  bool RemoveActiveUser(KSUserId user);
  void ClearActiveUsers() { active_.clear(); }
  bool IsActiveUser(KSUserId user) const;
  int32_t GetActiveUserCount() const { return static_cast<int32_t>(active_.size()); }
  KSUserId& GetActiveUser(KSUserId& user, int32_t index) const;

  KSUserPreferenceNotifyService* GetNotifyService() const { return notify_; }
  bool RequestSignin(KSUserId user) { return notify_->RequestSignin(user); }
  bool RequestSignout(KSUserId user) { return notify_->RequestSignout(user); }
  bool CompleteSignin() { return notify_->CompleteSignin(); }
  bool CompleteSignout() { return notify_->CompleteSignout(); }
  bool IsSigninBlocked() const { return notify_->IsBlocked(); }

  // Destroys every registry and the notify service.
  void Shutdown();

private:
  using UserTable = std::map<KSUserId, KSRegistry*, std::less<KSUserId>,
                             KSKR::KSStdAllocator<std::pair<const KSUserId, KSRegistry*>>>;

  void Clear();
  static void DestroyRegistry(KSRegistry* registry);

  KSKR::KSAllocator* allocator_;
  UserTable users_;
  KSUT::KSVector<KSUserId> active_;
  KSUserPreferenceNotifyServiceImpl* notify_ = nullptr;
};

} // namespace KSUP
