#pragma once
// The debug display step: started by the boot step on line 1 and never
// waited for, it holds its place on the line for the rest of the run and does
// nothing.
#include "game/task/Step.h"

namespace NS_PYRN {

class DbgDispStep : public Step<DbgDispStep> {
public:
  static const StateFunc kStateTable[4];

private:
  void StateStart(float frameTime, TaskItem* item);
  void StateIdle(float frameTime, TaskItem* item);
};

} // namespace NS_PYRN
