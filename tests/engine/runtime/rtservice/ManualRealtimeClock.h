#pragma once
// A clock that tests move by hand. Dispatcher threads that sleep on it wake
// only when the test (or a service "working") moves time past their wake-up,
// or when they are woken for new work, so every pass happens at a known time
// however slow the machine is.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <set>

#include "engine/runtime/rtservice/KSRealtimeServiceManagerImpl.h"
#include "engine/runtime/rtservice/RealtimeClock.h"

class ManualRealtimeClock : public KSSYD::RealtimeClock {
public:
  // Six million ticks a second: a sixtieth of a second is a whole number.
  static constexpr int64_t kFrequency = 6000000;
  static constexpr int64_t kPass = kFrequency / 60;

  int64_t GetCounter() override {
    std::lock_guard<std::mutex> hold(mutex_);
    return now_;
  }
  int64_t GetFrequency() override { return kFrequency; }

  void SleepUntil(int64_t counter, KSKR::KSPlainSingleSignal& wake) override {
    std::unique_lock<std::mutex> hold(mutex_);
    ++sleeps_;
    if (freeRunning_ || wakes_.erase(&wake) > 0 || counter <= now_) return;
    auto sleeper = sleepers_.insert(sleepers_.end(), Sleeper{counter, &wake});
    changed_.notify_all();
    changed_.wait(hold, [&] { return sleeper->woken; });
    sleepers_.erase(sleeper);
  }

  void Wake(KSKR::KSPlainSingleSignal& wake) override {
    std::lock_guard<std::mutex> hold(mutex_);
    for (Sleeper& sleeper : sleepers_)
      if (sleeper.wake == &wake && !sleeper.woken) {
        sleeper.woken = true;
        changed_.notify_all();
        return;
      }
    wakes_.insert(&wake);
  }

  // Sleeps begun so far.
  int64_t Sleeps() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sleeps_;
  }

  // Moves time on and wakes every sleeper whose time has come. Services call
  // it from Update to stand for work.
  void Advance(int64_t ticks) {
    std::lock_guard<std::mutex> hold(mutex_);
    now_ += ticks;
    for (Sleeper& sleeper : sleepers_)
      if (!sleeper.woken && sleeper.wakeAt <= now_) sleeper.woken = true;
    changed_.notify_all();
  }

  // Waits until every dispatcher thread of the manager sleeps on this clock.
  void Settle(KSSYD::KSRealtimeServiceManagerImpl& manager) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      // Sleepers first: a dispatcher starts any thread it makes before it
      // goes to sleep, so the thread count read afterwards includes it.
      const size_t asleep = Asleep();
      if (asleep == ThreadsOf(manager)) return;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "dispatchers did not settle: " << asleep << " asleep of " << ThreadsOf(manager);
        return;
      }
      std::unique_lock<std::mutex> hold(mutex_);
      changed_.wait_for(hold, std::chrono::milliseconds(5));
    }
  }

  // A sixtieth of a second at a time, every dispatcher settled before and
  // after.
  void Step(KSSYD::KSRealtimeServiceManagerImpl& manager, int32_t passes = 1) {
    for (int32_t i = 0; i < passes; ++i) {
      Settle(manager);
      Advance(kPass);
      Settle(manager);
    }
  }

  // From now on sleeps return at once, so dispatchers can see their stop.
  void FreeRun() {
    std::lock_guard<std::mutex> hold(mutex_);
    freeRunning_ = true;
    for (Sleeper& sleeper : sleepers_)
      sleeper.woken = true;
    changed_.notify_all();
  }

  // Back to stepping by hand; only while no dispatcher thread runs.
  void Hold() {
    std::lock_guard<std::mutex> hold(mutex_);
    freeRunning_ = false;
    wakes_.clear();
  }

private:
  struct Sleeper {
    int64_t wakeAt;
    const KSKR::KSPlainSingleSignal* wake;
    bool woken = false;
  };

  size_t Asleep() {
    std::lock_guard<std::mutex> hold(mutex_);
    size_t count = 0;
    for (const Sleeper& sleeper : sleepers_)
      count += sleeper.woken ? 0 : 1;
    return count;
  }

  static size_t ThreadsOf(KSSYD::KSRealtimeServiceManagerImpl& manager) {
    size_t threads = 0;
    for (size_t i = 0; i < manager.GetDispatcherCount(); ++i)
      threads += manager.GetDispatcher(i)->HasThread() ? 1 : 0;
    return threads;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Sleeper> sleepers_;
  // Wakes that came while their dispatcher was not asleep.
  std::set<const KSKR::KSPlainSingleSignal*> wakes_;
  int64_t sleeps_ = 0;
  int64_t now_ = kFrequency * 1000;
  bool freeRunning_ = false;
};
