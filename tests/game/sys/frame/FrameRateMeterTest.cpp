// Frame-rate meter on the platform clock's virtual mode: bucket filling, the
// 30-second average and its sticky flag, pauses and long frames.
#include "game/sys/frame/FrameRateMeter.h"

#include "engine/runtime/KSRuntime.h"
#include "platform/os/time/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using NS_PYRN::FrameRateMeter;

class FrameRateMeterTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = platform::os::GetClockConfig();
    ASSERT_TRUE(platform::os::SetClockConfig({platform::os::ClockMode::Virtual, 1.0}));
    frequency = static_cast<uint64_t>(KSSY::KSGetPerformanceFrequency());
  }
  void TearDown() override { platform::os::SetClockConfig(saved_); }

  void Frame(FrameRateMeter& meter, uint64_t ticks, bool cutscene = false, bool movie = false) {
    platform::os::AdvanceClock(static_cast<int64_t>(ticks * 1000000000ull / frequency));
    meter.Update(cutscene, movie);
  }
  uint64_t TotalTicks(const FrameRateMeter& meter) {
    uint64_t total = 0;
    for (const auto& second : meter.seconds)
      total += second.ticks;
    return total;
  }

  uint64_t frequency = 0;
  platform::os::ClockConfig saved_;
};

TEST_F(FrameRateMeterTest, FirstUpdateOnlyRecordsTheCounter) {
  FrameRateMeter meter;
  meter.Update(false, false);
  EXPECT_NE(meter.lastTicks, 0u);
  EXPECT_TRUE(meter.seconds.empty());
}

TEST_F(FrameRateMeterTest, SteadySixtyAveragesSixtyWithTheFlagClear) {
  FrameRateMeter meter;
  meter.Update(false, false);
  const uint64_t frame = frequency / 60;
  for (int i = 0; i < 60 * 29; ++i)
    Frame(meter, frame);
  EXPECT_EQ(meter.averageFps, 0.0f) << "no average before 30 complete seconds";
  for (int i = 0; i < 60 * 11; ++i)
    Frame(meter, frame);
  EXPECT_NEAR(meter.averageFps, 60.0f, 0.01f);
  EXPECT_FALSE(meter.lowFrameRate);
  EXPECT_LE(meter.seconds.size(), 31u);
  for (auto it = std::next(meter.seconds.begin()); it != meter.seconds.end(); ++it) {
    EXPECT_EQ(it->ticks, frequency);
    EXPECT_NEAR(it->frames, 60.0f, 0.01f);
  }
}

TEST_F(FrameRateMeterTest, SteadyFifteenRaisesTheFlagAtTheEndOfSecondThirty) {
  FrameRateMeter meter;
  meter.Update(false, false);
  // One tick more than a fifteenth, so the 15th frame of every second just
  // crosses it: the 450th frame ends second 30.
  const uint64_t frame = frequency / 15 + 1;
  for (int i = 1; i < 450; ++i) {
    Frame(meter, frame);
    ASSERT_FALSE(meter.lowFrameRate) << "frame " << i;
  }
  Frame(meter, frame);
  EXPECT_TRUE(meter.lowFrameRate);
  EXPECT_NEAR(meter.averageFps, 15.0f, 0.01f);
  // Sticky: a fast stretch afterwards does not clear it.
  for (int i = 0; i < 60 * 40; ++i)
    Frame(meter, frequency / 60);
  EXPECT_GT(meter.averageFps, 50.0f);
  EXPECT_TRUE(meter.lowFrameRate);
}

TEST_F(FrameRateMeterTest, CutscenesMoviesAndTheirTailCountNothing) {
  FrameRateMeter meter;
  meter.Update(false, false);
  Frame(meter, frequency / 10);
  const uint64_t before = TotalTicks(meter);
  EXPECT_EQ(before, frequency / 10);
  for (int i = 0; i < 30; ++i)
    Frame(meter, frequency / 10, i % 2 == 0, i % 2 == 1);
  Frame(meter, frequency / 10, true, true);
  EXPECT_EQ(TotalTicks(meter), before);
  Frame(meter, frequency / 20);
  EXPECT_EQ(TotalTicks(meter), before + frequency / 20);
  ASSERT_EQ(meter.seconds.size(), 1u);
  EXPECT_FLOAT_EQ(meter.seconds.front().frames, 2.0f);
}

TEST_F(FrameRateMeterTest, ALongFrameIsSharedOverThreeBuckets) {
  FrameRateMeter meter;
  meter.Update(false, false);
  Frame(meter, frequency * 5 / 2);
  ASSERT_EQ(meter.seconds.size(), 3u);
  std::vector<NS_PYRN::FrameRateSecond> buckets(meter.seconds.begin(), meter.seconds.end());
  EXPECT_EQ(buckets[0].ticks, frequency / 2);
  EXPECT_EQ(buckets[1].ticks, frequency);
  EXPECT_EQ(buckets[2].ticks, frequency);
  EXPECT_NEAR(buckets[2].frames, 0.4f, 1e-6f);
  EXPECT_NEAR(buckets[1].frames, 0.6f - 0.6f * 0.333f, 1e-6f);
  EXPECT_NEAR(buckets[0].frames, 0.6f * 0.333f, 1e-6f);
}

TEST_F(FrameRateMeterTest, ACounterThatGoesBackOrStandsStillIsAPause) {
  FrameRateMeter meter;
  meter.UpdateAt(5000, false, false);
  meter.UpdateAt(1000, false, false);
  EXPECT_TRUE(meter.seconds.empty());
  EXPECT_EQ(meter.lastTicks, 1000u);
  meter.UpdateAt(1000, false, false);
  EXPECT_TRUE(meter.seconds.empty());
  meter.UpdateAt(1000 + frequency / 4, false, false);
  ASSERT_EQ(meter.seconds.size(), 1u);
  EXPECT_EQ(meter.seconds.front().ticks, frequency / 4);
}

TEST_F(FrameRateMeterTest, AStallLongerThanTheWindowKeepsThirtyBucketsAndTheNewest) {
  FrameRateMeter stalled;
  stalled.UpdateAt(1, false, false);
  stalled.UpdateAt(1 + frequency * 40 + frequency / 3, false, false);
  EXPECT_EQ(stalled.seconds.size(), 31u);
  EXPECT_EQ(stalled.seconds.front().ticks, frequency / 3);
  EXPECT_LT(stalled.averageFps, 1.0f / 30.0f);
  EXPECT_TRUE(stalled.lowFrameRate);
}

} // namespace
