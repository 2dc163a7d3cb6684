// The debug display step's states: one move to the idle state, then nothing.
#include "game/task/DbgDispStep.h"

PYRN_STEP_RUNTIME_CLASSES(NS_PYRN::DbgDispStep, "DbgDispStep");

namespace NS_PYRN {

const DbgDispStep::StateFunc DbgDispStep::kStateTable[4] = {&DbgDispStep::StateStart, &DbgDispStep::StateIdle,
                                                            &DbgDispStep::StateIdle, nullptr};

void DbgDispStep::StateStart(float, TaskItem*) { ++state; }

void DbgDispStep::StateIdle(float, TaskItem*) {}

} // namespace NS_PYRN
