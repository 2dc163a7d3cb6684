// This file implements the process clock: its modes, the counter, the tick and
// the one wait-until function.
#include "platform/os/time/Clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <mutex>

namespace platform::os {

namespace {

// Far enough from 0 that readings are never mistaken for "not started".
constexpr int64_t kCounterOrigin = int64_t{1} << 40;
constexpr int64_t kSpinMargin = 1000000; // sleep ends about 1 ms ahead of the target

int64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Readers never take a lock: the state is published under a sequence count
// that writers (serialised by a mutex) make odd while they change it.
struct ClockState {
  std::atomic<uint32_t> sequence{0};
  std::atomic<uint8_t> mode{static_cast<uint8_t>(ClockMode::Real)};
  std::atomic<double> scale{1.0};
  std::atomic<int64_t> anchorReal{0};    // monotonic time at the anchor
  std::atomic<int64_t> anchorCounter{0}; // counter at the anchor; in virtual mode the counter itself
  std::mutex writer;
};

ClockState& ClockStateOf() {
  static ClockState* state = [] {
    auto* s = new ClockState; // immortal: read by exit-time code
    s->anchorReal.store(MonotonicNanoseconds());
    s->anchorCounter.store(kCounterOrigin);
    return s;
  }();
  return *state;
}

// The state and the monotonic time, read together: a reading taken with the
// old state must not be extrapolated past the moment a writer re-anchored it,
// or a switch to a slower mode would turn the counter back.
struct Snapshot {
  ClockMode mode;
  double scale;
  int64_t anchorReal;
  int64_t anchorCounter;
  int64_t real;
};

Snapshot Read(const ClockState& s) {
  for (;;) {
    uint32_t before = s.sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    Snapshot snap{static_cast<ClockMode>(s.mode.load(std::memory_order_relaxed)),
                  s.scale.load(std::memory_order_relaxed), s.anchorReal.load(std::memory_order_relaxed),
                  s.anchorCounter.load(std::memory_order_relaxed), MonotonicNanoseconds()};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) == before) return snap;
  }
}

int64_t CounterAt(const Snapshot& snap) {
  int64_t elapsed = snap.real - snap.anchorReal;
  switch (snap.mode) {
  case ClockMode::Real:
    return snap.anchorCounter + elapsed;
  case ClockMode::Scaled:
    return snap.anchorCounter + static_cast<int64_t>(static_cast<double>(elapsed) * snap.scale);
  case ClockMode::Virtual:
    break;
  }
  return snap.anchorCounter;
}

// Runs a change with the sequence odd, so no reader sees half of it.
template <class Change> void Write(ClockState& s, Change&& change) {
  s.sequence.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  change();
  s.sequence.fetch_add(1, std::memory_order_release);
}

void SleepNanoseconds(int64_t nanoseconds) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  ts.tv_nsec = static_cast<decltype(ts.tv_nsec)>(nanoseconds % 1000000000);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool ValidScale(double scale) { return std::isfinite(scale) && scale > 0.0; }

} // namespace

bool SetClockConfig(const ClockConfig& config) {
  if (config.mode == ClockMode::Scaled && !ValidScale(config.scale)) return false;
  ClockState& s = ClockStateOf();
  std::lock_guard lock(s.writer);
  Snapshot old = Read(s);
  Write(s, [&] {
    // Timed inside the odd section, so every reading of the old state is older.
    old.real = MonotonicNanoseconds();
    const int64_t real = old.real, now = CounterAt(old);
    s.mode.store(static_cast<uint8_t>(config.mode), std::memory_order_relaxed);
    if (config.mode == ClockMode::Scaled) s.scale.store(config.scale, std::memory_order_relaxed);
    s.anchorReal.store(real, std::memory_order_relaxed);
    s.anchorCounter.store(now, std::memory_order_relaxed);
  });
  return true;
}

ClockConfig GetClockConfig() {
  Snapshot snap = Read(ClockStateOf());
  return ClockConfig{snap.mode, snap.scale};
}

bool ApplyClockSetting(std::string_view key, std::string_view value) {
  ClockConfig config = GetClockConfig();
  if (key == "Platform.Clock.Mode") {
    if (value == "real")
      config.mode = ClockMode::Real;
    else if (value == "scaled")
      config.mode = ClockMode::Scaled;
    else if (value == "virtual")
      config.mode = ClockMode::Virtual;
    else
      return false;
    return SetClockConfig(config);
  }
  if (key == "Platform.Clock.Scale") {
    double scale = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), scale);
    if (error != std::errc() || end != value.data() + value.size() || !ValidScale(scale)) return false;
    if (config.mode != ClockMode::Scaled) {
      // Kept for when the mode becomes scaled; the anchor need not move.
      ClockState& s = ClockStateOf();
      std::lock_guard lock(s.writer);
      Write(s, [&] { s.scale.store(scale, std::memory_order_relaxed); });
      return true;
    }
    config.scale = scale;
    return SetClockConfig(config);
  }
  return false;
}

int64_t PerformanceCounter() { return CounterAt(Read(ClockStateOf())); }

int64_t PerformanceFrequency() { return 1000000000; }

uint32_t TickMilliseconds() { return static_cast<uint32_t>(PerformanceCounter() / 1000000); }

bool AdvanceClock(int64_t nanoseconds) {
  ClockState& s = ClockStateOf();
  std::lock_guard lock(s.writer);
  if (static_cast<ClockMode>(s.mode.load(std::memory_order_relaxed)) != ClockMode::Virtual) return false;
  if (nanoseconds > 0) Write(s, [&] { s.anchorCounter.fetch_add(nanoseconds, std::memory_order_relaxed); });
  return true;
}

void WaitUntilCounter(int64_t target) {
  ClockState& s = ClockStateOf();
  for (;;) {
    Snapshot snap = Read(s);
    int64_t now = CounterAt(snap);
    if (now >= target) return;
    if (snap.mode == ClockMode::Virtual) {
      std::lock_guard lock(s.writer);
      // Another thread may have moved the clock or changed the mode meanwhile.
      if (static_cast<ClockMode>(s.mode.load(std::memory_order_relaxed)) == ClockMode::Virtual &&
          s.anchorCounter.load(std::memory_order_relaxed) < target)
        Write(s, [&] { s.anchorCounter.store(target, std::memory_order_relaxed); });
      continue;
    }
    double realLeft = static_cast<double>(target - now);
    if (snap.mode == ClockMode::Scaled) realLeft /= snap.scale;
    if (realLeft > static_cast<double>(kSpinMargin)) SleepNanoseconds(static_cast<int64_t>(realLeft) - kSpinMargin);
  }
}

} // namespace platform::os
