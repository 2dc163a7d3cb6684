// This file implements the "PERF MAN" debug page: one page per timing group
// with its group line, sum line and 32 section lines, every figure in percent
// of a frame at 30 per second.
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuKyCbItem.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "game/sys/diag/PerfMan.h"

namespace NS_PYRN {

namespace {

using PerfItem = DbgMenuKyCbItem<PyrnPerfGroupDbgMenu, int32_t>;

// Percent of one 30-per-second frame. The counts go to float before the
// division, as the figures are only shown to one decimal.
double Percent(uint64_t ticks) {
  const float frame = static_cast<float>(KSSY::KSGetPerformanceFrequency()) / 30.0f;
  return static_cast<double>(static_cast<float>(ticks) * 100.0f / frame);
}

} // namespace

uint64_t PyrnPerfGroupDbgMenu::GetFramePeakTicks() const {
  uint64_t peak = 0;
  for (int32_t k = 0; k < PerfSlot::kRingSize; ++k) {
    uint64_t frameTotal = 0;
    for (const PerfSlot& slot : sections)
      frameTotal += slot.SampleAt(k).elapsed;
    if (frameTotal > peak) peak = frameTotal;
  }
  return peak;
}

void PyrnPerfGroupDbgMenu::PrintLine(DbgMenuDraw& draw, int32_t value) {
  KSTX::KSTemporaryWString line;
  if (value >= 0 && value < kSectionCount) {
    const PerfSlot& slot = sections[value];
    const char16_t* name = names ? names[value] : nullptr;
    const double average = Percent(slot.GetAverageTicks());
    const double current = Percent(slot.Current().elapsed);
    const double second = Percent(slot.Current().second);
    const double peak = Percent(slot.GetPeakTicks());
    if (name)
      line.Format(u"%02d>%s(:)：%03.1f％ (%03.1f％)<%03.1f％>(\")《%03.1f％》[%d]", value, name, average, current,
                  second, peak, slot.GetCount());
    else
      line.Format(u"%02d>(:)：%03.1f％ (%03.1f％)<%03.1f％>(\")《%03.1f％》[%d]", value, average, current, second, peak,
                  slot.GetCount());
  } else if (value == kGroupLine) {
    line.Format(u"%03.1f％ (%03.1f％)(\")《%03.1f％》[%d]", Percent(total.GetAverageTicks()),
                Percent(total.Current().elapsed), Percent(total.GetPeakTicks()), total.GetCount());
  } else {
    uint64_t averages = 0;
    uint64_t currents = 0;
    for (const PerfSlot& slot : sections) {
      averages += slot.GetAverageTicks();
      currents += slot.Current().elapsed;
    }
    line.Format(u"SUM(:)：%03.1f％ (%03.1f％)(\")《%03.1f％》", Percent(averages), Percent(currents),
                Percent(GetFramePeakTicks()));
  }
  draw.PrintLine(line.c_str());
}

DbgMenuNode* PyrnPerfGroupDbgMenu::OnInput(DbgMenuCtrl&, int32_t) { return nullptr; }

void PyrnPerfGroupDbgMenu::BuildPage(DbgMenuNode* parent, const char16_t* label) {
  if (!parent || !label) return;
  ReleasePage();
  DbgMenuLabelNode* page = AddDbgMenuLabelNode(parent, label);
  pageNode = page;
  if (!page) return;
  auto add = [&](int32_t value) {
    page->AdoptChild(PerfItem::Create(this, &PyrnPerfGroupDbgMenu::OnInput, &PyrnPerfGroupDbgMenu::PrintLine, value));
  };
  add(kGroupLine);
  add(kSumLine);
  for (int32_t section = 0; section < kSectionCount; ++section)
    add(section);
}

void PerfMan::BuildPage(DbgMenuNode* parent) {
  if (!parent || pageNode) return;
  pageNode = AddDbgMenuStaticLabelNode(parent, u"PERF MAN");
  if (!pageNode) return;
  for (int32_t id = 0; id < PERF_GROUP_COUNT; ++id)
    groups_[id].BuildPage(pageNode, GroupName(id));
}

void BuildPerfManDbgMenu() {
  if (g_PerfMan) g_PerfMan->BuildPage(GetSystemDbgMenuNode());
}

void ReleasePerfManDbgMenu() {
  if (g_PerfMan) g_PerfMan->ReleasePage();
}

} // namespace NS_PYRN
