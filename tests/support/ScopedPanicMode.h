#pragma once
// Switches the panic mode for one test and puts the previous mode back.
#include <string>

#include "engine/runtime/KSPanic.h"

class ScopedPanicMode {
public:
  explicit ScopedPanicMode(int32_t mode = KS_PANIC_MODE_THROW_EXCEPTION) : previous_(KSGetPanicMode()) {
    KSSetPanicMode(mode);
  }
  ~ScopedPanicMode() { KSSetPanicMode(previous_); }
  ScopedPanicMode(const ScopedPanicMode&) = delete;
  ScopedPanicMode& operator=(const ScopedPanicMode&) = delete;

private:
  int32_t previous_;
};

// Runs the callable in throw mode and returns the panic message, or "" when
// it did not panic.
template <class F> std::string PanicMessageOf(F&& f) {
  ScopedPanicMode mode;
  try {
    f();
  } catch (const kestrane2::KSPanicException& e) {
    return e.GetMessage();
  }
  return "";
}
