#pragma once
// Declares KSResourceInfoOwner: what resource infos and load events need from the resource manager.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/resource/request/KSResourceKey.h"

namespace KSRS {

// What resource infos and load events need from the object that lends infos
// out (the resource manager): the client-side release, the look-up of an
// info by key, and the notification that a delivered buffer went back to its
// heap.
class KSResourceInfoOwner {
public:
  virtual ~KSResourceInfoOwner() = default;

  // The last handle of a lent info is gone: cancel its task when that has not
  // finished, mark the client side done and take the info back when the task
  // side is done too. Called once per lending, without the info lock held.
  // An info goes back to the pool only while nothing references it: a handle
  // taken later (an event's) may still hold it.
  virtual void ReleaseResourceInfo(KSResourceInfo* info) = 0;
  // A reference taken after the client side had let go was the last one:
  // take the info back if both sides are done and it is still unreferenced.
  virtual void ReturnResourceInfo(KSResourceInfo* info) { (void)info; }
  // The info the key names while it still serves the same path (compared
  // without regard to case) and range, else null. The info comes with one
  // reference added for the caller, taken while the owner still knows the
  // info to be lent, so that it cannot go back to the pool in between; the
  // caller adopts it into a handle (KSResourceHandle::Adopt).
  virtual KSResourceInfo* FindResourceInfo(const KSResourceKey& key) = 0;
  // A delivered buffer was freed; allocator and size are those the info
  // recorded with SetBuffer. Called with the info lock held.
  virtual void NotifyBufferReleased(KSKR::KSAllocator* allocator, uint64_t size) {
    (void)allocator;
    (void)size;
  }
};

} // namespace KSRS
