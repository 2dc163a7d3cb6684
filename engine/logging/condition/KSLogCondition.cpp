// Implements KSLogCondition, declared in KSLogCondition.h.
#include "engine/logging/condition/KSLogCondition.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

KSRF::KSRuntimeClass* KSLogCondition::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSLogCondition>::GetInstance();
}

} // namespace KSLG
