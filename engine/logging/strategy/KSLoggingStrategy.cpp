// Implements KSLoggingStrategy: a logging strategy decides on which thread, and when.
#include "engine/logging/strategy/KSLoggingStrategy.h"

#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

KSRF::KSRuntimeClass* KSLoggingStrategy::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSLoggingStrategy>::GetInstance();
}

void KSLoggingStrategy::Deliver(KSCategoryRepository* repository, KSLogEvent* event) {
  if (repository) repository->CallAppenders(*event);
  KSDestroyLogEvent(event);
}

} // namespace KSLG
