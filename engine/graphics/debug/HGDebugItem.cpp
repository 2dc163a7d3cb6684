// This file implements the debug items' runtime classes.
#include "engine/graphics/debug/HGDebugItem.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDebugItem, "HGDebugItem");
KS_RUNTIME_CLASS(KSHG::HGDebugItemGroup, "HGDebugItemGroup");
KS_RUNTIME_CLASS_BASE(KSHG::HGDebugItemGroup, KSHG::HGDebugItem);

namespace KSHG {

KSRF::KSRuntimeClass* HGDebugItem::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDebugItem>::GetInstance();
}

KSRF::KSRuntimeClass* HGDebugItemGroup::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDebugItemGroup>::GetInstance();
}

} // namespace KSHG
