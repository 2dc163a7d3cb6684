#include "platform/os/time/Clock.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace platform::os;

constexpr int64_t kMs = 1000000;

int64_t RealNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Every test leaves the process clock real again.
class Clock : public testing::Test {
protected:
  void TearDown() override { ASSERT_TRUE(SetClockConfig({ClockMode::Real, 1.0})); }
};

TEST_F(Clock, RealCounterHasANonZeroOriginAndFollowsTheMonotonicClock) {
  EXPECT_EQ(PerformanceFrequency(), 1000000000);
  const int64_t realBefore = RealNow();
  const int64_t before = PerformanceCounter();
  EXPECT_GT(before, int64_t{1} << 32) << "a reading is never near 0";
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int64_t after = PerformanceCounter();
  const int64_t realElapsed = RealNow() - realBefore;
  EXPECT_GE(after - before, 5 * kMs);
  EXPECT_LE(after - before, realElapsed);
}

TEST_F(Clock, VirtualTimeMovesOnlyByAdvanceAndTheTickFollowsIt) {
  ASSERT_TRUE(SetClockConfig({ClockMode::Virtual, 1.0}));
  int64_t start = PerformanceCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_EQ(PerformanceCounter(), start);
  uint32_t tick = TickMilliseconds();
  EXPECT_TRUE(AdvanceClock(16 * kMs + 600000));
  EXPECT_EQ(PerformanceCounter(), start + 16 * kMs + 600000);
  EXPECT_EQ(TickMilliseconds(), static_cast<uint32_t>((start + 16 * kMs + 600000) / kMs));
  EXPECT_GE(TickMilliseconds() - tick, 16u);
  EXPECT_TRUE(AdvanceClock(-5 * kMs));
  EXPECT_EQ(PerformanceCounter(), start + 16 * kMs + 600000) << "never backwards";

  ASSERT_TRUE(SetClockConfig({ClockMode::Real, 1.0}));
  EXPECT_FALSE(AdvanceClock(kMs)) << "real time cannot be moved by hand";
}

TEST_F(Clock, WaitingInVirtualTimeJumpsToTheTarget) {
  ASSERT_TRUE(SetClockConfig({ClockMode::Virtual, 1.0}));
  int64_t target = PerformanceCounter() + 3600 * int64_t{1000} * kMs;
  int64_t realBefore = RealNow();
  WaitUntilCounter(target);
  EXPECT_EQ(PerformanceCounter(), target);
  EXPECT_LT(RealNow() - realBefore, 1000 * kMs) << "an hour of virtual time takes no real time";
  WaitUntilCounter(target - kMs);
  EXPECT_EQ(PerformanceCounter(), target) << "a passed target does not move the clock";
}

TEST_F(Clock, SwitchingModesNeverTurnsTheCounterBack) {
  ASSERT_TRUE(SetClockConfig({ClockMode::Virtual, 1.0}));
  ASSERT_TRUE(AdvanceClock(10000 * kMs));
  int64_t ahead = PerformanceCounter();
  ASSERT_TRUE(SetClockConfig({ClockMode::Real, 1.0}));
  EXPECT_GE(PerformanceCounter(), ahead);
  ASSERT_TRUE(SetClockConfig({ClockMode::Scaled, 0.5}));
  EXPECT_GE(PerformanceCounter(), ahead);
  ASSERT_TRUE(SetClockConfig({ClockMode::Virtual, 1.0}));
  EXPECT_GE(PerformanceCounter(), ahead);
}

TEST_F(Clock, ScaledTimeRunsAtItsFactorAndWaitsTakeTheScaledRealTime) {
  ASSERT_TRUE(SetClockConfig({ClockMode::Scaled, 10.0}));
  int64_t realBefore = RealNow();
  int64_t start = PerformanceCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int64_t counted = PerformanceCounter() - start;
  int64_t realElapsed = RealNow() - realBefore;
  EXPECT_GE(counted, 100 * kMs);
  EXPECT_LE(counted, 10 * realElapsed + kMs);

  int64_t target = PerformanceCounter() + 200 * kMs;
  realBefore = RealNow();
  WaitUntilCounter(target);
  EXPECT_GE(PerformanceCounter(), target);
  EXPECT_LT(RealNow() - realBefore, 150 * kMs) << "200 ms of counter at ten times speed is 20 ms";
}

int64_t ThreadCpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

TEST_F(Clock, RealWaitSleepsMostOfTheWayAndReturnsAtTheTarget) {
  const int64_t target = PerformanceCounter() + 30 * kMs;
  const int64_t cpuBefore = ThreadCpuNow();
  WaitUntilCounter(target);
  const int64_t late = PerformanceCounter() - target;
  const int64_t spent = ThreadCpuNow() - cpuBefore;
  EXPECT_GE(late, 0);
  EXPECT_LT(late, 50 * kMs);
  EXPECT_LT(spent, 15 * kMs) << "it sleeps until about a millisecond before the target, then spins";
}

TEST_F(Clock, SettingsKeysSetModeAndScale) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {"Platform.Clock.Mode", "virtual", true}, {"Platform.Clock.Mode", "scaled", true},
      {"Platform.Clock.Mode", "real", true},    {"Platform.Clock.Mode", "Real", false},
      {"Platform.Clock.Mode", "", false},       {"Platform.Clock.Scale", "2.5", true},
      {"Platform.Clock.Scale", "0", false},     {"Platform.Clock.Scale", "-1", false},
      {"Platform.Clock.Scale", "2x", false},    {"Platform.Clock.Scale", "nan", false},
      {"Platform.Clock.Rate", "1", false},      {"Platform.Gpu.NoDevice", "true", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplyClockSetting(c.key, c.value), c.accepted) << c.key << "=" << c.value;
  EXPECT_EQ(GetClockConfig().mode, ClockMode::Real);
  EXPECT_EQ(GetClockConfig().scale, 2.5) << "kept for the scaled mode";
  ASSERT_TRUE(ApplyClockSetting("Platform.Clock.Mode", "scaled"));
  EXPECT_EQ(GetClockConfig().mode, ClockMode::Scaled);
  EXPECT_EQ(GetClockConfig().scale, 2.5);
  EXPECT_FALSE(SetClockConfig({ClockMode::Scaled, 0.0}));
  EXPECT_EQ(GetClockConfig().scale, 2.5);
}

TEST_F(Clock, ReadersSeeAMonotonicCounterWhileTheModeChanges) {
  std::atomic<bool> stop{false};
  std::atomic<int> backwards{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      int64_t last = PerformanceCounter();
      while (!stop.load()) {
        int64_t now = PerformanceCounter();
        if (now < last) backwards.fetch_add(1);
        last = now;
      }
    });
  for (int i = 0; i < 300; ++i) {
    SetClockConfig({static_cast<ClockMode>(i % 3), 1.0 + (i % 4)});
    AdvanceClock(kMs);
  }
  stop = true;
  for (std::thread& t : readers)
    t.join();
  EXPECT_EQ(backwards.load(), 0);
}

} // namespace
