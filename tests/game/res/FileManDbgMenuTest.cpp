// The file manager's "FILE" page under a test debug root: its texts, the
// stepping of the debug pause, the fill bars, the limit tweakers that change
// what the next update issues, and the 32 lines of each queue's page.
#include "game/res/FileMan.h"

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/res/ResMan.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "platform/os/fs/Directory.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace file_man_dbg_menu_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::RecordingDraw;
using dbgmenu_test::Utf8;

struct PageCap : FileCap {
  explicit PageCap(FileCapWaiter* w) : FileCap(w) {}
};

std::string LabelOf(DbgMenuItem* item) {
  auto* node = dynamic_cast<DbgMenuNode*>(item);
  if (!node) return "<item>";
  KSTX::KSWString label;
  node->GetLabel(label);
  return Utf8(std::u16string_view(label.data(), label.size()));
}

DbgMenuItemNode* ChildNode(DbgMenuItemNode* parent, const std::string& label) {
  for (size_t i = 0; parent && i < parent->GetChildCount(); ++i)
    if (LabelOf(parent->GetChild(i)) == label) return dynamic_cast<DbgMenuItemNode*>(parent->GetChild(i));
  return nullptr;
}

std::string LineOf(DbgMenuItem* item) {
  RecordingDraw draw;
  item->Print(draw);
  return draw.OnlyLine();
}

void Input(DbgMenuItem* item, uint32_t input) {
  DbgMenuCtrl ctrl;
  ctrl.SetInput(input);
  item->OnInput(ctrl);
}

std::string Cells(int32_t full) {
  std::string out;
  for (int32_t i = 0; i < 32; ++i)
    out += i < full ? "■" : "□";
  return out;
}

class FilePageTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = "/tmp/morvath-filepage-" + std::to_string(getpid()) + "/";
    platform::os::RemoveTree(folder_.c_str());
    ASSERT_EQ(platform::os::CreateDirectory(folder_.c_str()), platform::os::FileError::None);
    smallObjectsBefore_ = dbgmenu_test::LiveSmallObjects();
    root_ = DbgMenuStaticLabelNode::Create(u"ROOT");
    ASSERT_NE(root_, nullptr);
    ResMan::CreateUnder(root_);
    ASSERT_NE(FileMan::GetInstance(), nullptr);
    page_ = ChildNode(ChildNode(root_, "RESOURCE"), "FILE");
    ASSERT_NE(page_, nullptr);
  }
  void TearDown() override {
    ResMan::Destroy();
    EXPECT_EQ(root_->GetChildCount(), 0u);
    delete root_;
    EXPECT_EQ(dbgmenu_test::LiveSmallObjects(), smallObjectsBefore_) << "every page went with its owner";
    platform::os::RemoveTree(folder_.c_str());
  }
  std::u16string Path(const std::string& name) {
    const std::string full = folder_ + name;
    return std::u16string(full.begin(), full.end());
  }
  // Written files, so that the pipeline accepts every request.
  PageCap* Open(const std::string& name, int32_t queue = 0) {
    iotest::WriteHostFile(folder_ + name, "x");
    return FileMan::Open<PageCap>(Path(name).c_str(), nullptr, queue, 0);
  }
  void StopIssuing() {
    for (auto& row : FileMan::GetInstance()->loadNum)
      for (int32_t& n : row)
        n = 0;
  }
  DbgMenuItem* PauseItem() { return page_->GetChild(1); }

  std::string folder_;
  size_t smallObjectsBefore_ = 0;
  DbgMenuStaticLabelNode* root_ = nullptr;
  DbgMenuItemNode* page_ = nullptr;
};

TEST_F(FilePageTest, ThePageCarriesItsTextsAndNodesInOrder) {
  EXPECT_EQ(FileMan::GetDebugNode(), page_);
  ASSERT_EQ(page_->GetChildCount(), 10u);
  EXPECT_EQ(LineOf(page_->GetChild(0)), "([)【OFF(])】<IO ERROR");
  EXPECT_EQ(LineOf(PauseItem()), "【-1】<(Debugging allowance time) デバッグ手加減時間(→0[us](0[ms]))");
  const char* nodes[] = {
      "MIX", "LOADNUM", "BATCHNUM", "Default", "BackRead_MapHit", "BackRead_MapDefault", "BackRead_MapTpf", "Prefetch"};
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(LabelOf(page_->GetChild(i + 2)), nodes[i]) << i;
  const char* limits[] = {"Normal[Default]",
                          "Normal[BackRead_MapHit]",
                          "Normal[BackRead_MapDefault]",
                          "Normal[BackRead_MapTpf]",
                          "Normal[Prefetch]",
                          "InGame[Default]",
                          "InGame[BackRead_MapHit]",
                          "InGame[BackRead_MapDefault]",
                          "InGame[BackRead_MapTpf]",
                          "InGame[Prefetch]"};
  const int32_t loadNums[] = {24, 32, 12, 48, 12, 24, 32, 12, 48, 12};
  const int32_t batchNums[] = {2, 2, 2, 2, 2, 6, 12, 4, 12, 2};
  DbgMenuItemNode* loadNum = ChildNode(page_, "LOADNUM");
  DbgMenuItemNode* batchNum = ChildNode(page_, "BATCHNUM");
  ASSERT_EQ(loadNum->GetChildCount(), 10u);
  ASSERT_EQ(batchNum->GetChildCount(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(LineOf(loadNum->GetChild(i)), "【" + std::to_string(loadNums[i]) + "】<" + limits[i]);
    EXPECT_EQ(LineOf(batchNum->GetChild(i)), "【" + std::to_string(batchNums[i]) + "】<" + limits[i]);
  }
}

TEST_F(FilePageTest, TheIoErrorLineFollowsTheFlag) {
  StopIssuing();
  PageCap* cap = Open("bad");
  cap->SetState(FILECAP_LOADING);
  FileMan::GetEventQueue(false)->PushEvent(KSRS::KSResourceKey(), KSRS::KS_RESOURCE_RESULT_STREAM_FAILED, cap);
  FileMan::Update();
  EXPECT_EQ(LineOf(page_->GetChild(0)), "([)【ON(])】<IO ERROR");
  FileMan::Release(cap);
  FileMan::Update();
}

TEST_F(FilePageTest, ThePauseStepsByHundredsWithinItsLimitsAndRoundsUp) {
  constexpr uint32_t up = kDbgMenuInputStepUp;
  constexpr uint32_t down = kDbgMenuInputStepDown;
  constexpr uint32_t fast = kDbgMenuInputFast;
  constexpr uint32_t x10 = kDbgMenuInputFactor10;
  constexpr uint32_t x100 = kDbgMenuInputFactor100;
  struct Case {
    int32_t before;
    uint32_t input;
    int32_t after;
  };
  const Case cases[] = {
      {-1, up, 100}, // 99, rounded up
      {100, up, 200},
      {200, down, 100},
      {100, down, 0},
      {0, down, -1},
      {-1, down, -1},
      {500, up | fast | x10, 1500},         // the second modifier: 1000
      {500, up | x10, 600},                 // without the first, no effect
      {500, up | fast | x100, 10500},       // the third: times 100
      {-1, up | fast | x10 | x100, 100000}, // both: 1000 times 100, rounded up
      {999950, up, 1000000},
      {1000000, up | fast | x10 | x100, 1000000},
      {INT32_MAX - 10, up, 1000000}, // past the integer's range
      {150, down, 100},              // 50, rounded up
      {1, up, 200},
      {250, up | down, 250},
      {700, kDbgMenuInputReset | up, -1},
      {40, down | fast | x100, -1},
  };
  for (const Case& c : cases) {
    FileMan::GetInstance()->debugPause = c.before;
    Input(PauseItem(), c.input);
    EXPECT_EQ(FileMan::GetInstance()->debugPause, c.after) << c.before << " input " << c.input;
  }
  FileMan::GetInstance()->debugPause = 1400;
  Input(PauseItem(), up);
  FileMan::Update();
  EXPECT_EQ(LineOf(PauseItem()), "【1500】<(Debugging allowance time) デバッグ手加減時間(→1500[us](1[ms]))");
  Input(PauseItem(), kDbgMenuInputReset);
  FileMan::Update();
  EXPECT_EQ(FileMan::GetInstance()->GetLoaderPause(), 0);
}

TEST_F(FilePageTest, MixBarsShowEachQueuesCountUpToThirtyTwoCells) {
  StopIssuing();
  std::vector<PageCap*> caps;
  for (int32_t i = 0; i < 3; ++i)
    caps.push_back(Open("d" + std::to_string(i), 0));
  for (int32_t i = 0; i < 40; ++i)
    caps.push_back(Open("m" + std::to_string(i), 2));
  DbgMenuItemNode* mix = ChildNode(page_, "MIX");
  ASSERT_EQ(mix->GetChildCount(), 5u);
  EXPECT_EQ(LineOf(mix->GetChild(0)), "Default " + Cells(3) + "(003)");
  EXPECT_EQ(LineOf(mix->GetChild(1)), "BackRead_MapHit " + Cells(0) + "(000)");
  EXPECT_EQ(LineOf(mix->GetChild(2)), "BackRead_MapDefault " + Cells(32) + "(040)");
  EXPECT_EQ(LineOf(mix->GetChild(4)), "Prefetch " + Cells(0) + "(000)");
  for (PageCap* c : caps)
    FileMan::Release(c);
  FileMan::Update();
  EXPECT_EQ(LineOf(mix->GetChild(2)), "BackRead_MapDefault " + Cells(0) + "(000)");
}

TEST_F(FilePageTest, LimitTweakersChangeWhatTheNextUpdateIssues) {
  DbgMenuItem* loadNumDefault = ChildNode(page_, "LOADNUM")->GetChild(0);
  DbgMenuItem* batchNumDefault = ChildNode(page_, "BATCHNUM")->GetChild(0);
  // 24 down by ten, then four more: 10 entries looked at.
  Input(loadNumDefault, kDbgMenuInputStepDown | kDbgMenuInputFast | kDbgMenuInputFactor10);
  for (int32_t i = 0; i < 4; ++i)
    Input(loadNumDefault, kDbgMenuInputStepDown);
  EXPECT_EQ(FileMan::GetInstance()->loadNum[FileMan::kNormal][0], 10);
  std::vector<PageCap*> caps;
  for (int32_t i = 0; i < 14; ++i)
    caps.push_back(Open("w" + std::to_string(i)));
  caps[0]->SetState(FILECAP_LOADING);
  caps[1]->SetState(FILECAP_LOADING);
  FileMan::Update();
  EXPECT_EQ(caps[2]->GetState(), FILECAP_IDLE) << "first idle entry at 2, batch size 2";
  Input(batchNumDefault, kDbgMenuInputStepUp);
  EXPECT_EQ(LineOf(batchNumDefault), "【3】<Normal[Default]");
  FileMan::Update();
  for (size_t i = 2; i < caps.size(); ++i)
    EXPECT_EQ(caps[i]->GetState() != FILECAP_IDLE, i < 10) << i;
  // Never below 0.
  for (int32_t i = 0; i < 5; ++i)
    Input(batchNumDefault, kDbgMenuInputStepDown);
  EXPECT_EQ(FileMan::GetInstance()->batchNum[FileMan::kNormal][0], 0);
  caps[0]->SetState(FILECAP_IDLE);
  caps[1]->SetState(FILECAP_IDLE);
  FileMan::GetInstance()->batchNum[FileMan::kNormal][0] = 2;
  for (PageCap* c : caps)
    FileMan::Release(c);
  for (int32_t i = 0; i < 2000 && FileMan::GetQueue(0)->GetCount() != 0; ++i) {
    FileMan::Update();
    usleep(500);
  }
}

TEST_F(FilePageTest, EachQueuePageShowsThirtyTwoEntriesFromTheHead) {
  StopIssuing();
  PageCap* idle = Open("Idle", 3);
  PageCap* loading = Open("loading", 3);
  PageCap* loaded = Open("loaded", 3);
  loading->SetState(FILECAP_LOADING);
  loaded->SetState(FILECAP_LOADED);
  DbgMenuItemNode* page = ChildNode(page_, "BackRead_MapTpf");
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetChildCount(), 32u);
  EXPECT_EQ(LineOf(page->GetChild(0)), "000> ■□□□ :" + folder_ + "Idle");
  EXPECT_EQ(LineOf(page->GetChild(1)), "001> ■■□□ :" + folder_ + "loading");
  EXPECT_EQ(LineOf(page->GetChild(2)), "002> ■■■□ :" + folder_ + "loaded");
  EXPECT_EQ(LineOf(page->GetChild(3)), "003> □□□□ :");
  EXPECT_EQ(LineOf(page->GetChild(31)), "031> □□□□ :");
  // Idle at the head is handed over first once loaded; the page follows.
  idle->SetState(FILECAP_LOADED);
  FileMan::Update();
  EXPECT_EQ(LineOf(page->GetChild(0)), "000> ■■□□ :" + folder_ + "loading");
  EXPECT_EQ(LineOf(page->GetChild(1)), "001> ■■■□ :" + folder_ + "loaded");
  loading->SetState(FILECAP_LOADED);
  FileMan::Update();
  EXPECT_EQ(LineOf(page->GetChild(0)), "000> □□□□ :");
  for (PageCap* c : {idle, loading, loaded})
    FileMan::Release(c);
}

TEST(FilePageAbsentTest, NoDebugRootBuildsNoPage) {
  FileMan::Create();
  EXPECT_EQ(FileMan::GetDebugNode(), nullptr);
  EXPECT_EQ(FileMan::GetQueue(0)->GetDebugNode(), nullptr);
  FileMan::Destroy();
  EXPECT_EQ(FileMan::GetDebugNode(), nullptr);
}

} // namespace

} // namespace file_man_dbg_menu_test
