// Implements FilterByID: accepts events by their level number.
#include "engine/logging/condition/FilterByID.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/logging/KSLogManager.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {
namespace Condition {

namespace {

// With logging switched off there is no logging heap; a filter made then
// still needs one for its set.
KSKR::KSAllocator* SetAllocator() {
  KSKR::KSAllocator* allocator = KSLogManager::GetInstance()->GetLoggingAllocator();
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

} // namespace

FilterByID::FilterByID() : ids_(SetAllocator()) {}

KSRF::KSRuntimeClass* FilterByID::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<FilterByID>::GetInstance();
}

void FilterByID::AddId(uint32_t id) {
  ids_.insert(id);
  upperSet_ = false;
  lowerSet_ = false;
}

bool FilterByID::Check(const KSLogEvent& event) const {
  // Negative levels are compared as the large unsigned numbers they read as.
  const uint32_t id = static_cast<uint32_t>(event.level);
  if (upperSet_ && id > upper_) return false;
  if (lowerSet_) return id >= lower_;
  if (upperSet_) return true;
  return ids_.find(id) != ids_.end();
}

} // namespace Condition
} // namespace KSLG
