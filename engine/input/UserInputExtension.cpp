// Implements the extension and setting bases and registers their runtime
// classes.
#include "engine/input/UserInputExtension.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSUID::UserInputExtension, "UserInputExtension");
KS_RUNTIME_CLASS(KSUID::UserInputExtensionSetting, "UserInputExtensionSetting");

namespace KSUID {

const KSRF::KSRuntimeClass* UserInputExtension::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<UserInputExtension>::GetInstance();
}

void UserInputExtension::Apply(MultiDevice*, KSUI::KSUserInputMapper<KSKR::KSMultiThreadingPolicy>*,
                               KSUI::KSUserInputTraits<KSKR::KSMultiThreadingPolicy>*, float) {}

void UserInputExtension::Apply(SingleDevice*, KSUI::KSUserInputMapper<KSKR::KSSingleThreadingPolicy>*,
                               KSUI::KSUserInputTraits<KSKR::KSSingleThreadingPolicy>*, float) {}

const KSRF::KSRuntimeClass* UserInputExtensionSetting::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<UserInputExtensionSetting>::GetInstance();
}

} // namespace KSUID
