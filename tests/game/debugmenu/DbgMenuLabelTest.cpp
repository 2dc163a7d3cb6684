#include "game/debugmenu/DbgMenuBuilders.h"

#include "game/debugmenu/DbgMenuLabel.h"
#include "game/debugmenu/DbgMenuStaticLabel.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;
using dbgmenu_test::RecordingDraw;
using dbgmenu_test::Utf8;

// "テスト" in Shift-JIS.
constexpr char kSjisTest[] = "\x83\x65\x83\x58\x83\x67";

std::string LabelOf(DbgMenuNode& node) {
  KSTX::KSWString label(u"text that was there before");
  node.GetLabel(label);
  return Utf8(std::u16string_view(label.data(), label.size()));
}

TEST(DbgMenuLabelNode, LabelReplacesTheStringsText) {
  struct Case {
    const char* what;
    std::function<DbgMenuNode*()> make;
    std::string label;
  };
  const Case cases[] = {
      {"static", [] { return DbgMenuStaticLabelNode::Create(u"SYSTEM"); }, "SYSTEM"},
      {"static, null", [] { return DbgMenuStaticLabelNode::Create(nullptr); }, ""},
      {"copy", [] { return DbgMenuLabelNode::Create(u"DbgMenuPad"); }, "DbgMenuPad"},
      {"number", [] { return DbgMenuStaticNoLabelNode::Create(12, u"Chr"); }, "12:Chr"},
      {"Shift-JIS", [] { return DbgMenuStaticSjisLabelNode::Create(kSjisTest); }, "テスト"},
      {"Shift-JIS, empty", [] { return DbgMenuStaticSjisLabelNode::Create(""); }, ""},
      {"Shift-JIS, null", [] { return DbgMenuStaticSjisLabelNode::Create(nullptr); }, ""},
      {"number, Shift-JIS", [] { return DbgMenuStaticNoSjisLabelNode::Create(-1, kSjisTest); }, "-1:テスト"},
      {"number, Shift-JIS half-width", [] { return DbgMenuStaticNoSjisLabelNode::Create(7, "A\xB1"); }, "7:Aｱ"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<DbgMenuNode> node(c.make());
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_EQ(LabelOf(*node), c.label) << c.what;
  }
}

TEST(DbgMenuLabelNode, CopyingFormsKeepTheirTextAfterTheCallersBufferIsGone) {
  auto buffer = std::make_unique<char16_t[]>(16);
  std::u16string(u"Temporary").copy(buffer.get(), 9);
  std::unique_ptr<DbgMenuLabelNode> node(DbgMenuLabelNode::Create(buffer.get()));
  std::unique_ptr<DbgMenuLabel> line(DbgMenuLabel::Create(buffer.get()));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(line, nullptr);
  buffer.reset();
  EXPECT_EQ(LabelOf(*node), "Temporary");
  RecordingDraw draw;
  line->Print(draw);
  EXPECT_EQ(draw.OnlyLine(), "Temporary");
}

TEST(DbgMenuLabel, TextLinesPrintOneLineEach) {
  RecordingDraw draw;
  DbgMenuStaticLabel hint(u"* Press L1 + R1 to take a screenshot");
  DbgMenuStaticLabel nothing;
  DbgMenuLabel empty;
  hint.Print(draw);
  nothing.Print(draw); // takes its line without text
  empty.Print(draw);
  ASSERT_EQ(draw.lines.size(), 3u);
  EXPECT_EQ(Utf8(*draw.lines[0]), "* Press L1 + R1 to take a screenshot");
  EXPECT_FALSE(draw.lines[1].has_value());
  EXPECT_EQ(Utf8(*draw.lines[2]), "");
}

TEST(DbgMenuBuilders, NullParentMakesNothing) {
  const size_t before = LiveSmallObjects();
  EXPECT_EQ(AddDbgMenuStaticLabelNode(nullptr, u"A"), nullptr);
  EXPECT_EQ(AddDbgMenuStaticSjisLabelNode(nullptr, "A"), nullptr);
  EXPECT_EQ(AddDbgMenuStaticNoLabelNode(nullptr, 1, u"A"), nullptr);
  EXPECT_EQ(AddDbgMenuStaticNoSjisLabelNode(nullptr, 1, "A"), nullptr);
  EXPECT_EQ(AddDbgMenuLabelNode(nullptr, u"A"), nullptr);
  EXPECT_EQ(AddDbgMenuLabelNodeFormat(nullptr, u"World Area Ai[AreaNo:%d]", 12), nullptr);
  EXPECT_FALSE(AddDbgMenuChild(nullptr, nullptr, true));
  EXPECT_EQ(LiveSmallObjects(), before);
}

TEST(DbgMenuBuilders, AppendOwnedNodesInCallOrder) {
  std::unique_ptr<DbgMenuLabelNode> root(CreateDbgMenuRootNode(u"ROOT"));
  ASSERT_NE(root, nullptr);
  std::vector<DbgMenuNode*> made = {
      AddDbgMenuStaticLabelNode(root.get(), u"SYSTEM"),
      AddDbgMenuStaticSjisLabelNode(root.get(), kSjisTest),
      AddDbgMenuStaticNoLabelNode(root.get(), 12, u"Chr"),
      AddDbgMenuStaticNoSjisLabelNode(root.get(), -1, kSjisTest),
      AddDbgMenuLabelNode(root.get(), u"FILE"),
      AddDbgMenuLabelNodeFormat(root.get(), u"World Area Ai[AreaNo:%d]", 12),
  };
  const char* labels[] = {"SYSTEM", "テスト", "12:Chr", "-1:テスト", "FILE", "World Area Ai[AreaNo:12]"};
  ASSERT_EQ(root->GetChildCount(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_NE(made[i], nullptr) << i;
    EXPECT_EQ(root->GetChild(i), made[i]) << i;
    EXPECT_EQ(made[i]->GetParent(), root.get());
    EXPECT_EQ(made[i]->GetState(), DbgMenuItem::kOwnedBit) << i;
    EXPECT_EQ(LabelOf(*made[i]), labels[i]);
  }
}

TEST(DbgMenuBuilders, MemberBuildersAppendTextLines) {
  std::unique_ptr<DbgMenuStaticLabelNode> page(DbgMenuStaticLabelNode::Create(u"PAGE"));
  ASSERT_NE(page, nullptr);
  DbgMenuStaticLabel* hint = page->AddStaticLabel(u"hint");
  DbgMenuLabel* copy = page->AddLabel(u"copy");
  ASSERT_NE(hint, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(page->GetChild(0), hint);
  EXPECT_EQ(page->GetChild(1), copy);
  EXPECT_TRUE(hint->IsOwned());
  EXPECT_TRUE(copy->IsOwned());
  RecordingDraw draw;
  for (size_t i = 0; i < page->GetChildCount(); ++i)
    page->GetChild(i)->Print(draw);
  ASSERT_EQ(draw.lines.size(), 2u);
  EXPECT_EQ(Utf8(*draw.lines[0]), "hint");
  EXPECT_EQ(Utf8(*draw.lines[1]), "copy");
}

TEST(DbgMenuBuilders, RootNodeIsSelectedAndOpenInEveryView) {
  std::unique_ptr<DbgMenuLabelNode> root(CreateDbgMenuRootNode(u"ROOT"));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetState(), 0xFFu);
  EXPECT_EQ(LabelOf(*root), "ROOT");
}

// A node that keeps no list refuses children; what a builder made for it
// must not be lost.
class ListlessNode : public DbgMenuNode {
public:
  void OnInput(DbgMenuCtrl&) override {}
  void Print(DbgMenuDraw&) override {}
  void GetLabel(KSTX::KSWString& label) override { label.clear(); }
};

TEST(DbgMenuBuilders, ANodeThatRefusesChildrenGetsNoneAndLosesNothing) {
  ListlessNode node;
  const size_t before = LiveSmallObjects();
  EXPECT_EQ(AddDbgMenuStaticLabelNode(&node, u"A"), nullptr);
  EXPECT_EQ(AddDbgMenuLabelNodeFormat(&node, u"%d", 1), nullptr);
  EXPECT_EQ(LiveSmallObjects(), before);
  EXPECT_FALSE(node.RemoveChild(nullptr));
  EXPECT_TRUE(node.RemoveAllChildren());
}

} // namespace
