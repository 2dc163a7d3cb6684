#pragma once
// Measures the frame rate the player gets while walking the world: frames are
// counted into one-second buckets of the performance counter, the last 30
// seconds give an average, and a sticky flag goes up once that average falls
// to 15 frames per second or below. Frames during a cutscene or a movie, and
// stretches where the counter stands still or runs backwards, count for
// nothing. Main thread only.
#include <cstdint>

#include "engine/runtime/container/KSContainers.h"

namespace NS_PYRN {

struct FrameRateSecond {
  // Never more than one second's worth (the counter frequency).
  uint64_t ticks = 0;
  // Fractional at the bucket's edges.
  float frames = 0.0f;
};

class FrameRateMeter {
public:
  static constexpr int32_t kWindowSeconds = 30;
  static constexpr float kLowFrameRate = 15.0f;

  // The per-frame step on the platform clock.
  void Update(bool cutscenePlaying, bool moviePlaying);
  // The same step with the counter reading given.
  void UpdateAt(uint64_t now, bool cutscenePlaying, bool moviePlaying);

  uint64_t lastTicks = 0;
  float averageFps = 0.0f;
  bool lowFrameRate = false;
  // Newest first.
  KSUT::KSList<FrameRateSecond> seconds;

private:
  void CompleteSecond();
};

// The name the game-flow steps use.
using FpsMeter = FrameRateMeter;

} // namespace NS_PYRN
