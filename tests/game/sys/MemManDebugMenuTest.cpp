#include "game/sys/MemMan.h"

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "libs/sonaria/SNAllocatorSet.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;
using dbgmenu_test::RecordingDraw;
using dbgmenu_test::Utf8;

// A heap of 1 MiB with 256 KiB free.
class QuarterFreeHeap : public TestAllocator {
public:
  QuarterFreeHeap() : TestAllocator(7000) {}
  size_t GetTotalSize() override { return 1024 * 1024; }
  size_t GetFreeSize() override { return 256 * 1024; }
  size_t GetLargestFreeBlockSize() override { return 128 * 1024 + 1023; }
  size_t GetAllocatedBlockCount() override { return 3; }
};

std::string LabelOf(DbgMenuItem* item) {
  auto* node = dynamic_cast<DbgMenuNode*>(item);
  if (!node) return "<not a node>";
  KSTX::KSWString label;
  node->GetLabel(label);
  return Utf8(std::u16string_view(label.data(), label.size()));
}

std::string LineOf(DbgMenuItem* item) {
  RecordingDraw draw;
  item->Print(draw);
  return draw.OnlyLine();
}

class MemManDebugMenu : public ::testing::Test {
protected:
  void SetUp() override {
    system_ = DbgMenuStaticLabelNode::Create(u"SYSTEM");
    ASSERT_NE(system_, nullptr);
    SetSystemDbgMenuNode(system_);
    sound_ = *KSSN::SNGetAllocatorSet();
  }
  void TearDown() override {
    *KSSN::SNGetAllocatorSet() = sound_;
    SetSystemDbgMenuNode(nullptr);
    delete system_;
  }

  DbgMenuItemNode* Page() { return dynamic_cast<DbgMenuItemNode*>(system_->GetChild(0)); }
  DbgMenuItemNode* Sub(size_t index) { return dynamic_cast<DbgMenuItemNode*>(Page()->GetChild(index)); }

  DbgMenuStaticLabelNode* system_ = nullptr;
  KSSN::SNAllocatorSet sound_;
};

TEST(MemManDebugMenuWithoutSystemNode, NothingIsBuiltOrReleased) {
  ASSERT_EQ(GetSystemDbgMenuNode(), nullptr);
  MemMan manager;
  const size_t before = LiveSmallObjects();
  manager.BuildDebugMenu();
  EXPECT_EQ(manager.GetDebugMenuNode(), nullptr);
  EXPECT_EQ(LiveSmallObjects(), before);
  manager.ReleaseDebugMenu();
  EXPECT_EQ(manager.GetDebugMenuNode(), nullptr);
}

TEST_F(MemManDebugMenu, PageListsEveryHeapInItsPlace) {
  MemMan manager;
  const size_t before = LiveSmallObjects();
  manager.BuildDebugMenu();
  ASSERT_EQ(system_->GetChildCount(), 1u);
  ASSERT_EQ(Page(), manager.GetDebugMenuNode());
  EXPECT_EQ(LabelOf(Page()), "MEM MAN");
  EXPECT_TRUE(Page()->IsOwned());
  EXPECT_EQ(LiveSmallObjects(), before + 24) << "page, 12 + 6 + 3 items and two sub-pages";

  const char* mainNames[] = {"MAIN>", "LOCAL>", "HAVOK>", "INGAME>", "CORERES>", "HGSYS>",
                             "SN>",   "BFX>",   "MENU>",  "LUA>",    "DEBUG>",   "KS_RUNTIME>"};
  ASSERT_EQ(Page()->GetChildCount(), 14u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_TRUE(Page()->GetChild(i)->IsOwned());
    EXPECT_EQ(LineOf(Page()->GetChild(i)).rfind(mainNames[i], 0), 0u) << LineOf(Page()->GetChild(i));
  }
  EXPECT_EQ(LabelOf(Page()->GetChild(12)), "Other");
  EXPECT_EQ(LabelOf(Page()->GetChild(13)), "ReportConfig");

  // The sound library has not set its allocators yet.
  const char* otherLines[] = {"TEMP>", "KS_SYSTEM>", "PYRNNET>", "unknown", "unknown", "unknown"};
  ASSERT_EQ(Sub(12)->GetChildCount(), 6u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(LineOf(Sub(12)->GetChild(i)).rfind(otherLines[i], 0), 0u) << LineOf(Sub(12)->GetChild(i));
  ASSERT_EQ(Sub(13)->GetChildCount(), 3u);
}

TEST_F(MemManDebugMenu, HeapLinesShowFreeTotalLargestCountAndId) {
  QuarterFreeHeap quarter;
  MemMan manager;
  manager.BuildDebugMenu();
  DbgMenuItemNode* other = Sub(12);
  KSSN::SNAllocatorSet* sound = KSSN::SNGetAllocatorSet();
  sound->systemAllocator = &quarter;
  sound->waveAllocator = GetSnWaveHeapAllocator();
  sound->soundAllocator = g_MemoryDomainAllocator[MD_SN];

  EXPECT_EQ(LineOf(other->GetChild(3)), "SN_SYSTEM> FREE:256/1024[25.0%]  MAX:128  NUM:3  ID:7000");
  const std::string wave = LineOf(other->GetChild(4));
  EXPECT_EQ(wave.rfind("SN_WAVE> FREE:", 0), 0u) << wave;
  EXPECT_EQ(LineOf(other->GetChild(5)).rfind("SN_SOUND> FREE:", 0), 0u);
  EXPECT_NE(LineOf(other->GetChild(5)).find("  ID:4"), std::string::npos);

  struct Case {
    DbgMenuItem* item;
    const char* idPart;
  };
  const Case ids[] = {{Page()->GetChild(0), "  ID:0"},
                      {Page()->GetChild(11), "  ID:1025"},
                      {other->GetChild(0), "  ID:13"},
                      {other->GetChild(1), "  ID:2048"},
                      {other->GetChild(2), "  ID:7"}};
  for (const Case& c : ids) {
    const std::string line = LineOf(c.item);
    EXPECT_EQ(line.size() - line.rfind(c.idPart), std::string(c.idPart).size()) << line;
    EXPECT_NE(line.find("  MAX:"), std::string::npos) << line;
    EXPECT_NE(line.find("  NUM:"), std::string::npos) << line;
  }

  // A heap that has no area yet shows zeros, not the quotient of two zeros.
  if (!GetLocalHeap()->IsInitialized()) {
    EXPECT_EQ(LineOf(Page()->GetChild(1)).rfind("LOCAL> FREE:0/0[0.0%]  MAX:0  NUM:0  ID:", 0), 0u)
        << LineOf(Page()->GetChild(1));
  }
}

TEST_F(MemManDebugMenu, ReportChoicesStepWithinTheirRanges) {
  MemMan manager;
  manager.BuildDebugMenu();
  DbgMenuItemNode* report = Sub(13);
  DbgMenuItem* type = report->GetChild(0);
  DbgMenuItem* forAll = report->GetChild(1);
  DbgMenuItem* option = report->GetChild(2);
  EXPECT_EQ(LineOf(type), "Type【MDR_DumpMemory】");
  EXPECT_EQ(LineOf(forAll), "IsForAll【KS_FALSE】");
  EXPECT_EQ(LineOf(option), "Option【MDR_DumpMemory_Detail】");

  struct Step {
    DbgMenuItem* item;
    uint32_t input;
    const char* line;
  };
  const Step steps[] = {
      {type, 0x4, "Type【MDR_ShowUsage】"},
      {type, 0x4 | 0x800 | 0x400, "Type【MDR_DumpHeapStructure】"},
      {type, 0x4, "Type【MDR_DumpHeapStructure】"},
      {type, 0x4 | 0x40, "Type【MDR_DumpMemory】"},
      {type, 0x8 | 0x80, "Type【MDR_DumpHeapStructure】"},
      {type, 0x8, "Type【MDR_ShowProfile】"},
      {type, 0x100, "Type【MDR_DumpMemory】"},
      {forAll, 0x4, "IsForAll【KS_TRUE】"},
      {forAll, 0x4, "IsForAll【KS_TRUE】"},
      {forAll, 0x4 | 0x40, "IsForAll【KS_FALSE】"},
      {option, 0x8, "Option【MDR_DumpMemory_Light】"},
      {option, 0x8, "Option【MDR_DumpMemory_Light】"},
      {option, 0x8 | 0x80, "Option【MDR_DumpHeapStructure_CSV】"},
      {option, 0x8 | 0x800 | 0x200, "Option【MDR_DumpMemory_Light】"},
      {option, 0x4 | 0x800 | 0x200, "Option【MDR_DumpHeapStructure_CSV】"},
      {option, 0x100, "Option【MDR_DumpMemory_Detail】"},
      {option, 0x4 | 0x4, "Option【MDR_ShowUsageByFile_Tree】"},
  };
  DbgMenuCtrl ctrl;
  for (const Step& s : steps) {
    ctrl.SetInput(s.input);
    s.item->OnInput(ctrl);
    EXPECT_EQ(LineOf(s.item), s.line) << "input " << s.input;
  }
  EXPECT_EQ(manager.GetReportType(), 0);
  EXPECT_EQ(manager.GetReportForAll(), 0);
  EXPECT_EQ(manager.GetReportOption(), 2);
  EXPECT_EQ(manager.GetReportDomain(), 0);

  // Heap lines do not react to any input.
  ctrl.SetInput(0xFFFFFFFFu);
  for (size_t i = 0; i < 12; ++i)
    Page()->GetChild(i)->OnInput(ctrl);
  EXPECT_EQ(manager.GetReportType(), 0);
  EXPECT_EQ(manager.GetReportForAll(), 0);
  EXPECT_EQ(manager.GetReportOption(), 2);
}

TEST_F(MemManDebugMenu, ReleaseDetachesAndDeletesThePage) {
  MemMan manager;
  const size_t before = LiveSmallObjects();
  manager.BuildDebugMenu();
  ASSERT_NE(manager.GetDebugMenuNode(), nullptr);
  manager.ReleaseDebugMenu();
  EXPECT_EQ(manager.GetDebugMenuNode(), nullptr);
  EXPECT_EQ(system_->GetChildCount(), 0u);
  EXPECT_EQ(LiveSmallObjects(), before);
  manager.ReleaseDebugMenu();
  EXPECT_EQ(LiveSmallObjects(), before);
}

// A second page would be lost to the manager and outlive it.
TEST_F(MemManDebugMenu, BuildingTwiceKeepsOnePage) {
  MemMan manager;
  manager.BuildDebugMenu();
  DbgMenuStaticLabelNode* first = manager.GetDebugMenuNode();
  manager.BuildDebugMenu();
  EXPECT_EQ(manager.GetDebugMenuNode(), first);
  EXPECT_EQ(system_->GetChildCount(), 1u);
}

// The page's items call into the manager; the manager must not leave them
// behind.
TEST_F(MemManDebugMenu, DestroyingTheManagerTakesItsPageOut) {
  const size_t before = LiveSmallObjects();
  std::optional<MemMan> manager;
  manager.emplace();
  manager->BuildDebugMenu();
  ASSERT_EQ(system_->GetChildCount(), 1u);
  manager.reset();
  EXPECT_EQ(system_->GetChildCount(), 0u);
  EXPECT_EQ(LiveSmallObjects(), before);
}

TEST_F(MemManDebugMenu, GlobalBuildAndReleaseNeedTheManager) {
  ASSERT_NE(g_MemMan, nullptr);
  MemMan* manager = g_MemMan;
  g_MemMan = nullptr;
  BuildMemManDebugMenu();
  ReleaseMemManDebugMenu();
  EXPECT_EQ(system_->GetChildCount(), 0u);
  g_MemMan = manager;
  BuildMemManDebugMenu();
  EXPECT_EQ(system_->GetChildCount(), 1u);
  EXPECT_EQ(Page(), manager->GetDebugMenuNode());
  ReleaseMemManDebugMenu();
  EXPECT_EQ(system_->GetChildCount(), 0u);
  EXPECT_EQ(manager->GetDebugMenuNode(), nullptr);
}

} // namespace
