// Implements KSCategoryRepository: the registry of the logging service.
#include "engine/logging/KSCategoryRepository.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

KSRF::KSRuntimeClass* KSCategoryRepository::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSCategoryRepository>::GetInstance();
}

} // namespace KSLG
