#pragma once
// Value types that frame-stepped game code advances with the frame time: a
// countdown that expires once its time is used up and a stopwatch that adds
// up time while active. The arithmetic is 32-bit float on purpose, so a
// countdown of 0.5 s ticked with 1/60 s expires on the 30th tick.

namespace NS_PYRN {

struct CountdownTimer {
  float remaining = 0.0f;
  bool active = false;

  void Start(float time) {
    remaining = time;
    active = true;
  }
  void Tick(float dt) {
    if (remaining > 0.0f) remaining -= dt;
  }
  bool IsExpired() const { return remaining <= 0.0f; }
  void Clear() {
    remaining = 0.0f;
    active = false;
  }
  void Destruct() {}
};

struct Stopwatch {
  float time = 0.0f;
  bool active = false;

  void Clear() {
    time = 0.0f;
    active = false;
  }
  void Add(float dt) {
    if (active) time += dt;
  }
  void Destruct() {}
};

} // namespace NS_PYRN
