#pragma once
// Steps: game-flow state machines written as a table of member functions.
// A step class T derives from Step<T> and provides its table as
//
//   static const StateFunc kStateTable[N];
//
// Each update runs the function of the current state; that function moves the
// step by writing `state`, and sets `runAgain` to run the new state within the
// same update (at most 128 calls per update, which also stops a cycle of such
// states from hanging the frame). A negative state or a null entry finishes
// the step. Every step class registers two runtime classes, "Step<T>" (based
// on "Task") and "T" (based on "Step<T>"), with PYRN_STEP_RUNTIME_CLASSES in
// its own .cpp. Main thread only.
#include <cstdint>
#include <iterator>

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/task/Task.h"

namespace NS_PYRN {

namespace detail {
// Stops the program: a state index must stay inside its table.
[[noreturn]] void StepStatePastTable(int32_t state, int32_t tableSize);
} // namespace detail

template <class T> class Step : public Task {
public:
  using StateFunc = void (T::*)(float frameTime, TaskItem* item);
  static constexpr int32_t kMaxStateCalls = 128;

  Step() : table(T::kStateTable), tableSize_(static_cast<int32_t>(std::size(T::kStateTable))) {}

  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<T>::GetInstance(); }

  // Runs the state loop; when the step finishes its item goes to finished.
  void Execute(float frameTime, TaskItem* item) override {
    if (!RunStates(frameTime, item) && item) item->state = kTaskItemFinished;
  }

  // The same loop for a step its owner holds and runs itself: true while the
  // step still runs, false once it has finished (and on every later call).
  virtual bool ExecuteNoItem(float frameTime) { return RunStates(frameTime, nullptr); }

  int32_t state = 0;
  // For the step class's own use; the framework leaves them alone.
  int32_t counter = 0;
  int32_t result = 0;
  uint8_t runAgain = 0;
  const StateFunc* table;

private:
  // False when the step has finished, true when it continues next update.
  bool RunStates(float frameTime, TaskItem* item) {
    for (int32_t calls = 0;;) {
      if (state < 0) return false;
      if (state >= tableSize_) detail::StepStatePastTable(state, tableSize_);
      const StateFunc function = table[state];
      if (!function) return false;
      (static_cast<T*>(this)->*function)(frameTime, item);
      if (state < 0) return false;
      if (!runAgain) return true;
      runAgain = 0;
      if (++calls == kMaxStateCalls) return true;
    }
  }

  int32_t tableSize_;
};

} // namespace NS_PYRN

// Registers "Step<name>" and "name" with their base links; Type is the step
// class with its namespace, name a string literal.
#define PYRN_STEP_RUNTIME_CLASSES(Type, name)                                                                          \
  KS_RUNTIME_CLASS(::NS_PYRN::Step<Type>, "Step<" name ">");                                                           \
  KS_RUNTIME_CLASS(Type, name);                                                                                        \
  KS_RUNTIME_CLASS_BASE(::NS_PYRN::Step<Type>, ::NS_PYRN::Task);                                                       \
  KS_RUNTIME_CLASS_BASE(Type, ::NS_PYRN::Step<Type>)
