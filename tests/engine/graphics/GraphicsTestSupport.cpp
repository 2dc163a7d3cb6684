// The graphics tests' shared pieces: the probe's runtime class.
#include "tests/engine/graphics/GraphicsTestSupport.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

// Left unregistered on purpose: its names stay null.
KSRF::KSRuntimeClass* graphics_test::ProbeEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ProbeEntity>::GetInstance();
}
