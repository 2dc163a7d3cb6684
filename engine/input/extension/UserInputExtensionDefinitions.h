#pragma once
// What every concrete extension's source file ends with: the Run of both
// threading policies instantiated, and the extension and its setting
// registered as runtime classes with an allocator constructor, so that a
// setting can make its extension by name.
#include "engine/input/extension/UserInputExtensionBase.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"

// Inside namespace KSUI.
#define KS_INPUT_EXTENSION_RUN(Class)                                                                                  \
  template void Class::Run(KSUID::KSUserInputDeviceImpl<KSKR::KSMultiThreadingPolicy>*,                                \
                           KSUserInputMapper<KSKR::KSMultiThreadingPolicy>*,                                           \
                           KSUserInputTraits<KSKR::KSMultiThreadingPolicy>*, float);                                   \
  template void Class::Run(KSUID::KSUserInputDeviceImpl<KSKR::KSSingleThreadingPolicy>*,                               \
                           KSUserInputMapper<KSKR::KSSingleThreadingPolicy>*,                                          \
                           KSUserInputTraits<KSKR::KSSingleThreadingPolicy>*, float)

// At namespace scope; `variable` names the constructor's registration.
#define KS_INPUT_EXTENSION_CLASSES(Extension, Setting, variable)                                                       \
  KS_RUNTIME_CLASS(KSUI::Extension, #Extension);                                                                       \
  KS_RUNTIME_CLASS_BASE(KSUI::Extension, KSUID::UserInputExtension);                                                   \
  static const KSRF::KSConcreteConstructor<KSUI::Extension, KSUT::KSMakeTypeList<KSKR::KSAllocator*>> variable;        \
  KS_RUNTIME_CLASS(KSUI::Setting, #Setting);                                                                           \
  KS_RUNTIME_CLASS_BASE(KSUI::Setting, KSUID::UserInputExtensionSetting)
