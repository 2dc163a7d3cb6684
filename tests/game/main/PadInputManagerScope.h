#pragma once
// The pad manager's input manager for one test. The program makes the
// engine's input manager once and loses it when the runtime shuts down;
// tests run start-up, and the entry with its shutdown, many times in one
// process, so each test makes the pad devices on a manager of its own.
//
// The manager starts COM on the thread that makes it and ends it on the one
// that destroys it; both happen on a thread of the scope's own, so the
// test's thread keeps its COM state (the memory query starts COM there).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "game/pad/PadDevice.h"

namespace NS_PYRN::test {

class ScopedPadInputManager {
public:
  ScopedPadInputManager() {
    owner_ = std::thread([this] {
      auto manager = std::make_unique<KSUID::KSUserInputManagerImpl<InputPolicy>>();
      std::unique_lock<std::mutex> lock(mutex_);
      manager_ = manager.get();
      changed_.notify_all();
      changed_.wait(lock, [this] { return stop_; });
      manager.reset();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return manager_ != nullptr; });
    SetPadInputManager(manager_);
  }
  ~ScopedPadInputManager() {
    SetPadInputManager(nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    owner_.join();
  }
  ScopedPadInputManager(const ScopedPadInputManager&) = delete;
  ScopedPadInputManager& operator=(const ScopedPadInputManager&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  KSUID::KSUserInputManagerImpl<InputPolicy>* manager_ = nullptr;
  bool stop_ = false;
  std::thread owner_;
};

} // namespace NS_PYRN::test
