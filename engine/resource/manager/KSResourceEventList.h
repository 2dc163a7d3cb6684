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
    lock_.Lock(KSKR::KS_INFINITE);
    events_ = events;
    lock_.Unlock();
    return events != nullptr;
  }
  // Drops every event; later pushes are refused.
  void Destroy() {
    lock_.Lock(KSKR::KS_INFINITE);
    List* events = events_;
    events_ = nullptr;
    lock_.Unlock();
    KSDeleteObject(events);
  }
  bool IsCreated() {
    lock_.Lock(KSKR::KS_INFINITE);
    const bool created = events_ != nullptr;
    lock_.Unlock();
    return created;
  }

  bool Push(const Event& event) {
    lock_.Lock(KSKR::KS_INFINITE);
    const bool pushed = events_ != nullptr;
    if (pushed) events_->push_back(event);
    lock_.Unlock();
    return pushed;
  }
  bool Peek(Event& event) {
    lock_.Lock(KSKR::KS_INFINITE);
    const bool found = events_ && !events_->empty();
    if (found) event = events_->front();
    lock_.Unlock();
    return found;
  }
  void Discard() {
    if (!allocator_) return;
    List gone(allocator_);
    lock_.Lock(KSKR::KS_INFINITE);
    if (events_ && !events_->empty()) gone.splice(gone.begin(), *events_, events_->begin());
    lock_.Unlock();
  }
  uint64_t Count() {
    lock_.Lock(KSKR::KS_INFINITE);
    const uint64_t count = events_ ? events_->size() : 0;
    lock_.Unlock();
    return count;
  }

private:
  using List = KSUT::KSList<Event>;

  KSKR::KSAllocator* allocator_ = nullptr;
  List* events_ = nullptr;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
};

} // namespace KSRS
