// Performance manager: the stopwatch record's bookkeeping, the slot ring, the
// groups' names and the "PERF MAN" page texts under a test root.
#include "game/sys/diag/PerfMan.h"

#include "engine/runtime/KSRuntime.h"
#include "game/debugmenu/DbgMenuLabelNode.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace perf_man_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;
using dbgmenu_test::RecordingDraw;
using dbgmenu_test::Utf8;

TEST(PerfStopwatch, NestedStartTakesBackPendingTicksWithUnsignedWrap) {
  PerfStopwatch watch;
  watch.Start();
  EXPECT_EQ(watch.accumulated, 0u);
  EXPECT_EQ(watch.depth, 1);
  watch.Add(5);
  EXPECT_EQ(watch.pending, 5u);
  watch.Start();
  EXPECT_EQ(watch.accumulated, UINT64_MAX - 4);
  EXPECT_EQ(watch.pending, 0u);
  EXPECT_EQ(watch.depth, 2);
  PerfStopwatch copy = watch;
  EXPECT_EQ(copy.accumulated, watch.accumulated);
  EXPECT_EQ(copy.depth, 2);
  EXPECT_EQ(watch.Reset(), 0u);
  EXPECT_EQ(watch.accumulated, 0u);
  EXPECT_EQ(watch.depth, 0);
}

TEST(PerfStopwatch, StopWithoutStartGoesToMinusOneAndAddIsIgnored) {
  PerfStopwatch watch;
  EXPECT_EQ(watch.Stop(), 0u);
  EXPECT_EQ(watch.depth, -1);
  EXPECT_EQ(watch.stopCount, 1);
  watch.Add(7);
  EXPECT_EQ(watch.pending, 0u);
}

TEST(PerfSlot, FreshSlotReadsTheLastSampleAndTheModuloIsNeverNegative) {
  PerfSlot slot;
  EXPECT_EQ(slot.ringIndex, 31);
  slot.samples[31].elapsed = 11;
  slot.samples[0].elapsed = 22;
  EXPECT_EQ(slot.Current().elapsed, 11u);
  EXPECT_EQ(slot.SampleAt(1).elapsed, 22u);
  slot.ringIndex = -33;
  EXPECT_EQ(slot.Current().elapsed, 11u);
  slot.ringIndex = INT32_MAX;
  EXPECT_EQ(slot.Current().elapsed, 11u);
  EXPECT_EQ(slot.GetAverageTicks(), 0u);
  EXPECT_EQ(slot.GetPeakTicks(), 0u);
  EXPECT_EQ(slot.GetCount(), 0);
}

std::string Line(PyrnPerfGroupDbgMenu& group, int32_t value) {
  RecordingDraw draw;
  group.PrintLine(draw, value);
  return draw.OnlyLine();
}

std::string LabelOf(DbgMenuItem* item) {
  auto* node = dynamic_cast<DbgMenuNode*>(item);
  if (!node) return "<not a node>";
  KSTX::KSWString label;
  node->GetLabel(label);
  return Utf8(std::u16string_view(label.data(), label.size()));
}

class PerfManPage : public ::testing::Test {
protected:
  void SetUp() override {
    system_ = DbgMenuStaticLabelNode::Create(u"SYSTEM");
    ASSERT_NE(system_, nullptr);
    SetSystemDbgMenuNode(system_);
    CreatePerfMan();
    ASSERT_TRUE(IsPerfManCreated());
  }
  void TearDown() override {
    DestroyPerfMan();
    SetSystemDbgMenuNode(nullptr);
    delete system_;
  }
  DbgMenuStaticLabelNode* system_ = nullptr;
};

TEST_F(PerfManPage, NoSystemNodeBuildsNothing) {
  SetSystemDbgMenuNode(nullptr);
  BuildPerfManDbgMenu();
  EXPECT_EQ(g_PerfMan->pageNode, nullptr);
  EXPECT_EQ(PerfMan::GetHgCpuGroup()->pageNode, nullptr);
}

TEST_F(PerfManPage, PageHoldsTheEightGroupsWithTheirLines) {
  BuildPerfManDbgMenu();
  ASSERT_NE(g_PerfMan->pageNode, nullptr);
  EXPECT_EQ(LabelOf(system_->GetChild(0)), "PERF MAN");
  ASSERT_EQ(g_PerfMan->pageNode->GetChildCount(), 8u);
  const char* names[] = {"HG GPU", "HG CPU", "SYS CPU", "GAME CPU", "TASK CPU", "MENU CPU", "EVENT CPU", "CHR CPU"};
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(LabelOf(g_PerfMan->pageNode->GetChild(i)), names[i]);
    auto* page = dynamic_cast<DbgMenuItemNode*>(g_PerfMan->pageNode->GetChild(i));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetChildCount(), 34u);
    EXPECT_EQ(page, g_PerfMan->Group(i).pageNode);
  }
  auto* hgCpu = dynamic_cast<DbgMenuItemNode*>(g_PerfMan->pageNode->GetChild(1));
  RecordingDraw draw;
  hgCpu->GetChild(2)->Print(draw);
  EXPECT_EQ(draw.OnlyLine(), "00>HgCommandExec(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]");
}

TEST_F(PerfManPage, SectionLinesFollowTheNamesTable) {
  struct Case {
    PyrnPerfGroupDbgMenu* group;
    int32_t section;
    const char* expected;
  };
  const Case cases[] = {
      {PerfMan::GetSysCpuGroup(), 9, "09>DrawFinishWait(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]"},
      {PerfMan::GetHgGpuGroup(), 0, "00>(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]"},
      {PerfMan::GetTaskCpuGroup(), 1, "01>(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]"},
      {PerfMan::GetChrCpuGroup(), 15, "15>(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]"},
      {PerfMan::GetChrCpuGroup(), 16, "16>AI(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]"},
      {PerfMan::GetMenuCpuGroup(), 27, "27>MenuGameInfoShop(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]"},
      {PerfMan::GetGameCpuGroup(), 31, "31>(:)：0.0％ (0.0％)<0.0％>(\")《0.0％》[0]"},
      {PerfMan::GetEventCpuGroup(), -1, "0.0％ (0.0％)(\")《0.0％》[0]"},
      {PerfMan::GetEventCpuGroup(), -2, "SUM(:)：0.0％ (0.0％)(\")《0.0％》"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Line(*c.group, c.section), c.expected);
  EXPECT_EQ(PerfMan::GetTaskCpuGroup()->names[1][0], u'\0') << "an empty name is a name, not a null entry";
  EXPECT_EQ(PerfMan::GetChrCpuGroup()->names[15], nullptr);
}

TEST_F(PerfManPage, SumLineReadsEachSectionFromItsOwnRingIndex) {
  PyrnPerfGroupDbgMenu& group = *PerfMan::GetGameCpuGroup();
  const uint64_t tenthOfASecond = static_cast<uint64_t>(KSSY::KSGetPerformanceFrequency() / 10);
  group.sections[0].samples[31].elapsed = tenthOfASecond; // ringIndex 31: k = 0
  group.sections[1].ringIndex = 4;
  group.sections[1].samples[4].elapsed = tenthOfASecond; // k = 0 as well
  group.sections[2].ringIndex = 4;
  group.sections[2].samples[5].elapsed = tenthOfASecond; // k = 1
  group.sections[2].samples[4].second = tenthOfASecond;
  EXPECT_EQ(Line(group, -2), "SUM(:)：0.0％ (600.0％)(\")《600.0％》");
  EXPECT_EQ(Line(group, 2), "02>MapInsUD(:)：0.0％ (0.0％)<300.0％>(\")《0.0％》[0]");
}

TEST_F(PerfManPage, DestroyingTheManagerTakesThePageAway) {
  BuildPerfManDbgMenu();
  const size_t live = LiveSmallObjects();
  EXPECT_GT(live, 0u);
  DestroyPerfMan();
  EXPECT_EQ(system_->GetChildCount(), 0u);
  EXPECT_FALSE(IsPerfManCreated());
  EXPECT_EQ(PerfMan::GetHgCpuGroup(), nullptr);
  CreatePerfMan();
  BuildPerfManDbgMenu();
  ReleasePerfManDbgMenu();
  EXPECT_EQ(system_->GetChildCount(), 0u);
  EXPECT_EQ(g_PerfMan->pageNode, nullptr);
}

} // namespace

} // namespace perf_man_test
