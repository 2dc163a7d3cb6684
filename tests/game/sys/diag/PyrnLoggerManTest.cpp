// Game logger manager: the category-name tree, pending registrations, the
// configuration reload and the debug page with its level and output
// destination changes, run against the engine logging service.
#include "game/sys/diag/PyrnLoggerMan.h"

#include "engine/logging/KSCategory.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogManagerImpl.h"
#include "engine/logging/appender/KSAppender.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NS_PYRN;
using dbgmenu_test::RecordingDraw;
using dbgmenu_test::Utf8;

std::string Segment(const PyrnLoggerTreeNode* node) {
  std::u16string text;
  for (const char16_t* c = node->segment; c && *c && *c != u'.'; ++c)
    text += *c;
  return Utf8(text);
}

// The tree as text: each node's segment, its children in brackets.
std::string Shape(const PyrnLoggerTreeNode* node) {
  std::string out;
  for (const PyrnLoggerTreeNode* child = node->firstChild; child; child = child->nextSibling) {
    if (!out.empty()) out += ",";
    out += Segment(child);
    EXPECT_EQ(child->parent, node);
    if (child->firstChild) out += "[" + Shape(child) + "]";
  }
  return out;
}

class LoggerManTree : public ::testing::Test {
protected:
  void SetUp() override { CreateLoggerManager(); }
  void TearDown() override { DestroyLoggerManager(); }
  std::string Tree() { return Shape(g_LoggerMan->root); }
};

TEST_F(LoggerManTree, NamesAreFiledBelowTheRootInCodeUnitOrder) {
  struct Case {
    std::vector<const char16_t*> names;
    const char* shape;
  };
  const Case cases[] = {
      {{u"Pyrn", u"Pyrn."}, ""},
      {{u"Pyrn.Net.Sync", u"Pyrn.Net.Lobby", u"Pyrn.Net"}, "Net[Lobby,Sync]"},
      {{u"Pyrn.b", u"Pyrn.Z", u"Pyrn.a"}, "Z,a,b"},
      {{u"Pyrn.Net", u"Other.Net", u"X.Net.Peer"}, "Net[Peer]"},
      {{u"Pyrn.Net.", u"Pyrn.Ne", u"Pyrn.Nets"}, "Ne,Net,Nets"},
      {{u"Pyrn.\uFF21", u"Pyrn.z"}, "z,\xEF\xBC\xA1"},
  };
  for (const Case& c : cases) {
    DestroyLoggerManager();
    CreateLoggerManager();
    for (const char16_t* name : c.names)
      RegisterLoggerCategory(0, name);
    EXPECT_EQ(Tree(), c.shape) << Utf8(c.names[0]);
  }
}

TEST_F(LoggerManTree, FullNamesStartAtPyrn) {
  RegisterLoggerCategory(0, u"Game.Online.Net");
  const PyrnLoggerTreeNode* online = g_LoggerMan->root->firstChild;
  ASSERT_NE(online, nullptr);
  EXPECT_EQ(GetLoggerCategoryFullName(g_LoggerMan->root), u"Pyrn");
  EXPECT_EQ(GetLoggerCategoryFullName(online->firstChild), u"Pyrn.Online.Net");
}

TEST(LoggerManPending, NamesRegisteredBeforeCreationAreFiledMostRecentFirst) {
  DestroyLoggerManager();
  // Two texts with the same segment: the one filed first keeps the node.
  static const char16_t first[] = u"Pyrn.Dup.One";
  static const char16_t second[] = u"Pyrn.Dup.Two";
  static const char16_t third[] = u"Pyrn.Dup";
  RegisterLoggerCategory(1, first);
  RegisterLoggerCategory(2, second);
  RegisterLoggerCategory(3, third);
  CreateLoggerManager();
  ASSERT_NE(g_LoggerMan, nullptr);
  EXPECT_EQ(Shape(g_LoggerMan->root), "Dup[One,Two]");
  EXPECT_EQ(g_LoggerMan->root->firstChild->segment, third + 5);
  DestroyLoggerManager();

  // Pending records left at destruction are freed, not filed later.
  RegisterLoggerCategory(0, u"Pyrn.Dropped");
  DestroyLoggerManager();
  CreateLoggerManager();
  EXPECT_EQ(Shape(g_LoggerMan->root), "");
  DestroyLoggerManager();
}

// Logging on, with the manager up on the foreground strategy.
class LoggerManLogging : public ::testing::Test {
protected:
  void SetUp() override {
    KSLoggingEnabled.store(true);
    KSLG::KSLogManagerSettings settings;
    settings.strategyClassName = "KSForegroundStrategy";
    settings.heapSize = 0x20000;
    auto* manager = static_cast<KSLG::KSLogManagerImpl*>(KSLG::KSLogManager::GetInstance());
    ASSERT_TRUE(manager->Initialize(&settings));
    hierarchy = manager->GetCategoryRepository();
    ASSERT_NE(hierarchy, nullptr);
    system_ = DbgMenuStaticLabelNode::Create(u"SYSTEM");
    SetSystemDbgMenuNode(system_);
    CreateLoggerManager();
  }
  void TearDown() override {
    DestroyLoggerManager();
    SetSystemDbgMenuNode(nullptr);
    delete system_;
    KSLG::KSLogManager::GetInstance()->Finalize();
    KSLoggingEnabled.store(false);
  }

  // A category registered under exactly this name.
  bool Configured(const char16_t* name) { return hierarchy->GetCategory(name)->GetName() == name; }
  KSLG::KSAppender* Appender(const char16_t* name) {
    KSLG::KSAppender* appender = hierarchy->CreateAppender("KSWriterAppender", name);
    EXPECT_NE(appender, nullptr);
    return appender;
  }
  PyrnLoggerTreeNode* Child(PyrnLoggerTreeNode* node) { return node->firstChild; }

  // Sends the input to the page line of the node, then prints that line.
  std::string Input(PyrnLoggerTreeNode* node, int32_t line, uint32_t input) {
    std::unique_ptr<DbgMenuNode> page(BuildLoggerCategoryPage(node));
    auto* items = dynamic_cast<DbgMenuItemNode*>(page.get());
    DbgMenuCtrl ctrl;
    ctrl.SetInput(input);
    items->GetChild(line)->OnInput(ctrl);
    return Print(node, line);
  }
  std::string Print(PyrnLoggerTreeNode* node, int32_t line) {
    std::unique_ptr<DbgMenuNode> page(BuildLoggerCategoryPage(node));
    RecordingDraw draw;
    dynamic_cast<DbgMenuItemNode*>(page.get())->GetChild(line)->Print(draw);
    return draw.OnlyLine();
  }

  KSLG::KSCategoryRepository* hierarchy = nullptr;
  DbgMenuStaticLabelNode* system_ = nullptr;
};

TEST_F(LoggerManLogging, ReloadSetsTheRootToWarnOnlyWhileLoggingIsOn) {
  KSLG::KSCategory* root = hierarchy->GetRootCategory();
  root->SetLevel(KSLG::KS_LOG_LEVEL_DEBUG);
  KSLoggingEnabled.store(false);
  ReloadLogConfiguration();
  KSLoggingEnabled.store(true);
  EXPECT_EQ(root->GetLevel(), KSLG::KS_LOG_LEVEL_DEBUG);
  ReloadLogConfiguration();
  EXPECT_EQ(hierarchy->GetRootCategory()->GetLevel(), KSLG::KS_LOG_LEVEL_WARN);
}

TEST_F(LoggerManLogging, LevelStepsClampAtBothEndsWithNeverAfterFatal) {
  PyrnLoggerTreeNode* root = g_LoggerMan->root;
  KSLG::KSCategory* pyrn = hierarchy->CreateCategory(u"Pyrn");
  struct Case {
    KSLG::KSLogLevel start;
    uint32_t input;
    const char* expected;
  };
  const Case cases[] = {
      {KSLG::KS_LOG_LEVEL_FATAL, kDbgMenuInputStepUp, "【NEVER】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_NEVER, kDbgMenuInputStepUp, "【NEVER】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_DEBUG, kDbgMenuInputStepDown, "【DEBUG】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_DEBUG, kDbgMenuInputStepUp, "【INFO】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_DEBUG, kDbgMenuInputStepUp | kDbgMenuInputStepDown, "【DEBUG】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_DEBUG, kDbgMenuInputStepUp | kDbgMenuInputReset, "【DEBUG】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_DEBUG, kDbgMenuInputStepUp | kDbgMenuInputFast | kDbgMenuInputFactor10,
       "【NEVER】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_FATAL, kDbgMenuInputStepDown | kDbgMenuInputFast, "【ERROR】<(Log level) ログレベル"},
      {KSLG::KS_LOG_LEVEL_FATAL, kDbgMenuInputStepDown | kDbgMenuInputFactor100, "【ERROR】<(Log level) ログレベル"},
      {1234, kDbgMenuInputStepUp, "【DEBUG】<(Log level) ログレベル"}, // not a step level: no change
  };
  for (const Case& c : cases) {
    pyrn->SetLevel(c.start);
    EXPECT_EQ(Input(root, 2, c.input), c.expected) << c.start << " " << c.input;
  }
}

TEST_F(LoggerManLogging, OutputDestinationStepsFromNoneToTty5) {
  KSLG::KSCategory* pyrn = hierarchy->CreateCategory(u"Pyrn");
  pyrn->RemoveAllAppenders();
  KSLG::KSAppender* tty5 = Appender(u"TTY5");
  PyrnLoggerTreeNode* root = g_LoggerMan->root;
  EXPECT_EQ(Input(root, 3, kDbgMenuInputStepDown), "([)【(])】<(Output destination)出力先");
  EXPECT_EQ(Input(root, 3, kDbgMenuInputStepUp), "([)【TTY5(])】<(Output destination)出力先");
  ASSERT_EQ(std::distance(pyrn->begin(), pyrn->end()), 1);
  EXPECT_EQ(*pyrn->begin(), tty5);
  // TTY6 is not registered: the category is left without an appender.
  EXPECT_EQ(Input(root, 3, kDbgMenuInputStepUp), "([)【(])】<(Output destination)出力先");
  // An appender outside the nine destinations blocks the change.
  pyrn->AddAppender(Appender(u"elsewhere"));
  EXPECT_EQ(Input(root, 3, kDbgMenuInputStepUp), "([)【elsewhere(])】<(Output destination)出力先");
}

TEST_F(LoggerManLogging, ChangingAnInheritedLevelMakesAnOwnCategoryAndDropsTheDescendants) {
  RegisterLoggerCategory(0, u"Pyrn.Net.Sync.Peer");
  KSLG::KSCategory* root = hierarchy->GetRootCategory();
  root->SetLevel(KSLG::KS_LOG_LEVEL_WARN);
  KSLG::KSAppender* tty4 = Appender(u"TTY4");
  root->AddAppender(tty4);
  const size_t rootAppenders = static_cast<size_t>(std::distance(root->begin(), root->end()));
  hierarchy->CreateCategory(u"Pyrn.Net.Sync")->SetLevel(KSLG::KS_LOG_LEVEL_DEBUG);
  PyrnLoggerTreeNode* net = Child(g_LoggerMan->root);
  ASSERT_EQ(Segment(net), "Net");

  EXPECT_EQ(Print(net, 1), Utf8(root->GetName().c_str()) + " <(Setting in use) 使用中の設定");
  EXPECT_EQ(Input(net, 2, kDbgMenuInputStepUp), "【ERROR】<(Log level) ログレベル");
  ASSERT_TRUE(Configured(u"Pyrn.Net"));
  KSLG::KSCategory* own = hierarchy->GetCategory(u"Pyrn.Net");
  EXPECT_TRUE(own->IsTerminating());
  EXPECT_EQ(own->GetLevel(), KSLG::KS_LOG_LEVEL_ERROR);
  EXPECT_EQ(static_cast<size_t>(std::distance(own->begin(), own->end())), rootAppenders);
  EXPECT_FALSE(Configured(u"Pyrn.Net.Sync"));
  EXPECT_EQ(root->GetLevel(), KSLG::KS_LOG_LEVEL_WARN);
  EXPECT_EQ(Print(net, 0), "Pyrn.Net < (Category name) カテゴリ名");
  EXPECT_EQ(Print(Child(net), 1), "Pyrn.Net <(Setting in use) 使用中の設定");
}

TEST_F(LoggerManLogging, ChangingAnInheritedOutputKeepsTheLevelAndOnlyTheNewAppender) {
  RegisterLoggerCategory(0, u"Pyrn.Net.Sync");
  KSLG::KSCategory* root = hierarchy->GetRootCategory();
  root->RemoveAllAppenders();
  root->AddAppender(Appender(u"TTY4"));
  root->SetLevel(KSLG::KS_LOG_LEVEL_NOTICE);
  KSLG::KSAppender* tty5 = Appender(u"TTY5");
  hierarchy->CreateCategory(u"Pyrn.Net.Sync");
  PyrnLoggerTreeNode* net = Child(g_LoggerMan->root);
  EXPECT_EQ(Input(net, 3, kDbgMenuInputStepUp), "([)【TTY5(])】<(Output destination)出力先");
  KSLG::KSCategory* own = hierarchy->GetCategory(u"Pyrn.Net");
  EXPECT_EQ(own->GetName(), u"Pyrn.Net");
  EXPECT_EQ(own->GetLevel(), KSLG::KS_LOG_LEVEL_NOTICE);
  EXPECT_TRUE(own->IsTerminating());
  ASSERT_EQ(std::distance(own->begin(), own->end()), 1);
  EXPECT_EQ(*own->begin(), tty5);
  EXPECT_FALSE(Configured(u"Pyrn.Net.Sync"));
}

TEST_F(LoggerManLogging, PageUnderTheSystemNode) {
  RegisterLoggerCategory(0, u"Pyrn.Net");
  BuildLoggerManDbgMenu(g_LoggerMan);
  ASSERT_NE(g_LoggerMan->managementNode, nullptr);
  ASSERT_EQ(system_->GetChildCount(), 1u);
  KSTX::KSWString label;
  g_LoggerMan->managementNode->GetLabel(label);
  EXPECT_EQ(label, u"(Log Management) ログ管理");
  ASSERT_EQ(g_LoggerMan->managementNode->GetChildCount(), 2u);
  auto* reload = dynamic_cast<DbgMenuItemNode*>(g_LoggerMan->managementNode->GetChild(0));
  ASSERT_NE(reload, nullptr);
  ASSERT_EQ(reload->GetChildCount(), 3u);
  RecordingDraw draw;
  reload->GetChild(2)->Print(draw);
  EXPECT_EQ(draw.OnlyLine(), "Push(A) Load[/app_home/N:/PYRN/data/DVDROOT/log.properties]");

  auto* page = dynamic_cast<DbgMenuItemNode*>(g_LoggerMan->categoryPage);
  ASSERT_NE(page, nullptr);
  page->GetLabel(label);
  EXPECT_EQ(label, u"(Log category) ログカテゴリ");
  ASSERT_EQ(page->GetChildCount(), 6u);
  RecordingDraw entryDraw;
  page->GetChild(5)->Print(entryDraw);
  EXPECT_EQ(entryDraw.OnlyLine(), "[Net](*)");

  // Opening the entry on decide builds the child's page for the opener.
  DbgMenuCtrl ctrl;
  EXPECT_EQ(page->GetChild(5)->GetReplacement(ctrl), nullptr);
  ctrl.SetInput(kDbgMenuInputDecide);
  std::unique_ptr<DbgMenuNode> opened(page->GetChild(5)->GetReplacement(ctrl));
  ASSERT_NE(opened, nullptr);
  opened->GetLabel(label);
  EXPECT_EQ(label, u"PyrnLoggerTreeNodeNet");

  // A reload from the page replaces the category page.
  reload->GetChild(0)->OnInput(ctrl);
  EXPECT_NE(g_LoggerMan->categoryPage, nullptr);
  EXPECT_EQ(g_LoggerMan->managementNode->GetChildCount(), 2u);
  EXPECT_EQ(g_LoggerMan->managementNode->GetChild(1), g_LoggerMan->categoryPage);
  EXPECT_TRUE(OnLoggerReloadCommand());

  DestroyLoggerManager();
  EXPECT_EQ(system_->GetChildCount(), 0u);
}

TEST(LoggerManLoggingOff, PageLinesShowUnknownAndInputsDoNothing) {
  ASSERT_FALSE(KSLoggingEnabled.load());
  CreateLoggerManager();
  std::unique_ptr<DbgMenuNode> page(BuildLoggerCategoryPage(g_LoggerMan->root));
  auto* items = dynamic_cast<DbgMenuItemNode*>(page.get());
  const char* expected[] = {"(unknown) ?謎?", "(unknown) ?謎?", "(unknown) ?謎?", "?(The mystery)謎?", "---"};
  ASSERT_EQ(items->GetChildCount(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    DbgMenuCtrl ctrl;
    ctrl.SetInput(kDbgMenuInputStepUp);
    items->GetChild(i)->OnInput(ctrl);
    RecordingDraw draw;
    items->GetChild(i)->Print(draw);
    EXPECT_EQ(draw.OnlyLine(), expected[i]);
  }
  RecordingDraw draw;
  g_LoggerMan->root->PrintPageItem(draw, 4);
  EXPECT_EQ(draw.OnlyLine(), "unknown");
  // Without a "SYSTEM" node nothing is built.
  BuildLoggerManDbgMenu(g_LoggerMan);
  EXPECT_EQ(g_LoggerMan->managementNode, nullptr);
  EXPECT_EQ(g_LoggerMan->categoryPage, nullptr);
  DestroyLoggerManager();
}

} // namespace
