#include "engine/runtime/KSRealtimeServiceManagerImpl.h"

#include <atomic>

#include "engine/kernel/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"

namespace KSSYD {

namespace {

constexpr const char* kManagerSource = "..\\..\\Source\\RealtimeService\\KSRealtimeServiceManagerImpl";

std::atomic<KSRealtimeServiceManagerImpl*> g_staticInstance{nullptr};

} // namespace

KSRealtimeServiceManagerImpl::KSRealtimeServiceManagerImpl(KSKR::KSAllocator* allocator,
                                                           const KSSY::KSPropertyTable* properties)
    : allocator_(allocator), dispatchers_(allocator) {
  const int32_t maxThread =
      properties ? properties->GetInt(u"Core.System.RealtimeService.MaxThread", kDefaultMaxThread) : kDefaultMaxThread;
  int32_t maxService = properties ? properties->GetInt(u"Core.System.RealtimeService.MaxService", kDefaultMaxService)
                                  : kDefaultMaxService;
  // The thread count is kept in one byte.
  maxThreadCount_ = static_cast<uint8_t>(maxThread);
  // A settings file must not be able to stop the program or exhaust the heap
  // here: the slot count is held between 0 and the limit.
  if (maxService < 0) maxService = 0;
  if (maxService > kServiceLimit) maxService = kServiceLimit;
  if (maxService > 0) {
    tasks_ = static_cast<RealtimeTask*>(
        KSAllocateFrom(sizeof(RealtimeTask) * static_cast<size_t>(maxService), alignof(RealtimeTask), allocator_));
    if (tasks_) taskCapacity_ = static_cast<size_t>(maxService);
  }

  KSRealtimeServiceManagerImpl* expected = nullptr;
  if (!g_staticInstance.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
    if (tasks_) KSFreeTo(tasks_, alignof(RealtimeTask), allocator_);
    tasks_ = nullptr;
    KS_PANIC("..\\..\\Source\\RealtimeService\\RealtimeTaskDispatcher", 40,
             "RealtimeTaskDispatcher static service instance is not NULL.");
  }
}

KSRealtimeServiceManagerImpl::~KSRealtimeServiceManagerImpl() {
  KSRealtimeServiceManagerImpl* expected = this;
  if (!g_staticInstance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
    KS_PANIC(kManagerSource, 118, "RealtimeTaskDispatcher static service instance is NULL.");
  for (size_t i = taskCount_; i-- > 0;)
    tasks_[i].~RealtimeTask();
  if (tasks_) KSFreeTo(tasks_, alignof(RealtimeTask), allocator_);
}

KSRealtimeServiceManagerImpl* KSRealtimeServiceManagerImpl::GetStaticInstance() {
  return g_staticInstance.load(std::memory_order_acquire);
}

} // namespace KSSYD
