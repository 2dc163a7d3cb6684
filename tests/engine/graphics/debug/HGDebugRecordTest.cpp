// The debug record: timers of two frames, flips, the one-shot debug values
// and the debug system entity's kinds 72 and 73.
#include "engine/graphics/debug/HGDebugRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/graphics/debug/HGDebugItem.h"
#include "engine/graphics/debug/HGDebugSystemEntity.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using namespace KSHG;
using graphics_test::SystemFixture;

void ExpectCleared(const HGPhaseTimer& t) {
  EXPECT_EQ(t.total, 0u);
  EXPECT_EQ(t.longest, 0u);
  EXPECT_EQ(t.start, 0u);
  EXPECT_EQ(t.count, 0u);
  EXPECT_FALSE(t.running);
}

TEST(HGDebugRecordTest, StartsCleared) {
  SystemFixture f;
  HGDebugRecord record(&f.system);
  EXPECT_EQ(record.GetCurrentFrame(), 0);
  for (int k = 0; k < kHGPhaseTimerCount; ++k) {
    ExpectCleared(record.GetTimer(k));
    ExpectCleared(record.GetPreviousTimer(k));
  }
  EXPECT_EQ(record.GetDebugValue(0), 0);
  EXPECT_EQ(record.GetDebugValue(1), 0);
  EXPECT_EQ(record.GetPreviousCounter(0) + record.GetPreviousCounter(1), 0u);
  ASSERT_NE(record.GetRootGroup(), nullptr);
  EXPECT_EQ(record.GetRootGroup()->groupValue, 0u);
  EXPECT_EQ(record.GetRootGroup()->values[3], 0u);
}

TEST(HGDebugRecordTest, TimersAccumulateIntervalsOfTheirFrame) {
  HGPhaseTimer t;
  t.Start(100);
  EXPECT_TRUE(t.running);
  t.Stop(130);
  t.Start(200);
  t.Stop(210);
  t.Start(300);
  t.Stop(300); // the same tick: adds 0, still counts
  t.Start(400);
  t.Stop(390); // the counter did not advance past the start
  EXPECT_FALSE(t.running);
  EXPECT_EQ(t.count, 4u);
  EXPECT_EQ(t.total, 40u);
  EXPECT_EQ(t.longest, 30u);
}

TEST(HGDebugRecordTest, TheClockedFormMeasuresSomethingNonNegative) {
  HGPhaseTimer t;
  t.Start();
  t.Stop();
  EXPECT_EQ(t.count, 1u);
  EXPECT_EQ(t.total, t.longest);
}

TEST(HGDebugRecordTest, FlipsAlternateFramesAndClearTheNewOne) {
  SystemFixture f;
  HGDebugRecord record(&f.system);
  record.GetTimer(2).Start(10);
  record.GetTimer(2).Stop(25);
  record.GetCounter(1) = 9;
  record.Flip();
  EXPECT_EQ(record.GetCurrentFrame(), 1);
  EXPECT_EQ(record.GetPreviousTimer(2).total, 15u);
  EXPECT_EQ(record.GetPreviousCounter(1), 9u);
  record.GetTimer(5).Start(1);
  record.GetTimer(5).Stop(2);
  record.Flip();
  EXPECT_EQ(record.GetCurrentFrame(), 0);
  ExpectCleared(record.GetTimer(2));
  EXPECT_EQ(record.GetCounter(1), 0u);
  EXPECT_EQ(record.GetPreviousTimer(5).count, 1u);
  ExpectCleared(record.GetPreviousTimer(2));
}

TEST(HGDebugRecordTest, TheSystemFlipsItsRecordAtEverySubmission) {
  SystemFixture f;
  HGDebugRecord* record = f.system.GetDebugRecord();
  ASSERT_NE(record, nullptr);
  record->GetTimer(1).Start(1);
  record->GetTimer(1).Stop(4);
  f.system.SubmitFrame();
  EXPECT_EQ(record->GetCurrentFrame(), 1);
  EXPECT_EQ(record->GetPreviousTimer(1).total, 3u);
}

TEST(HGDebugRecordTest, DebugValuesAreOneShot) {
  SystemFixture f;
  HGDebugRecord record(&f.system);
  record.SetDebugValue(1, 5);
  EXPECT_TRUE(record.IsDebugValueSet(1));
  EXPECT_FALSE(record.ConsumeDebugValue(0));
  EXPECT_TRUE(record.ConsumeDebugValue(1));
  EXPECT_EQ(record.GetDebugValue(1), 0);
  EXPECT_FALSE(record.ConsumeDebugValue(1));
  record.SetDebugValue(2, 5); // ignored
  EXPECT_THAT(PanicMessageOf([&] { record.GetDebugValue(2); }), testing::HasSubstr("no debug value 2"));
  EXPECT_THAT(PanicMessageOf([&] { record.GetTimer(8); }), testing::HasSubstr("no phase timer 8"));
}

TEST(HGDebugRecordTest, TheDebugSystemEntitySetsValuesThroughKind72) {
  SystemFixture f;
  HGDebugRecord* record = f.system.GetDebugRecord();
  const uint32_t handle = CreateDebugSystemEntity(&f.system);
  RecordSetDebugValue(f.Recording(), handle, 0, -3);
  RecordSetDebugValue(f.Recording(), handle, 1, 8);
  RecordSetDebugValue(f.Recording(), handle, 2, 99);          // ignored
  RecordSetDebugValue(f.Recording(), handle, 0xFFFFFFFFu, 1); // ignored
  HGRecordCommand<kHGCommandDebugReserved73>(f.Recording(), handle, 0u, 1u);
  uint32_t after = 0;
  RecordSet(f.Recording(), handle, &after, 77u); // basic kinds still reach the base
  const HGReplayCounts counts = f.system.SubmitFrame();
  EXPECT_EQ(counts.executed, 6u);
  EXPECT_EQ(record->GetDebugValue(0), -3);
  EXPECT_EQ(record->GetDebugValue(1), 8);
  EXPECT_EQ(after, 77u);
  EXPECT_STREQ(f.system.GetEntityName(handle), "HGDebugSystemEntity");
  RecordRelease(f.Recording(), handle);
  f.system.SubmitFrame();
}

} // namespace
