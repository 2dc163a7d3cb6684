#pragma once
// The game's CPU and GPU timing home: eight timing groups, one per area of
// the frame, each a slot for the whole group and 32 section slots, every slot
// a ring of 32 per-frame samples, and the "PERF MAN" debug page over them.
// Timing is switched off: the markers and group frame operations do nothing
// and the statistics answer 0, while the data model and the page stay whole.
// The stopwatch record is live; other subsystems keep it on slots of their
// own. Main thread only.
#include <cstdint>

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuNode;
class DbgMenuStaticLabelNode;

struct PerfStopwatch {
  uint64_t accumulated = 0;
  uint64_t reserved = 0;
  uint64_t pending = 0;
  int32_t stopCount = 0;
  int32_t depth = 0;

  uint64_t Reset() {
    *this = PerfStopwatch{};
    return 0;
  }
  // A nested start takes back what the outer section added since its start,
  // so nested time is not counted twice (unsigned: it may wrap).
  void Start() {
    if (depth > 0) accumulated -= pending;
    pending = 0;
    ++depth;
  }
  uint64_t Stop() {
    --depth;
    ++stopCount;
    return 0;
  }
  void Add(uint64_t ticks) {
    if (depth > 0) pending += ticks;
  }
};

struct PerfSample {
  uint64_t elapsed = 0;
  uint64_t second = 0;
  uint64_t third = 0;
};

struct PerfSlot {
  static constexpr int32_t kRingSize = 32;

  PerfStopwatch stopwatch;
  PerfSample samples[kRingSize];
  int32_t ringIndex = kRingSize - 1;

  // The sample at ringIndex + offset, the modulo never negative.
  const PerfSample& SampleAt(int32_t offset) const;
  const PerfSample& Current() const { return SampleAt(0); }

  // Timing is off: the statistics are 0 and nothing is recorded.
  uint64_t GetAverageTicks() const { return 0; }
  uint64_t GetPeakTicks() const { return 0; }
  int32_t GetCount() const { return 0; }
  void Record() {}
};

class PyrnPerfGroupDbgMenu {
public:
  static constexpr int32_t kSectionCount = 32;
  static constexpr int32_t kGroupLine = -1;
  static constexpr int32_t kSumLine = -2;

  // names: 32 entries (each may be null), or null for none.
  explicit PyrnPerfGroupDbgMenu(const char16_t* const* names);
  // Detaches the page; its parent deletes it.
  ~PyrnPerfGroupDbgMenu();
  PyrnPerfGroupDbgMenu(const PyrnPerfGroupDbgMenu&) = delete;
  PyrnPerfGroupDbgMenu& operator=(const PyrnPerfGroupDbgMenu&) = delete;

  PerfSlot total;
  PerfSlot sections[kSectionCount];
  const char16_t* const* names;
  DbgMenuNode* pageNode = nullptr;

  // Replaces the group's page under the parent; nothing without a parent or
  // a label.
  void BuildPage(DbgMenuNode* parent, const char16_t* label);
  void ReleasePage();

  // The line of an item: -1 the group, -2 the sum, 0..31 a section.
  void PrintLine(DbgMenuDraw& draw, int32_t value);
  DbgMenuNode* OnInput(DbgMenuCtrl& ctrl, int32_t value);

  // The largest per-frame total over the 32 ring positions, each section read
  // from its own ring index; never below 0.
  uint64_t GetFramePeakTicks() const;
};

enum PerfGroupId : int32_t {
  PERF_HG_GPU,
  PERF_HG_CPU,
  PERF_SYS_CPU,
  PERF_GAME_CPU,
  PERF_TASK_CPU,
  PERF_MENU_CPU,
  PERF_EVENT_CPU,
  PERF_CHR_CPU,
  PERF_GROUP_COUNT,
};

class PerfMan {
public:
  PerfMan();
  // Destroys the groups in reverse order after taking the page away.
  virtual ~PerfMan();
  PerfMan(const PerfMan&) = delete;
  PerfMan& operator=(const PerfMan&) = delete;

  static PyrnPerfGroupDbgMenu* GetHgGpuGroup();
  static PyrnPerfGroupDbgMenu* GetHgCpuGroup();
  static PyrnPerfGroupDbgMenu* GetSysCpuGroup();
  static PyrnPerfGroupDbgMenu* GetGameCpuGroup();
  static PyrnPerfGroupDbgMenu* GetTaskCpuGroup();
  static PyrnPerfGroupDbgMenu* GetMenuCpuGroup();
  static PyrnPerfGroupDbgMenu* GetEventCpuGroup();
  static PyrnPerfGroupDbgMenu* GetChrCpuGroup();

  PyrnPerfGroupDbgMenu& Group(int32_t id) { return groups_[id]; }
  static const char16_t* GroupName(int32_t id);

  // Builds "PERF MAN" and the group pages under the parent; nothing without
  // a parent or when the page exists.
  void BuildPage(DbgMenuNode* parent);
  void ReleasePage();

  DbgMenuStaticLabelNode* pageNode = nullptr;

private:
  PyrnPerfGroupDbgMenu groups_[PERF_GROUP_COUNT];
};

extern PerfMan* g_PerfMan;

void CreatePerfMan();
void DestroyPerfMan();
bool IsPerfManCreated();
void BuildPerfManDbgMenu();
void ReleasePerfManDbgMenu();

// The section brackets and group frame operations: timing is switched off,
// so they do nothing, but callers keep them in place.
inline void PerfMarkBegin(PyrnPerfGroupDbgMenu*, int32_t) {}
inline void PerfMarkEnd(PyrnPerfGroupDbgMenu*, int32_t) {}
inline void PerfGroupBeginFrame(PyrnPerfGroupDbgMenu*) {}
inline void PerfGroupEndFrame(PyrnPerfGroupDbgMenu*) {}
inline void PerfGroupCollect(PyrnPerfGroupDbgMenu*) {}
inline void PerfGroupAdvance(PyrnPerfGroupDbgMenu*) {}

} // namespace NS_PYRN
