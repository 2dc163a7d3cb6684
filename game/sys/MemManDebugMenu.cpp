// The memory manager's debug page: one line per heap with its free and total
// size, largest free block, block count and id, and the choices of the
// memory report.
#include <cstdint>
#include <initializer_list>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuKyCbItem.h"
#include "game/sys/MemMan.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "libs/sonaria/SNAllocatorSet.h"

namespace NS_PYRN {

namespace {

using MemManItem = DbgMenuKyCbItem<MemMan, int32_t>;

// Item codes besides the domain ids 0 to 14.
constexpr int32_t kCodeLocal = -100;
constexpr int32_t kCodeSoundSystem = -1;
constexpr int32_t kCodeSoundWave = -2;
constexpr int32_t kCodeSoundSound = -3;
constexpr int32_t kCodeRuntime = 1025;
constexpr int32_t kCodeSystem = 4096;
constexpr int32_t kCodeReportType = 10;
constexpr int32_t kCodeReportForAll = 20;
constexpr int32_t kCodeReportOption = 30;

constexpr std::initializer_list<int32_t> kMainCodes = {0, kCodeLocal, 3, 1, 12, 2, 4, 5, 6, 11, 14, kCodeRuntime};
constexpr std::initializer_list<int32_t> kOtherCodes = {
    13, kCodeSystem, 7, kCodeSoundSystem, kCodeSoundWave, kCodeSoundSound};
constexpr std::initializer_list<int32_t> kReportCodes = {kCodeReportType, kCodeReportForAll, kCodeReportOption};

constexpr const char16_t* kReportTypeNames[] = {u"MDR_DumpMemory", u"MDR_ShowUsage", u"MDR_ShowUsageByFile",
                                                u"MDR_ShowProfile", u"MDR_DumpHeapStructure"};
constexpr const char16_t* kForAllNames[] = {u"KS_FALSE", u"KS_TRUE"};
constexpr const char16_t* kReportOptionNames[] = {u"MDR_DumpMemory_Light",
                                                  u"MDR_DumpMemory_Detail",
                                                  u"MDR_ShowUsageByFile_Tree",
                                                  u"MDR_ShowUsageByFile_MemoryUsage",
                                                  u"MDR_ShowUsageByFile_BlockNumber",
                                                  u"MDR_DumpHeapStructure_HumanReadable",
                                                  u"MDR_DumpHeapStructure_CSV"};

template <size_t N> constexpr int32_t LastIndex(const char16_t* const (&)[N]) { return static_cast<int32_t>(N) - 1; }

template <size_t N> const char16_t* ChoiceName(const char16_t* const (&names)[N], int32_t choice) {
  return choice >= 0 && choice < static_cast<int32_t>(N) ? names[choice] : u"unknown";
}

KSKR::KSAllocator* SystemHeapAllocator() {
  static KSKR::KSAllocator* const allocator = KSGetSystemHeapAllocator();
  return allocator;
}

struct HeapOfCode {
  KSKR::KSAllocator* allocator = nullptr;
  const char16_t* name = nullptr;
};

// The domain names are ASCII; the buffer holds the widened one.
HeapOfCode FindHeap(int32_t code, char16_t (&nameBuffer)[32]) {
  if (code >= 0 && code < MD_COUNT) {
    const char* name = GetMemoryDomainName(code);
    size_t i = 0;
    for (; name[i] && i + 1 < sizeof nameBuffer / sizeof nameBuffer[0]; ++i)
      nameBuffer[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
    nameBuffer[i] = 0;
    return {g_MemoryDomainAllocator[code], nameBuffer};
  }
  const KSSN::SNAllocatorSet* sound = KSSN::SNGetAllocatorSet();
  switch (code) {
  case kCodeRuntime:
    return {KSGetRuntimeHeapAllocator(), u"KS_RUNTIME"};
  case kCodeSystem:
    return {SystemHeapAllocator(), u"KS_SYSTEM"};
  case kCodeLocal:
    return {GetLocalHeap() ? GetLocalHeap()->GetAllocator() : nullptr, u"LOCAL"};
  case kCodeSoundSystem:
    return {sound->systemAllocator, u"SN_SYSTEM"};
  case kCodeSoundWave:
    return {sound->waveAllocator, u"SN_WAVE"};
  case kCodeSoundSound:
    return {sound->soundAllocator, u"SN_SOUND"};
  default:
    return {};
  }
}

void PrintHeapLine(DbgMenuDraw& draw, int32_t code) {
  char16_t nameBuffer[32];
  const HeapOfCode heap = FindHeap(code, nameBuffer);
  if (!heap.allocator) {
    draw.PrintLine(u"unknown");
    return;
  }
  KSKR::KSAllocator* allocator = heap.allocator;
  const int32_t id = allocator->GetHeapId();
  const uint64_t total = allocator->GetTotalSize();
  const uint64_t freeBytes = allocator->GetFreeSize();
  const uint64_t largest = allocator->GetLargestFreeBlockSize();
  const uint64_t count = allocator->GetAllocatedBlockCount();
  // A heap without an area yet ("LOCAL" before the graphics set-up) shows
  // 0.0 rather than the quotient of two zeros.
  const float percent = total ? 100.0f * static_cast<float>(freeBytes) / static_cast<float>(total) : 0.0f;
  KSTX::KSTemporaryWString line;
  line.Format(u"%s> FREE:%d/%d[%0.1f%%]", heap.name, static_cast<int32_t>(freeBytes / 1024),
              static_cast<int32_t>(total / 1024), static_cast<double>(percent));
  line.AppendFormat(u"  MAX:%d", static_cast<int32_t>(largest >> 10));
  line.AppendFormat(u"  NUM:%d", static_cast<int32_t>(count));
  line.AppendFormat(u"  ID:%d", id);
  draw.PrintLine(line.c_str());
}

} // namespace

void MemMan::BuildDebugMenu() {
  if (debugNode_) return;
  DbgMenuStaticLabelNode* page = AddDbgMenuStaticLabelNode(GetSystemDbgMenuNode(), u"MEM MAN");
  if (!page) return;
  debugNode_ = page;
  // A node that could not be made gets no items: they would have no owner.
  auto addItems = [this](DbgMenuNode* node, std::initializer_list<int32_t> codes) {
    if (!node) return;
    for (int32_t code : codes) {
      MemManItem* item = MemManItem::Create(this, &MemMan::OnDbgMenuInput, &MemMan::OnDbgMenuPrint, code);
      if (item && !AddDbgMenuChild(item, node, true)) delete item;
    }
  };
  addItems(page, kMainCodes);
  addItems(AddDbgMenuStaticLabelNode(page, u"Other"), kOtherCodes);
  addItems(AddDbgMenuStaticLabelNode(page, u"ReportConfig"), kReportCodes);
}

void MemMan::ReleaseDebugMenu() {
  if (!debugNode_) return;
  debugNode_->DetachFromParent();
  debugNode_ = nullptr;
}

// The report choices go round their lists; a reset goes back to the choice
// the manager started with. Heap lines do not react.
DbgMenuNode* MemMan::OnDbgMenuInput(DbgMenuCtrl& ctrl, int32_t code) {
  switch (code) {
  case kCodeReportType:
    ctrl.DbgMenuStepValue<int32_t>(&reportType_, 0, LastIndex(kReportTypeNames), 1, 0, true);
    break;
  case kCodeReportForAll:
    ctrl.DbgMenuStepValue<int32_t>(&reportForAll_, 0, LastIndex(kForAllNames), 1, 0, true);
    break;
  case kCodeReportOption:
    ctrl.DbgMenuStepValue<int32_t>(&reportOption_, 0, LastIndex(kReportOptionNames), 1, 1, true);
    break;
  default:
    break;
  }
  return nullptr;
}

void MemMan::OnDbgMenuPrint(DbgMenuDraw& draw, int32_t code) {
  switch (code) {
  case kCodeReportType:
    draw.PrintF(u"Type\u3010%s\u3011", ChoiceName(kReportTypeNames, reportType_));
    break;
  case kCodeReportForAll:
    draw.PrintF(u"IsForAll\u3010%s\u3011", ChoiceName(kForAllNames, reportForAll_));
    break;
  case kCodeReportOption:
    draw.PrintF(u"Option\u3010%s\u3011", ChoiceName(kReportOptionNames, reportOption_));
    break;
  default:
    PrintHeapLine(draw, code);
    break;
  }
}

void BuildMemManDebugMenu() {
  if (g_MemMan) g_MemMan->BuildDebugMenu();
}

void ReleaseMemManDebugMenu() {
  if (g_MemMan) g_MemMan->ReleaseDebugMenu();
}

} // namespace NS_PYRN
