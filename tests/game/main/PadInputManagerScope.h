#pragma once
// The pad manager's input manager for one test. The program makes the
// engine's input manager once and loses it when the runtime shuts down;
// tests run start-up, and the entry with its shutdown, many times in one
// process, so each test makes the pad devices on a manager of its own.
#include <memory>

#include "game/pad/PadDevice.h"

namespace NS_PYRN::test {

class ScopedPadInputManager {
public:
  ScopedPadInputManager() : manager_(std::make_unique<KSUID::KSUserInputManagerImpl<InputPolicy>>()) {
    SetPadInputManager(manager_.get());
  }
  ~ScopedPadInputManager() { SetPadInputManager(nullptr); }
  ScopedPadInputManager(const ScopedPadInputManager&) = delete;
  ScopedPadInputManager& operator=(const ScopedPadInputManager&) = delete;

private:
  std::unique_ptr<KSUID::KSUserInputManagerImpl<InputPolicy>> manager_;
};

} // namespace NS_PYRN::test
