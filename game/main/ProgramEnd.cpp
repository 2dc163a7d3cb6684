// This file implements the process-end stop list.
#include "game/main/ProgramEnd.h"

#include <utility>
#include <vector>

namespace NS_PYRN {

namespace {

std::vector<std::pair<ProcessEndStop, void*>>& Stops() {
  static auto* const stops = new std::vector<std::pair<ProcessEndStop, void*>>();
  return *stops;
}

} // namespace

void AddProcessEndStop(ProcessEndStop stop, void* context) {
  if (!stop) return;
  // A start-up that runs again (initialise, finalise, initialise) must not
  // stop the same thing twice at the end.
  for (const auto& entry : Stops())
    if (entry.first == stop && entry.second == context) return;
  Stops().emplace_back(stop, context);
}

int RunProcessEndStops() {
  int ran = 0;
  // A stop may add another (a thread that starts a helper while stopping);
  // it runs in the same pass.
  while (!Stops().empty()) {
    const auto [stop, context] = Stops().back();
    Stops().pop_back();
    stop(context);
    ++ran;
  }
  return ran;
}

} // namespace NS_PYRN
