#pragma once
// A process-wide list of objects destroyed one at a time, highest order key
// first, with its own lazily created lock.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"

// What the list holds: an object with a virtual destructor and its order
// key. Registered objects must live on the system heap, where they go back.
class KSOrderedDestructible {
public:
  explicit KSOrderedDestructible(uint32_t orderKey) : orderKey_(orderKey) {}
  KSOrderedDestructible(const KSOrderedDestructible&) = delete;
  KSOrderedDestructible& operator=(const KSOrderedDestructible&) = delete;
  virtual ~KSOrderedDestructible() = default;
  uint32_t GetOrderKey() const { return orderKey_; }

protected:
  uint32_t orderKey_;
};

// The list's lock, created on first use and never destroyed.
KSKR::KSPlainLightMutex* KSGetOrderedDestructionMutex();

// Adds the object and keeps the list ordered by ascending key; equal keys
// keep their order of registration. An object that does not lie on the
// system heap stops the program.
void KSRegisterOrderedDestruction(KSOrderedDestructible* object);

// Destroys the last object (the highest key, the latest of equal keys) and
// frees it on the system heap; false when the list is empty. The destructor
// runs under the list's lock.
bool KSDestroyLastRegistered();

// Objects in the list.
uint64_t KSGetOrderedDestructionCount();
