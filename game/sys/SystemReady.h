#pragma once
// The system-ready flag: raised by system initialisation once the root
// system object exists, lowered by the teardown. The models' draw-state
// set-up reads it (one state kind adds a bit while it is up), possibly from
// the render thread, so it is atomic.
#include <cstdint>

namespace NS_PYRN {

int32_t GetSystemReadyFlag();
void SetSystemReadyFlag(int32_t value);

} // namespace NS_PYRN
