// This file implements the frame-rate meter's bucket accounting.
#include "game/sys/frame/FrameRateMeter.h"

#include "engine/runtime/KSRuntime.h"
#include "platform/os/time/Clock.h"

namespace NS_PYRN {

namespace {

// floor(over * 1000 / elapsed) without overflowing for long stalls; over is
// below elapsed, so the result is below 1000.
uint64_t PerMille(uint64_t over, uint64_t elapsed) {
  if (over <= UINT64_MAX / 1000) return over * 1000 / elapsed;
  return over / (elapsed / 1000);
}

} // namespace

void FrameRateMeter::Update(bool cutscenePlaying, bool moviePlaying) {
  UpdateAt(static_cast<uint64_t>(platform::os::PerformanceCounter()), cutscenePlaying, moviePlaying);
}

// A counter that went backwards is a pause too: its unsigned difference would
// be a stall of centuries, and the loop below would walk it a second at a time.
void FrameRateMeter::UpdateAt(uint64_t now, bool cutscenePlaying, bool moviePlaying) {
  if (lastTicks != 0 && !cutscenePlaying && !moviePlaying && now > lastTicks) {
    uint64_t elapsed = now - lastTicks;
    float weight = 1.0f;
    for (;;) {
      const uint64_t frequency = static_cast<uint64_t>(KSSY::KSGetPerformanceFrequency());
      if (seconds.empty() || seconds.front().ticks >= frequency) seconds.push_front(FrameRateSecond{});
      FrameRateSecond& bucket = seconds.front();
      bucket.ticks += elapsed;
      if (bucket.ticks <= frequency) {
        bucket.frames += weight;
        break;
      }
      const uint64_t over = bucket.ticks - frequency;
      bucket.ticks = frequency;
      const float carried = static_cast<float>(PerMille(over, elapsed)) * weight / 1000.0f;
      bucket.frames += weight - carried;
      CompleteSecond();
      elapsed = over;
      weight = carried;
    }
  }
  lastTicks = now;
}

void FrameRateMeter::CompleteSecond() {
  float sum = 0.0f;
  int32_t counted = 0;
  auto it = seconds.begin();
  for (; it != seconds.end() && counted < kWindowSeconds; ++it, ++counted)
    sum += it->frames;
  seconds.erase(it, seconds.end());
  if (counted == kWindowSeconds) {
    averageFps = sum / static_cast<float>(kWindowSeconds);
    if (averageFps <= kLowFrameRate) lowFrameRate = true;
  }
}

} // namespace NS_PYRN
