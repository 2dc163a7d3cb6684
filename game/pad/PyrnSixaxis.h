#pragma once
// The motion-gesture recogniser: turns a short swing or shake of a motion-
// sensing pad (virtual analog keys 12 to 15 of the default profile) into a
// gesture number, reported on exactly one frame, the third quiet one after
// the motion. Capture runs only while the plain bottom face button (key 46)
// is held, no blocking menu is open and the pad manager's gesture request
// stands; every new capture starts from a flattened history.
//
// Main thread; the pad manager owns one and updates it after pad 0.
#include <cstdint>

namespace NS_PYRN {

class DbgMenuNode;
class DbgMenuStaticLabelNode;
class PadDebugDraw;

// tag_GESTURE_TYPE.
enum tag_GESTURE_TYPE : int32_t {
  kGestureNone = -1,
  kGestureSwingXNegative = 2,
  kGestureSwingXPositive = 3,
  kGestureTwistLastPositive = 6,
  kGestureTwistLastNegative = 7,
  kGestureSwingYNegative = 8,
  kGestureSwingYPositive = 9,
  kGestureShake = 12,
};

constexpr int32_t kSixaxisHistory = 32;
constexpr int32_t kSixaxisAxes = 4;

// Where the samples come from: the four values and whether the capture key
// is held. Without a source the recogniser reads pad 0 through a default
// pad view.
using SixaxisSampleSource = void (*)(void* context, float values[kSixaxisAxes], bool* captureKeyOn);

class PyrnSixaxis {
public:
  PyrnSixaxis();
  virtual ~PyrnSixaxis();
  PyrnSixaxis(const PyrnSixaxis&) = delete;
  PyrnSixaxis& operator=(const PyrnSixaxis&) = delete;

  // A page "Sixaxis" under the parent: the graph switch, the gesture and
  // capture state, and the four multipliers (0 to 1); nothing without one.
  virtual void BuildDebugMenu(DbgMenuNode* parent);

  void SetSampleSource(SixaxisSampleSource source, void* context) {
    source_ = source;
    sourceContext_ = context;
  }
  void Update(float frameTime, bool inputFlag);
  // The graphs of the four axes, when debug drawing is on; nothing into a
  // null buffer.
  void DrawDebug(PadDebugDraw* draw) const;

  tag_GESTURE_TYPE GetGestureType() const { return static_cast<tag_GESTURE_TYPE>(gestureType_); }
  bool IsInputEnabled() const { return inputEnabled_; }
  void SetDebugDraw(bool on) { debugDraw_ = on; }
  bool IsDebugDraw() const { return debugDraw_; }
  float GetBoundMul(int32_t axis) const { return boundMul_[axis]; }
  void SetBoundMul(int32_t axis, float value) { boundMul_[axis] = value; }
  DbgMenuStaticLabelNode* GetDebugNode() const { return debugNode_; }

  struct Sample {
    float value = 0.0f;
    float delta = 0.0f;
    float runPeak = 0.0f;
  };
  // Sample `age` of the axis, 0 the newest.
  const Sample& GetSample(int32_t age, int32_t axis) const { return history_[(cursor_ + age) % kSixaxisHistory][axis]; }

private:
  struct Analysis {
    float peak[kSixaxisHistory];
    int32_t length[kSixaxisHistory];
    float sign[kSixaxisHistory];
    int32_t count;
  };
  struct Entries {
    float peak[kSixaxisHistory];
    int32_t count = 0;
    float maxPeak = 0.0f;
    int32_t maxIndex = -1;
    bool settled = false;
  };
  void ReadSample(float values[kSixaxisAxes], bool* captureKeyOn) const;
  void AnalyseAxis(int32_t axis);
  Entries WalkRuns(int32_t axis) const;
  tag_GESTURE_TYPE Classify(const Entries entries[kSixaxisAxes]) const;

  int32_t cursor_ = 0;
  Sample history_[kSixaxisHistory][kSixaxisAxes];
  Analysis analysis_[kSixaxisAxes];
  float boundMul_[kSixaxisAxes] = {1.3f, 1.0f, 1.0f, 0.7f};
  // A tag_GESTURE_TYPE, kept as its 32-bit value for the debug page.
  int32_t gestureType_ = kGestureNone;
  bool inputEnabled_ = false;
  DbgMenuStaticLabelNode* debugNode_ = nullptr;
  bool debugDraw_ = false;
  SixaxisSampleSource source_ = nullptr;
  void* sourceContext_ = nullptr;
};

} // namespace NS_PYRN
