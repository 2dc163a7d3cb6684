// Tests of the motion-gesture recogniser: swings reported once, on the third
// quiet frame; the noise floor and the per-axis multipliers; capture that
// flattens the history when it starts; shakes; twists; the debug graphs; and
// once end to end through the pad manager with a test mapper set.
#include "game/pad/PyrnSixaxis.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/input/converter/KSUserInputConverters.h"
#include "game/pad/PadMan.h"
#include "game/pad/PadProfiles.h"
#include "tests/game/pad/PadManTestSupport.h"

namespace NS_PYRN {
namespace pyrn_sixaxis_test {

namespace {

namespace pad = platform::pad;
using test::kPadFrame;

// The samples the recogniser reads, set by the test.
struct Source {
  float values[kSixaxisAxes] = {};
  bool key = true;
  static void Read(void* context, float values[kSixaxisAxes], bool* key) {
    const auto* self = static_cast<const Source*>(context);
    for (int32_t a = 0; a < kSixaxisAxes; ++a)
      values[a] = self->values[a];
    *key = self->key;
  }
};

class SixaxisTest : public testing::Test {
protected:
  void SetUp() override {
    SetMenuStateQueries({});
    recogniser.SetSampleSource(&Source::Read, &source);
  }
  // Updates with the capture flag, the axis moved to `value` first.
  int32_t Step(int32_t axis, float value, bool flag = true) {
    source.values[axis] = value;
    recogniser.Update(kPadFrame, flag);
    return recogniser.GetGestureType();
  }
  // Each value in turn on the axis; the gesture after each update.
  std::vector<int32_t> Run(int32_t axis, const std::vector<float>& values) {
    std::vector<int32_t> out;
    for (const float v : values)
      out.push_back(Step(axis, v));
    return out;
  }
  Source source;
  PyrnSixaxis recogniser;
};

TEST_F(SixaxisTest, ASwingIsReportedOnceOnTheThirdQuietFrame) {
  struct Case {
    int32_t axis;
    float swing;
    int32_t gesture;
  } cases[] = {{0, 0.2f, 3}, {0, -0.2f, 2}, {1, 0.2f, 9}, {1, -0.2f, 8}};
  for (const Case& c : cases) {
    PyrnSixaxis fresh;
    fresh.SetSampleSource(&Source::Read, &source);
    source = Source();
    std::vector<int32_t> seen;
    for (const float v : {0.0f, 0.0f, c.swing, c.swing, c.swing, c.swing, c.swing}) {
      source.values[c.axis] = v;
      fresh.Update(kPadFrame, true);
      seen.push_back(fresh.GetGestureType());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, -1, -1, -1, -1, c.gesture, -1})) << c.axis << " " << c.swing;
  }
}

TEST_F(SixaxisTest, AxisTwoNeverGesturesButCompetes) {
  EXPECT_EQ(Run(2, {0.0f, 0.5f, 0.5f, 0.5f, 0.5f}), (std::vector<int32_t>{-1, -1, -1, -1, -1}));
}

TEST_F(SixaxisTest, NoiseUnderTheFloorNeverGesturesAndAxisZeroIsScaled) {
  // 0.09 a frame on every axis, up and down: 1.3 x 0.09 clears the floor on
  // axis 0 but never reaches a gesture.
  for (int i = 0; i < 64; ++i) {
    for (int32_t a = 0; a < kSixaxisAxes; ++a)
      source.values[a] = (i % 2 == 0) ? 0.09f : 0.0f;
    recogniser.Update(kPadFrame, true);
    ASSERT_EQ(recogniser.GetGestureType(), -1) << i;
  }
  // A raw 0.08 counts on axis 0 (1.3 x 0.08 = 0.104) and on no other.
  source = Source();
  recogniser.Update(kPadFrame, true);
  for (int32_t a = 0; a < kSixaxisAxes; ++a)
    source.values[a] = 0.08f;
  recogniser.Update(kPadFrame, true);
  EXPECT_NEAR(recogniser.GetSample(0, 0).runPeak, 0.104f, 1e-6f);
  for (int32_t a = 1; a < kSixaxisAxes; ++a)
    EXPECT_EQ(recogniser.GetSample(0, a).runPeak, 0.0f) << a;
}

TEST_F(SixaxisTest, StartingACaptureFlattensOlderMotion) {
  // The swing happens while the key is up; the capture then starts.
  source.key = false;
  Step(0, 0.0f);
  Step(0, 0.3f);
  source.key = true;
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i)
    seen.push_back(Step(0, 0.3f));
  EXPECT_EQ(seen, (std::vector<int32_t>{-1, -1, -1, -1}));
  EXPECT_TRUE(recogniser.IsInputEnabled());
  // Without the flattening the same motion gestures (the control).
  PyrnSixaxis control;
  Source always;
  control.SetSampleSource(&Source::Read, &always);
  std::vector<int32_t> controlSeen;
  for (const float v : {0.0f, 0.3f, 0.3f, 0.3f, 0.3f}) {
    always.values[0] = v;
    control.Update(kPadFrame, true);
    controlSeen.push_back(control.GetGestureType());
  }
  EXPECT_EQ(controlSeen, (std::vector<int32_t>{-1, -1, -1, -1, 3}));
}

TEST_F(SixaxisTest, ReleasingTheKeyOrABlockingMenuOrTheFlagStopsCapture) {
  Step(0, 0.0f);
  EXPECT_TRUE(recogniser.IsInputEnabled());
  source.key = false;
  Step(0, 0.0f);
  EXPECT_FALSE(recogniser.IsInputEnabled());
  source.key = true;
  Step(0, 0.0f, false);
  EXPECT_FALSE(recogniser.IsInputEnabled());
  static uint64_t mask = 0x10;
  SetMenuStateQueries({[] { return true; }, [] { return mask; }});
  Step(0, 0.0f);
  EXPECT_FALSE(recogniser.IsInputEnabled());
  mask = 0x800; // ignored family
  Step(0, 0.0f);
  EXPECT_TRUE(recogniser.IsInputEnabled());
  SetMenuStateQueries({});
}

TEST_F(SixaxisTest, AShakeOfMoreThanFiveRunsIsTwelve) {
  const std::vector<int32_t> seen = Run(0, {0.0f, 0.3f, 0.0f, 0.3f, 0.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(seen[9], 12);
  for (size_t i = 0; i < 9; ++i)
    EXPECT_EQ(seen[i], -1) << i;
}

TEST_F(SixaxisTest, ATwistOnAxisThreeIsNamedByItsLastSwing) {
  // Up then down: the last swing negative, the one before positive.
  EXPECT_EQ(Run(3, {0.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f}).back(), kGestureTwistLastNegative);
  PyrnSixaxis other;
  Source s;
  other.SetSampleSource(&Source::Read, &s);
  int32_t last = -1;
  for (const float v : {0.0f, -0.3f, 0.0f, 0.0f, 0.0f, 0.0f}) {
    s.values[3] = v;
    other.Update(kPadFrame, true);
    last = other.GetGestureType();
  }
  EXPECT_EQ(last, kGestureTwistLastPositive);
}

class Lines final : public PadDebugDraw {
public:
  void DrawLine(float, float, float, float, uint32_t) override { ++count; }
  int count = 0;
};

TEST_F(SixaxisTest, GraphsAreDrawnOnlyWhenSwitchedOnAndIntoABufferThatExists) {
  Lines lines;
  Step(0, 0.2f);
  recogniser.DrawDebug(&lines);
  EXPECT_EQ(lines.count, 0);
  recogniser.SetDebugDraw(true);
  recogniser.DrawDebug(&lines);
  EXPECT_EQ(lines.count, 2 * kSixaxisAxes * (kSixaxisHistory - 1));
  recogniser.DrawDebug(nullptr);
  EXPECT_EQ(GetKyDraw2(), nullptr) << "no graphics manager yet";
  static Lines installed;
  SetKyDraw2Source([](void*) -> PadDebugDraw* { return &installed; }, nullptr);
  EXPECT_EQ(GetKyDraw2(), &installed);
  SetKyDraw2Source(nullptr, nullptr);
}

// The recogniser's own source: a default view of pad 0, through a mapper set
// that writes key 12 from the B button (0.4) and key 46 from the A button.
class SixaxisEndToEnd : public test::PadFixture {
protected:
  void TearDown() override {
    if (PadMan::GetInstance() != nullptr && profile_) PadMan::GetPad(0)->PopProfile(3, profile_.get());
    PadMan::Destroy();
    profile_.reset();
    test::PadFixture::TearDown();
  }
  std::unique_ptr<PadProf> profile_;
};

TEST_F(SixaxisEndToEnd, ASwingThroughThePadIsAGesture) {
  profile_ = std::make_unique<PadProf>();
  profile_->GetMapper()->Lock();
  profile_->GetMapper()->AddD2A(12, rawkey::kB, 0.4f, {});
  profile_->GetMapper()->AddD2D(46, rawkey::kA, {});
  profile_->GetMapper()->Unlock();
  // A mapper set's extensions are those its traits hold settings for.
  InputTraits* traits = profile_->GetTraits();
  traits->Lock();
  traits->GetExtensionSetting<KSUI::KSUserInputDirectConverterSetting>(false);
  traits->GetExtensionSetting<KSUI::KSUserInputDAConverterSetting>(false);
  traits->SetVirtualDeadZone(12, 0.0f);
  traits->SetVirtualOffset(12, 0.0f);
  traits->SetVirtualScale(12, 1.0f);
  traits->SetVirtualLimit(12, 1.0f);
  traits->Unlock();
  pad::SetPadSlotConnected(0, true);
  PadMan::Create(&window_);
  PadDevice* pad0 = PadMan::GetPad(0);
  // The first update takes the option record's key entries, which rebuilds
  // the profiles; the test set goes on top afterwards.
  PadMan::Update(kPadFrame);
  pad0->PushProfile(3, profile_.get());
  pad::PadSlotState state;
  state.buttons = pad::kPadA;
  pad::SetPadSlotState(0, state);
  for (int i = 0; i < 70; ++i) { // the pad connects; the request stands
    PadMan::RequestGestureInput();
    PadMan::Update(kPadFrame);
  }
  ASSERT_TRUE(PadMan::GetSixaxis()->IsInputEnabled());
  std::vector<int32_t> seen;
  state.buttons = pad::kPadA | pad::kPadB; // B swings axis 0 to 0.4 and holds it
  pad::SetPadSlotState(0, state);
  for (int i = 0; i < 5; ++i) {
    PadMan::RequestGestureInput();
    PadMan::Update(kPadFrame);
    seen.push_back(PadMan::GetSixaxis()->GetGestureType());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{-1, -1, -1, 3, -1}));
  EXPECT_FLOAT_EQ(pad0->GetAnalog(12), 0.4f);
  pad::SetPadSlotConnected(0, false);
}

} // namespace

} // namespace pyrn_sixaxis_test
} // namespace NS_PYRN
