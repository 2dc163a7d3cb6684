// The step framework's one out-of-line function: stopping on a state past its
// table.
#include "game/task/Step.h"

#include "engine/runtime/KSPanic.h"

namespace NS_PYRN::detail {

void StepStatePastTable(int32_t state, int32_t tableSize) {
  KS_PANIC("Step.cpp", __LINE__, "Step state %d is past its table of %d entries.", state, tableSize);
}

} // namespace NS_PYRN::detail
