// Tests of the detectors: press edges, hold times, the repeat pulse trains
// the game's values give at 1/60 s, flicks with their time limit, and the
// suppressor's exclusions, combinations, carry-over and cancelled triggers.
#include <limits>
#include <vector>

#include "engine/input/detector/KSUserInputDetectors.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/engine/input/InputFakes.h"

namespace detector_test {

namespace {

constexpr float kDt = 1.0f / 60.0f;

template <class Policy> class DetectorTest : public testing::Test {
protected:
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  FakeDevice<Policy> device{heap};
  KSUI::KSUserInputMapper<Policy> mapper{heap};
  KSUI::KSUserInputTraits<Policy> traits{heap};

  template <class S> S* Setting() { return traits.template GetExtensionSetting<S>(false); }
  // One update: the keys the converters made, then the detectors in order.
  void Frame(std::initializer_list<int32_t> held, std::initializer_list<KSUID::UserInputExtension*> detectors) {
    device.ClearWorkingData();
    for (int32_t k : held)
      device.SetWorkingDigital(k, true);
    for (KSUID::UserInputExtension* d : detectors)
      d->Apply(&device, &mapper, &traits, kDt);
  }
  bool On(int32_t key) const { return device.IsWorkingDigitalOn(key); }
};
TYPED_TEST_SUITE(DetectorTest, Policies);

TYPED_TEST(DetectorTest, PressGivesOnePulsePerEdgeItIsSetFor) {
  KSUI::KSUserInputPressDetector press(this->heap);
  auto* s = this->template Setting<KSUI::KSUserInputPressDetectorSetting>();
  s->SetPress(1, true);
  s->SetRelease(2, true);
  s->SetPress(3, true);
  s->SetRelease(3, true);
  s->SetPress(4, false); // a record with flags 0: ignored
  ASSERT_EQ(s->GetRecordCount(), 4);
  EXPECT_EQ(s->GetRecord(2).flags, 3u);
  // Level per update for every key: off, off, held x3, off, off.
  const bool level[] = {false, false, true, true, true, false, false};
  std::vector<int> pulses[5];
  for (int u = 0; u < 7; ++u) {
    if (level[u])
      this->Frame({1, 2, 3, 4}, {&press});
    else
      this->Frame({}, {&press});
    for (int k = 1; k <= 4; ++k)
      if (this->On(k)) pulses[k].push_back(u);
  }
  EXPECT_EQ(pulses[1], (std::vector<int>{2}));
  EXPECT_EQ(pulses[2], (std::vector<int>{5}));
  EXPECT_EQ(pulses[3], (std::vector<int>{2, 5}));
  EXPECT_EQ(pulses[4], (std::vector<int>{2, 3, 4})); // untouched
}

TYPED_TEST(DetectorTest, AKeyHeldAtResetPulsesOnlyAfterTheNextPress) {
  KSUI::KSUserInputPressDetector press(this->heap);
  this->template Setting<KSUI::KSUserInputPressDetectorSetting>()->SetPress(1, true);
  this->Frame({}, {&press});
  this->Frame({1}, {&press});
  EXPECT_TRUE(this->On(1));
  press.Reset();
  this->Frame({1}, {&press});
  EXPECT_FALSE(this->On(1));
  this->Frame({1}, {&press});
  EXPECT_FALSE(this->On(1));
  this->Frame({}, {&press});
  this->Frame({1}, {&press});
  EXPECT_TRUE(this->On(1));
}

TYPED_TEST(DetectorTest, HoldLetsAKeyThroughFromTheUpdateItsTimeIsReached) {
  const struct {
    float holdTime;
    int firstOn; // 1-based update
  } cases[] = {{1.0f, 61}, {0.1f, 7}, {0.001f, 1}, {0.0f, 1}, {-1.0f, 1}};
  for (const auto& k : cases) {
    KSUI::KSUserInputHoldDetector hold(this->heap);
    this->template Setting<KSUI::KSUserInputHoldDetectorSetting>()->SetHoldTime(7, k.holdTime);
    int firstOn = 0;
    for (int u = 1; u <= 70 && !firstOn; ++u) {
      this->Frame({7}, {&hold});
      if (this->On(7)) firstOn = u;
    }
    EXPECT_EQ(firstOn, k.firstOn) << k.holdTime;
    this->Frame({}, {&hold}); // a release starts the count over
    this->Frame({7}, {&hold});
    EXPECT_EQ(this->On(7), k.firstOn == 1) << k.holdTime;
  }
}

TYPED_TEST(DetectorTest, RepeatPulsesFollowTheGamesTimings) {
  const struct {
    float firstDelay, interval;
    std::vector<int> updates;
  } cases[] = {
      {14.0f / 60, 7.0f / 60, {0, 15, 23, 31, 39}},
      {0.2f, 4.0f / 60, {0, 13, 18, 23, 28}},
      {13.0f / 60, 2.0f / 60, {0, 14, 17, 20}},
      {2.0f, 2.0f / 60, {0, 121, 124, 127}},
      {0.0f, 2.0f / 60, {0, 1, 4, 7}},
  };
  for (const auto& k : cases) {
    KSUI::KSUserInputRepeatDetector repeat(this->heap);
    this->template Setting<KSUI::KSUserInputRepeatDetectorSetting>()->SetRepeat(9, k.interval, k.firstDelay);
    std::vector<int> seen;
    for (int u = 0; u <= k.updates.back(); ++u) {
      this->Frame({9}, {&repeat});
      if (this->On(9)) seen.push_back(u);
    }
    EXPECT_EQ(seen, k.updates) << k.firstDelay << " " << k.interval;
  }
}

TYPED_TEST(DetectorTest, ASuppressionBeforeTheRepeatRestartsItsPulses) {
  KSUI::KSUserInputSuppressor suppressor(this->heap);
  KSUI::KSUserInputRepeatDetector repeat(this->heap);
  this->template Setting<KSUI::KSUserInputSuppressorSetting>()->AddSuppression(2, 9, false);
  this->template Setting<KSUI::KSUserInputRepeatDetectorSetting>()->SetRepeat(9, 7.0f / 60, 14.0f / 60);
  std::vector<int> seen;
  for (int u = 0; u < 30; ++u) {
    // Key 2 is held in updates 5 and 6; the suppression carries into 7.
    if (u == 5 || u == 6)
      this->Frame({2, 9}, {&suppressor, &repeat});
    else
      this->Frame({9}, {&suppressor, &repeat});
    if (this->On(9)) seen.push_back(u);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 8, 23}));
}

TYPED_TEST(DetectorTest, IntervalZeroLeavesTheKeyAlone) {
  KSUI::KSUserInputRepeatDetector repeat(this->heap);
  this->template Setting<KSUI::KSUserInputRepeatDetectorSetting>()->SetRepeat(9, 0.0f, 0.1f);
  for (int u = 0; u < 5; ++u) {
    this->Frame({9}, {&repeat});
    EXPECT_TRUE(this->On(9));
  }
}

TYPED_TEST(DetectorTest, FlickFiresWhenHomeAgainWithinTheLimit) {
  auto& d = this->device;
  // Key 30 is on while the stick is to the right.
  this->mapper.AddAA2D(30, 0, 1, 0.5f, 1.0f, -0.3f, 0.3f, {});
  auto* s = this->template Setting<KSUI::KSUserInputFillipDetectorSetting>();
  s->SetFlick(30, -0.1f, 0.1f, -0.1f, 0.1f, 0.2f);
  s->SetFlick(30, -0.2f, 0.2f, -0.2f, 0.2f, 0.2f); // replaces
  ASSERT_EQ(s->GetRecordCount(), 1);
  // Home for 3 updates, out to the zone, `away` updates later home again.
  auto attempt = [&](int away, KSUI::KSUserInputFillipDetector& flick) {
    std::vector<int> fired;
    int u = 0;
    auto step = [&](float x) {
      d.raw[0] = x;
      d.raw[1] = 0.0f;
      this->Frame({}, {&flick});
      if (this->On(30)) fired.push_back(u);
      ++u;
    };
    for (int i = 0; i < 3; ++i)
      step(0.0f);
    step(0.8f); // reached
    for (int i = 1; i < away; ++i)
      step(0.8f);
    step(0.0f); // home
    step(0.0f);
    return fired;
  };
  {
    KSUI::KSUserInputFillipDetector flick(this->heap);
    EXPECT_EQ(attempt(10, flick), (std::vector<int>{13}));
  }
  {
    KSUI::KSUserInputFillipDetector flick(this->heap);
    EXPECT_EQ(attempt(11, flick), (std::vector<int>{}));
  }
  {
    KSUI::KSUserInputFillipDetector flick(this->heap);
    EXPECT_EQ(attempt(40, flick), (std::vector<int>{})); // lingering
  }
}

TYPED_TEST(DetectorTest, FlickRulesLeaveOtherKeysAloneAndShareStatePerKey) {
  auto& d = this->device;
  this->mapper.AddAA2D(30, 0, 1, 0.5f, 1.0f, -0.3f, 0.3f, {});
  this->mapper.AddAA2D(30, 2, 3, 0.5f, 1.0f, -0.3f, 0.3f, {});   // the same key from another stick
  this->mapper.AddAA2D(31, 0, 1, -1.0f, -0.5f, -0.3f, 0.3f, {}); // no rule
  this->template Setting<KSUI::KSUserInputFillipDetectorSetting>()->SetFlick(30, -0.1f, 0.1f, -0.1f, 0.1f, 0.5f);
  KSUI::KSUserInputFillipDetector flick(this->heap);
  this->Frame({31}, {&flick});
  EXPECT_TRUE(this->On(31));
  EXPECT_EQ(flick.GetStateCount(), 1);
  // Stick 2-3 rests at home. When stick 0-1 reaches the zone the shared
  // record says "reached", and the later context, at home, completes the
  // flick: with a record per context nothing would fire.
  const struct {
    float x;
    bool on;
  } steps[] = {{0.0f, false}, {0.8f, true}, {0.0f, false}};
  for (const auto& k : steps) {
    d.raw[0] = k.x;
    this->Frame({}, {&flick});
    EXPECT_EQ(this->On(30), k.on) << k.x;
  }
}

TYPED_TEST(DetectorTest, NaNOrInfiniteStickValuesAreNeitherHomeNorInTheZone) {
  auto& d = this->device;
  this->mapper.AddAA2D(30, 0, 1, 0.5f, 1.0f, -0.3f, 0.3f, {});
  this->template Setting<KSUI::KSUserInputFillipDetectorSetting>()->SetFlick(30, -0.1f, 0.1f, -0.1f, 0.1f, 0.2f);
  KSUI::KSUserInputFillipDetector flick(this->heap);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Home, then values that are nowhere, then home: no flick, since the
  // zone was never reached.
  for (float x : {0.0f, nan, inf, -inf, nan, 0.0f}) {
    d.raw[0] = x;
    this->Frame({}, {&flick});
    EXPECT_FALSE(this->On(30)) << x;
  }
  // Reached, then NaN: the attempt runs on and times out.
  bool fired = false;
  for (float x : {0.0f, 0.8f, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, 0.0f}) {
    d.raw[0] = x;
    this->Frame({}, {&flick});
    fired = fired || this->On(30);
  }
  EXPECT_FALSE(fired);
}

TYPED_TEST(DetectorTest, SuppressorExclusionsCombinationsAndCarryOver) {
  KSUI::KSUserInputSuppressor sup(this->heap);
  auto* s = this->template Setting<KSUI::KSUserInputSuppressorSetting>();
  s->AddExclusion(1, 2, false);
  s->AddExclusion(3, 4, true);
  s->AddCombination(10, 5, 6);
  s->AddCombination(11, 5, 6, 7);
  auto frame = [&](std::initializer_list<int32_t> held) {
    this->Frame(held, {&sup});
    std::vector<int> on;
    for (int k = 1; k <= 11; ++k)
      if (this->On(k)) on.push_back(k);
    return on;
  };
  using V = std::vector<int>;
  EXPECT_EQ(frame({2}), V({2}));
  EXPECT_EQ(frame({1, 2}), V({2})); // the one held first wins
  EXPECT_EQ(frame({1}), V({}));     // 1 was suppressed last update: still cleared
  EXPECT_EQ(frame({1}), V({1}));
  sup.Reset();
  EXPECT_EQ(frame({1, 2}), V({1})); // together: the first rule's trigger wins
  EXPECT_EQ(frame({3}), V({3}));
  EXPECT_EQ(frame({4}), V({})); // suppressed in the last update
  EXPECT_EQ(frame({4}), V({4}));
  EXPECT_EQ(frame({3, 4}), V({})); // one-way with cancel: both off
  EXPECT_EQ(frame({5, 6}), V({5, 6, 10}));
  EXPECT_EQ(frame({5, 6, 7}), V({5, 6, 7, 10, 11}));
  EXPECT_EQ(frame({5, 7}), V({5, 7}));
  s->AddSuppression(3, 4, false); // the same rule: its flag replaced
  EXPECT_EQ(s->GetRecordCount(), 5);
  EXPECT_EQ(frame({3, 4}), V({3}));
}

TYPED_TEST(DetectorTest, DetectorsWithoutRulesOnlyCreateTheirSettings) {
  KSUI::KSUserInputPressDetector press(this->heap);
  KSUI::KSUserInputHoldDetector hold(this->heap);
  KSUI::KSUserInputRepeatDetector repeat(this->heap);
  KSUI::KSUserInputFillipDetector flick(this->heap);
  KSUI::KSUserInputSuppressor sup(this->heap);
  this->mapper.AddAA2D(30, 0, 1, -1.0f, 1.0f, -1.0f, 1.0f, {});
  this->Frame({1, 30, 255}, {&press, &hold, &repeat, &flick, &sup});
  EXPECT_TRUE(this->On(1) && this->On(30) && this->On(255));
  EXPECT_EQ(this->traits.GetSettingCount(), 10);
}

TYPED_TEST(DetectorTest, KeysOutsideTheDigitalRangeAreRefusedWhenSet) {
  EXPECT_DEATH(this->template Setting<KSUI::KSUserInputPressDetectorSetting>()->SetPress(256, true), "out of range");
  EXPECT_DEATH(this->template Setting<KSUI::KSUserInputHoldDetectorSetting>()->SetHoldTime(-1, 1.0f), "out of range");
  EXPECT_DEATH(this->template Setting<KSUI::KSUserInputRepeatDetectorSetting>()->SetRepeat(300, 1, 1), "out of range");
  EXPECT_DEATH(this->template Setting<KSUI::KSUserInputSuppressorSetting>()->AddSuppression(0xFFFFFFFFu, 1, false),
               "out of range");
  EXPECT_DEATH(this->template Setting<KSUI::KSUserInputSuppressorSetting>()->AddCombination(1, 2, 256), "out of range");
  EXPECT_DEATH(this->template Setting<KSUI::KSUserInputFillipDetectorSetting>()->SetFlick(256, 0, 0, 0, 0, 1),
               "out of range");
}

} // namespace

} // namespace detector_test
