// Implements KSUserPreferenceService: the single owner of the game's local users.
#include "engine/runtime/user/KSUserPreferenceService.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/user/KSRegistryImpl.h"
#include "engine/runtime/KSRuntime.h"

namespace KSUP {

namespace {

std::atomic<KSKR::KSAllocator*> g_allocator{nullptr};
std::atomic<KSUserPreferenceService*> g_instance{nullptr};
bool g_destroyed = false;
alignas(KSUserPreferenceService) unsigned char g_storage[sizeof(KSUserPreferenceService)];

// Freed to the allocator it came from, which need not be a registered heap.
template <class T> void DestroyAndFree(T* object, KSKR::KSAllocator* owner) {
  if (!object) return;
  object->~T();
  KSFreeTo(object, 8, owner);
}

} // namespace

KSUserPreferenceService* KSUserPreferenceService::GetInstance() {
  KSKR::KSAllocator* expected = nullptr;
  g_allocator.compare_exchange_strong(expected, KSGetRuntimeHeapAllocator());
  if (KSUserPreferenceService* instance = g_instance.load(std::memory_order_acquire)) return instance;
  KSKR::KSScopedLock creation(*KSGetSingletonCreationMutex());
  KSUserPreferenceService* instance = g_instance.load(std::memory_order_relaxed);
  if (!instance) {
    if (g_destroyed) {
      creation.Unlock();
      KS_PANIC("Core/Util/SingletonLifetimePolicies", 65, "Dead Reference Detected.");
    }
    instance = new (g_storage) KSUserPreferenceService(g_allocator.load());
    g_instance.store(instance, std::memory_order_release);
    KSSY::KSRuntime::GetInstance()->AddExitFunction(&KSUserPreferenceService::DestroyInstance, 1);
  }
  return instance;
}

void KSUserPreferenceService::SetAllocator(KSKR::KSAllocator* allocator) { g_allocator.store(allocator); }

KSKR::KSAllocator* KSUserPreferenceService::GetAllocator() { return g_allocator.load(); }

void KSUserPreferenceService::DestroyInstance() {
  KSUserPreferenceService* instance = g_instance.exchange(nullptr);
  if (instance) instance->~KSUserPreferenceService();
  g_destroyed = true;
}

KSUserPreferenceService::KSUserPreferenceService(KSKR::KSAllocator* allocator)
    : allocator_(allocator), users_(KSKR::KSStdAllocator<std::pair<const KSUserId, KSRegistry*>>(allocator)),
      active_(allocator) {
  void* block = KSAllocateFrom(sizeof(KSUserPreferenceNotifyServiceImpl), 8, allocator_);
  if (!block) KS_PANIC("..\\..\\Source\\KSUserPreferenceService", 78, "Cannot create notify service...");
  notify_ = new (block) KSUserPreferenceNotifyServiceImpl(allocator_);
}

KSUserPreferenceService::~KSUserPreferenceService() { Shutdown(); }

void KSUserPreferenceService::DestroyRegistry(KSRegistry* registry) {
  if (!registry) return;
  auto* impl = static_cast<KSRegistryImpl*>(registry);
  DestroyAndFree(impl, impl->GetAllocator());
}

KSUserId& KSUserPreferenceService::CreateUser(KSUserId& user) {
  KSUserId::Generate(user);
  // The process's service follows the allocator setting of the moment.
  KSKR::KSAllocator* allocator = this == g_instance.load() && g_allocator.load() ? g_allocator.load() : allocator_;
  KSRegistry* registry = nullptr;
  if (void* block = KSAllocateFrom(sizeof(KSRegistryImpl), 8, allocator)) {
    try {
      registry = new (block) KSRegistryImpl(allocator, user);
    } catch (...) {
      KSFreeTo(block, 8, allocator);
      throw;
    }
  }
  notify_->AddListener(registry);
  users_.emplace(user, registry);
  return user;
}

void KSUserPreferenceService::RemoveUser(KSUserId user) {
  const auto found = users_.find(user);
  if (found == users_.end()) return;
  RemoveActiveUser(user);
  KSRegistry* registry = found->second;
  if (registry) notify_->RemoveListener(registry);
  users_.erase(found);
  DestroyRegistry(registry);
}

void KSUserPreferenceService::RemoveAllUsers() {
  active_.clear();
  for (auto& [user, registry] : users_) {
    if (registry) notify_->RemoveListener(registry);
    DestroyRegistry(registry);
  }
  users_.clear();
}

KSUserId& KSUserPreferenceService::GetUser(KSUserId& user, uint32_t index) const {
  user = KSUserId();
  if (index < users_.size()) user = std::next(users_.begin(), index)->first;
  return user;
}

KSRegistry* KSUserPreferenceService::GetRegistry(KSUserId user) const {
  const auto found = users_.find(user);
  return found == users_.end() ? nullptr : found->second;
}

bool KSUserPreferenceService::AddActiveUser(KSUserId user) {
  if (IsActiveUser(user) || !GetRegistry(user)) return false;
  active_.push_back(user);
  return true;
}

bool KSUserPreferenceService::SetActiveUser(KSUserId user) {
  active_.clear();
  return AddActiveUser(user);
}

bool KSUserPreferenceService::RemoveActiveUser(KSUserId user) {
  const auto found = std::find(active_.begin(), active_.end(), user);
  if (found == active_.end()) return false;
  active_.erase(found);
  return true;
}

bool KSUserPreferenceService::IsActiveUser(KSUserId user) const {
  return std::find(active_.begin(), active_.end(), user) != active_.end();
}

KSUserId& KSUserPreferenceService::GetActiveUser(KSUserId& user, int32_t index) const {
  user = KSUserId();
  if (index >= 0 && static_cast<size_t>(index) < active_.size()) user = active_[static_cast<size_t>(index)];
  return user;
}

void KSUserPreferenceService::Clear() {
  // The notify service goes right after, so the listeners stay as they are.
  for (auto& [user, registry] : users_)
    DestroyRegistry(registry);
  users_.clear();
  active_.clear();
}

void KSUserPreferenceService::Shutdown() {
  Clear();
  DestroyAndFree(notify_, allocator_);
  notify_ = nullptr;
}

} // namespace KSUP
