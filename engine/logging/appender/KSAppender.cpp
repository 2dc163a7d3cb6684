// Implements KSAppender: an output of the logging service.
#include "engine/logging/appender/KSAppender.h"

#include <atomic>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/layout/KSLayout.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {

KSCategoryRepository* ManagerRepository() {
  if (!KSLoggingEnabled.load(std::memory_order_acquire)) return nullptr;
  return KSLogManager::GetInstance()->GetCategoryRepository();
}

KSKR::KSAllocator* NameAllocator(KSKR::KSAllocator* given) {
  if (given) return given;
  if (KSLoggingEnabled.load(std::memory_order_acquire))
    if (KSKR::KSAllocator* allocator = KSLogManager::GetInstance()->GetLoggingAllocator()) return allocator;
  return KSGetRuntimeHeapAllocator();
}

} // namespace

KSAppender::KSAppender(const char16_t* name, const char16_t* layoutName, KSKR::KSAllocator* allocator)
    : name_(name, NameAllocator(allocator)) {
  if (KSCategoryRepository* repository = ManagerRepository()) layout_ = repository->GetLayout(layoutName);
}

KSRF::KSRuntimeClass* KSAppender::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSAppender>::GetInstance();
}

bool KSAppender::Activate(KSKR::KSAllocator*) { return true; }

bool KSAppender::Close() { return true; }

KSLayout& KSAppender::GetLayout() { return *layout_; }

void KSAppender::SetLayout(const char16_t* name) {
  if (KSCategoryRepository* repository = ManagerRepository()) layout_ = repository->GetLayout(name);
}

void KSAppender::SetName(const char16_t* text) {
  if (text)
    name_.assign(text);
  else
    name_.clear();
}

} // namespace KSLG
