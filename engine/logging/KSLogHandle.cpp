// Implements KSLogHandle: the front end of logging.
#include "engine/logging/KSLogHandle.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/logging/KSCategory.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogManager.h"

namespace KSLG {

bool KSLogHandle::Refresh(KSLogHandle& handle) {
  if (handle.generation.load(std::memory_order_acquire) == KSLogConfigGeneration.load(std::memory_order_acquire))
    return true;
  if (!KSLoggingEnabled.load(std::memory_order_acquire)) return false;
  KSCategoryRepository* repository = KSLogManager::GetInstance()->GetCategoryRepository();
  if (!repository) return false;
  // Read first: a change while the name is being resolved leaves the handle
  // stale rather than wrong.
  const uint32_t generation = KSLogConfigGeneration.load(std::memory_order_acquire);
  KSCategory* category = repository->GetCategory(handle.name);
  if (!category) return false;
  handle.category.store(category, std::memory_order_relaxed);
  handle.level.store(category->GetLevel(), std::memory_order_relaxed);
  handle.generation.store(generation, std::memory_order_release);
  return true;
}

namespace detail {

namespace {

// The record is 8-byte aligned on the message allocator; null when there is
// none or it is full.
void* AllocateRecord() {
  KSKR::KSAllocator* allocator = KSLogManager::GetInstance()->GetMessageAllocator();
  if (!allocator) return nullptr;
  return KSAllocateFrom(sizeof(KSLogEvent), 8, allocator);
}

} // namespace

KSLogEvent* MakeWide(KSLogHandle& handle, KSLogLevel level, const char16_t* format,
                     const KSFormatDetail::Argument* arguments, uint32_t count) {
  void* record = AllocateRecord();
  if (!record) return nullptr;
  KSLogEvent* event = InitLogEventRecorded(record, level, handle.category.load(std::memory_order_relaxed), handle.name,
                                           format, arguments, count);
  if (!event) KSDelete(record);
  return event;
}

KSLogEvent* MakeNarrow(KSLogHandle& handle, KSLogLevel level, KSCharacterCode encoding, const char* format,
                       const KSFormatDetail::Argument* arguments, uint32_t count) {
  void* record = AllocateRecord();
  if (!record) return nullptr;
  KSLogEvent* event = InitLogEventRecordedA(record, level, handle.category.load(std::memory_order_relaxed), handle.name,
                                            encoding, format, arguments, count);
  if (!event) KSDelete(record);
  return event;
}

void Post(KSLogEvent* event) {
  if (event) KSLogManager::GetInstance()->Log(event);
}

} // namespace detail

} // namespace KSLG
