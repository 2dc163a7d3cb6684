// This file implements the motion-gesture recogniser.
#include "game/pad/PyrnSixaxis.h"

#include <cmath>
#include <cstring>

#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/value/DbgMenuBoolItems.h"
#include "game/debugmenu/value/DbgMenuValueItems.h"
#include "game/pad/PadMan.h"
#include "game/pad/PadViews.h"

namespace NS_PYRN {

namespace {

constexpr int32_t kCaptureKey = 46;
constexpr int32_t kFirstAxisKey = 12;
constexpr float kNoiseFloor = 0.1f;
constexpr float kGestureFloor = 0.16f;
// A quiet stretch this long ends a motion.
constexpr int32_t kQuietRun = 2;
// The motion stopped exactly this many samples ago.
constexpr int32_t kSettledAt = 3;
// More recorded runs than this on the dominant axis make a shake.
constexpr int32_t kShakeEntries = 5;
constexpr uint64_t kSixaxisIgnoredMenus = (uint64_t{1} << 7) | (uint64_t{1} << 11) | (uint64_t{1} << 31);

float SignOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

} // namespace

PyrnSixaxis::PyrnSixaxis() { std::memset(analysis_, 0, sizeof analysis_); }

PyrnSixaxis::~PyrnSixaxis() {
  if (debugNode_ != nullptr) debugNode_->DetachFromParent();
}

void PyrnSixaxis::BuildDebugMenu(DbgMenuNode* parent) {
  if (debugNode_ != nullptr) return;
  debugNode_ = AddDbgMenuStaticLabelNode(parent, u"Sixaxis");
  if (debugNode_ == nullptr) return;
  debugNode_->AddBoolTweakerOnOff(u"【%s】<EnableDbgDraw", &debugDraw_, true);
  debugNode_->AdoptChild(DbgMenuValLabel<int32_t>::Create(u"【%d】<GestureType", &gestureType_));
  debugNode_->AddBoolValLabelTrueFalse(u"【%s】<IsInputEnable", &inputEnabled_);
  constexpr const char16_t* kLabels[kSixaxisAxes] = {u"【%.2f】<BoundMul[0]", u"【%.2f】<BoundMul[1]",
                                                     u"【%.2f】<BoundMul[2]", u"【%.2f】<BoundMul[3]"};
  for (int32_t a = 0; a < kSixaxisAxes; ++a)
    debugNode_->AdoptChild(DbgMenuTweaker<float>::Create(kLabels[a], &boundMul_[a], 0.0f, 1.0f, 0.01f, false, 1.0f));
}

void PyrnSixaxis::ReadSample(float values[kSixaxisAxes], bool* captureKeyOn) const {
  if (source_ != nullptr) {
    source_(sourceContext_, values, captureKeyOn);
    return;
  }
  const DefaultPad pad(PadMan::GetPad(0));
  for (int32_t a = 0; a < kSixaxisAxes; ++a)
    values[a] = pad.GetAnalog(kFirstAxisKey + a);
  *captureKeyOn = pad.IsKeyOn(kCaptureKey);
}

void PyrnSixaxis::Update(float, bool inputFlag) {
  const int32_t previous = cursor_;
  cursor_ = (cursor_ + kSixaxisHistory - 1) % kSixaxisHistory;
  float values[kSixaxisAxes] = {};
  bool captureKey = false;
  ReadSample(values, &captureKey);
  for (int32_t a = 0; a < kSixaxisAxes; ++a) {
    Sample& sample = history_[cursor_][a];
    sample.value = values[a];
    sample.delta = values[a] - history_[previous][a].value;
    sample.runPeak = 0.0f;
  }

  if (captureKey && (GetOpenMenuMask() & ~kSixaxisIgnoredMenus) == 0 && inputFlag) {
    // A new capture forgets older motion.
    if (!inputEnabled_)
      for (auto& row : history_)
        for (int32_t a = 0; a < kSixaxisAxes; ++a)
          row[a] = Sample{values[a], 0.0f, 0.0f};
    inputEnabled_ = true;
  } else {
    inputEnabled_ = false;
  }

  for (int32_t a = 0; a < kSixaxisAxes; ++a)
    AnalyseAxis(a);

  gestureType_ = kGestureNone;
  if (!inputEnabled_) return;
  Entries entries[kSixaxisAxes];
  for (int32_t a = 0; a < kSixaxisAxes; ++a)
    entries[a] = WalkRuns(a);
  gestureType_ = Classify(entries);
}

void PyrnSixaxis::AnalyseAxis(int32_t axis) {
  float d[kSixaxisHistory];
  for (int32_t i = 0; i < kSixaxisHistory; ++i) {
    d[i] = boundMul_[axis] * GetSample(i, axis).delta;
    if (std::fabs(d[i]) < kNoiseFloor) d[i] = 0.0f;
  }
  Analysis& runs = analysis_[axis];
  runs.count = 0;
  for (int32_t i = 0; i < kSixaxisHistory;) {
    const int32_t start = i;
    const float sign = SignOf(d[i]);
    float peak = d[i];
    for (; i < kSixaxisHistory && SignOf(d[i]) == sign; ++i)
      if (std::fabs(d[i]) > std::fabs(peak)) peak = d[i];
    runs.sign[runs.count] = sign;
    runs.length[runs.count] = i - start;
    runs.peak[runs.count] = peak;
    ++runs.count;
    for (int32_t j = start; j < i; ++j)
      history_[(cursor_ + j) % kSixaxisHistory][axis].runPeak = peak;
  }
}

PyrnSixaxis::Entries PyrnSixaxis::WalkRuns(int32_t axis) const {
  const Analysis& runs = analysis_[axis];
  Entries entries;
  int32_t position = 0;
  bool firstIsQuiet = false;
  int32_t firstPosition = 0;
  for (int32_t r = 0; r < runs.count; ++r) {
    position += runs.length[r];
    if (runs.sign[r] != 0.0f) {
      if (entries.count == 0) firstPosition = position;
      const float peak = runs.peak[r];
      if (std::fabs(peak) > std::fabs(entries.maxPeak)) {
        entries.maxPeak = peak;
        entries.maxIndex = entries.count;
      }
      entries.peak[entries.count++] = peak;
    } else if (runs.length[r] > kQuietRun) {
      if (entries.count > 0) break;
      firstIsQuiet = true;
      firstPosition = position;
      entries.peak[entries.count++] = 0.0f;
    }
  }
  entries.settled = firstIsQuiet && firstPosition == kSettledAt;
  return entries;
}

tag_GESTURE_TYPE PyrnSixaxis::Classify(const Entries entries[kSixaxisAxes]) const {
  float m[kSixaxisAxes];
  for (int32_t a = 0; a < kSixaxisAxes; ++a)
    m[a] = std::fabs(entries[a].maxPeak);
  auto dominant = [&](int32_t axis) {
    if (!entries[axis].settled || m[axis] < kGestureFloor) return false;
    for (int32_t other = 0; other < kSixaxisAxes; ++other)
      if (m[axis] < m[other]) return false;
    return true;
  };
  auto swing = [&](int32_t axis, tag_GESTURE_TYPE positive, tag_GESTURE_TYPE negative) {
    const Entries& e = entries[axis];
    if (e.count > kShakeEntries) return kGestureShake;
    if (e.maxIndex == 1 || e.maxIndex == 2) return e.maxPeak > 0.0f ? positive : negative;
    return kGestureNone;
  };
  if (dominant(0)) return swing(0, kGestureSwingXPositive, kGestureSwingXNegative);
  if (dominant(1)) return swing(1, kGestureSwingYPositive, kGestureSwingYNegative);
  if (dominant(3)) {
    const Entries& e = entries[3];
    if (e.count > kShakeEntries) return kGestureShake;
    auto at = [&](int32_t i) { return i < e.count ? e.peak[i] : 0.0f; };
    float s1 = at(1);
    float s2 = at(2);
    if (std::fabs(s1) < kGestureFloor) {
      s1 = at(2);
      s2 = at(3);
    }
    if (s1 > kGestureFloor && s2 < -kGestureFloor) return kGestureTwistLastPositive;
    if (s1 < -kGestureFloor && s2 > kGestureFloor) return kGestureTwistLastNegative;
  }
  return kGestureNone;
}

void PyrnSixaxis::DrawDebug(PadDebugDraw* draw) const {
  if (!debugDraw_ || draw == nullptr) return;
  // One band per axis, the newest sample on the left, the value and the run
  // peak as two lines.
  constexpr float kLeft = 64.0f, kStep = 8.0f, kBand = 96.0f, kTop = 96.0f, kScale = 32.0f;
  constexpr uint32_t kValueColour = 0xFFFFFFFF, kPeakColour = 0xFF4040FF;
  for (int32_t a = 0; a < kSixaxisAxes; ++a) {
    const float base = kTop + kBand * static_cast<float>(a);
    for (int32_t i = 0; i + 1 < kSixaxisHistory; ++i) {
      const Sample& s0 = GetSample(i, a);
      const Sample& s1 = GetSample(i + 1, a);
      const float x0 = kLeft + kStep * static_cast<float>(i);
      const float x1 = x0 + kStep;
      draw->DrawLine(x0, base - s0.value * kScale, x1, base - s1.value * kScale, kValueColour);
      draw->DrawLine(x0, base - s0.runPeak * kScale, x1, base - s1.runPeak * kScale, kPeakColour);
    }
  }
}

} // namespace NS_PYRN
