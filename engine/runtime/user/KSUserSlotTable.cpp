// Implements KSUserSlotTable: the process's four user slots.
#include "engine/runtime/user/KSUserSlotTable.h"

#include <new>

#include "engine/kernel/thread/KSPlainSync.h"

namespace KSUP {

KSUserSlotTable* KSUserSlotTable::GetInstance() {
  static KSUserSlotTable* const instance = [] {
    KSKR::KSScopedLock creation(*KSGetSingletonCreationMutex());
    alignas(KSUserSlotTable) static unsigned char storage[sizeof(KSUserSlotTable)];
    return new (storage) KSUserSlotTable();
  }();
  return instance;
}

void KSUserSlotTable::Initialize(KSUserSlotTable& table) { table = KSUserSlotTable(); }

int32_t KSUserSlotTable::Acquire(KSUserId user) {
  if (!user.IsValid()) return -1;
  for (int32_t i = 0; i < kSlotCount; ++i)
    if (!users_[i].IsValid()) {
      users_[i] = user;
      return i;
    }
  return -1;
}

bool KSUserSlotTable::Release(KSUserId user) {
  const int32_t slot = FindSlot(user);
  if (slot < 0) return false;
  users_[slot] = KSUserId();
  return true;
}

int32_t KSUserSlotTable::FindSlot(KSUserId user) const {
  if (!user.IsValid()) return -1;
  for (int32_t i = 0; i < kSlotCount; ++i)
    if (users_[i] == user) return i;
  return -1;
}

bool KSUserSlotTable::IsSignedIn(KSUserId user) const {
  const int32_t slot = FindSlot(user);
  return slot >= 0 && signedIn_[slot] != 0;
}

bool KSUserSlotTable::MarkSignedIn(KSUserId user) {
  const int32_t slot = FindSlot(user);
  if (slot < 0 || signedIn_[slot] == 1) return false;
  signedIn_[slot] = 1;
  return true;
}

bool KSUserSlotTable::MarkSignedOut(KSUserId user) {
  const int32_t slot = FindSlot(user);
  if (slot < 0 || signedIn_[slot] == 0) return false;
  signedIn_[slot] = 0;
  return true;
}

KSUserId KSUserSlotTable::GetUserAtSlot(uint32_t index) const {
  return index < static_cast<uint32_t>(kSlotCount) ? users_[index] : KSUserId();
}

} // namespace KSUP
