#pragma once
// The process's four user slots: each gives a user a small index (the value
// of "User.UserIndex") and a signed-in byte. Used from the thread that
// manages users.
#include <cstdint>

#include "engine/runtime/user/KSUserId.h"

namespace KSUP {

class KSUserSlotTable {
public:
  static constexpr int32_t kSlotCount = 4;

  // Built on first use and never destroyed.
  static KSUserSlotTable* GetInstance();
  static void Initialize(KSUserSlotTable& table);

  // The first free slot's index, or -1 (also for "no user"). A user already
  // holding a slot receives another.
  int32_t Acquire(KSUserId user);
  // Frees the first slot holding the user; its signed-in byte stays.
  bool Release(KSUserId user);
  int32_t FindSlot(KSUserId user) const;
  bool IsSignedIn(KSUserId user) const;
  // False when the user has no slot or the byte already has that value.
  bool MarkSignedIn(KSUserId user);
  bool MarkSignedOut(KSUserId user);
  KSUserId GetUserAtSlot(uint32_t index) const;

private:
  KSUserId users_[kSlotCount];
  uint8_t signedIn_[kSlotCount] = {};
};

} // namespace KSUP
