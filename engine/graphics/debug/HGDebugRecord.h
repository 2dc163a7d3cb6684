#pragma once
// The graphics system's debug record: the render thread's phase timings of
// two frames (the current one being filled, the previous one readable by the
// main thread), two per-frame counters, two one-shot debug values and the
// root of the debug item tree.
//
// Threads: timers and debug values are written on the render thread; Flip
// runs on the main thread while the render thread is idle between frames;
// previous-frame reads belong on the main thread between flips. No lock.
#include <cstdint>

namespace KSHG {

class HGDebugItemGroup;
class HGSystem;

// One phase of a frame, in performance-counter ticks.
struct HGPhaseTimer {
  uint64_t total = 0;
  uint64_t longest = 0;
  uint64_t start = 0;
  uint32_t count = 0;
  bool running = false;

  void Start();
  void Stop();
  // The same with the counter reading given.
  void Start(uint64_t now);
  void Stop(uint64_t now);
};

constexpr int32_t kHGPhaseTimerCount = 8;
constexpr uint32_t kHGDebugValueCount = 2;
// Debug value 0 asks for a lexer trace, 1 for a draw-plan debug report.
constexpr uint32_t kHGDebugValueLexerTrace = 0;
constexpr uint32_t kHGDebugValueDrawPlanReport = 1;

struct HGDebugFrame {
  HGPhaseTimer timers[kHGPhaseTimerCount];
};

class HGDebugRecord {
public:
  // The root group comes from the system's allocator.
  explicit HGDebugRecord(HGSystem* system);
  ~HGDebugRecord();
  HGDebugRecord(const HGDebugRecord&) = delete;
  HGDebugRecord& operator=(const HGDebugRecord&) = delete;

  // Makes the other frame current and clears it.
  void Flip();
  int32_t GetCurrentFrame() const { return currentFrame_; }
  // Timer k (0 to 7) of the current frame, and of the previous one.
  HGPhaseTimer& GetTimer(int32_t k);
  const HGPhaseTimer& GetPreviousTimer(int32_t k) const;
  // Counter 0 or 1 of the current and of the previous frame.
  uint64_t& GetCounter(int32_t which);
  uint64_t GetPreviousCounter(int32_t which) const;

  // Index 0 or 1; any other index stops the program.
  int32_t GetDebugValue(uint32_t index) const;
  bool IsDebugValueSet(uint32_t index) const { return GetDebugValue(index) != 0; }
  // A store to an index other than 0 or 1 is ignored: it comes from a
  // recorded command.
  void SetDebugValue(uint32_t index, int32_t value);
  // True once for a value that was set, which then reads 0.
  bool ConsumeDebugValue(uint32_t index);

  HGSystem* GetSystem() const { return system_; }
  HGDebugItemGroup* GetRootGroup() const { return rootGroup_; }

private:
  HGSystem* system_;
  HGDebugItemGroup* rootGroup_ = nullptr;
  int32_t debugValues_[kHGDebugValueCount] = {};
  HGDebugFrame frames_[2];
  // Grouped by counter: counter 0 of frames 0 and 1, then counter 1.
  uint64_t counters_[2][2] = {};
  int32_t currentFrame_ = 0;
};

} // namespace KSHG
