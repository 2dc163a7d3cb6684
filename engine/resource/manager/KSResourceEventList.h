#pragma once
// The load events a queue holds for its client, oldest first, under their
// own lock. Events carry handles whose release may take the resource
// manager's lock and the shared info lock; they are therefore made and
// destroyed outside the event lock, which is never held while either of
// those is taken.
#include <cstdint>
#include <utility>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSList.h"

namespace KSRS {

template <class Event> class KSResourceEventList {
public:
  KSResourceEventList() = default;
  KSResourceEventList(const KSResourceEventList&) = delete;
  KSResourceEventList& operator=(const KSResourceEventList&) = delete;
  ~KSResourceEventList() { Destroy(); }

  bool Create(KSKR::KSAllocator* allocator) {
    Destroy();
    allocator_ = allocator;
    List* events = KSNewObject<List>(allocator, allocator);
    KSKR::KSScopedLock hold(lock_);
    events_ = events;
    return events != nullptr;
  }
  // Drops every event; later pushes are refused.
  void Destroy() {
    List* events;
    {
      KSKR::KSScopedLock hold(lock_);
      events = std::exchange(events_, nullptr);
    }
    KSDeleteObject(events);
  }
  bool IsCreated() {
    KSKR::KSScopedLock hold(lock_);
    return events_ != nullptr;
  }

  // Builds the event in a node of its own, outside the lock, and moves the
  // node in. No copy is left behind on the pushing thread: the loaders push
  // while holding their task table, and a copy dropped there after the client
  // had already taken and let go of the queued one would release the last
  // reference, whose cancellation needs that same table.
  template <class... Args> bool Push(Args&&... args) {
    if (!allocator_) return false;
    // Declared first so that a refused event is destroyed after the lock is let go.
    List fresh(allocator_);
    fresh.emplace_back(std::forward<Args>(args)...);
    KSKR::KSScopedLock hold(lock_);
    if (!events_) return false;
    events_->splice(events_->end(), fresh, fresh.begin());
    return true;
  }
  bool Peek(Event& event) {
    KSKR::KSScopedLock hold(lock_);
    if (!events_ || events_->empty()) return false;
    event = events_->front();
    return true;
  }
  void Discard() {
    if (!allocator_) return;
    // Declared first so that the event is destroyed after the lock is let go.
    List gone(allocator_);
    KSKR::KSScopedLock hold(lock_);
    if (events_ && !events_->empty()) gone.splice(gone.begin(), *events_, events_->begin());
  }
  uint64_t Count() {
    KSKR::KSScopedLock hold(lock_);
    return events_ ? events_->size() : 0;
  }

private:
  using List = KSUT::KSList<Event>;

  KSKR::KSAllocator* allocator_ = nullptr;
  List* events_ = nullptr;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
};

} // namespace KSRS
