#include "game/debugmenu/callback/DbgMenuCbItems.h"

#include "game/debugmenu/DbgMenuItemNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dbg_menu_cb_items_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;
using dbgmenu_test::RecordingDraw;
using dbgmenu_test::Utf8;

struct Owner {
  std::vector<std::string> calls;
  DbgMenuNode* page = nullptr;

  DbgMenuNode* OnPair(DbgMenuCtrl& ctrl, uint32_t first, int32_t second) {
    calls.push_back("pair " + std::to_string(ctrl.GetInput()) + " " + std::to_string(first) + " " +
                    std::to_string(second));
    return nullptr;
  }
  void PrintPair(DbgMenuDraw& draw, uint32_t first, int32_t second) { draw.PrintF(u"%u/%d", first, second); }
  DbgMenuNode* OnReplace(DbgMenuCtrl& ctrl, int32_t argument) {
    calls.push_back("replace " + std::to_string(argument));
    return (ctrl.GetInput() & kDbgMenuInputDecide) ? page : nullptr;
  }
  void OnDecide(int32_t command) { calls.push_back("decide " + std::to_string(command)); }
  int64_t OnNode(DbgMenuCbRequest* request, uint64_t argument) {
    calls.push_back("node " + std::to_string(request->kind) + " " + std::to_string(request->code));
    if (request->kind == DbgMenuCbRequest::kLabel)
      request->GetLabel()->AppendFormat(u" AreaNo:%llu", static_cast<unsigned long long>(argument));
    else
      EXPECT_NE(request->GetCtrl(), nullptr);
    return static_cast<int64_t>(argument) * 10 + request->kind;
  }
};

TEST(DbgMenuCbItems, TwoArgumentItemPassesBothArguments) {
  Owner owner;
  DbgMenuKyCbItem2<Owner, uint32_t, int32_t> item(&owner, &Owner::OnPair, &Owner::PrintPair, 7u, -2);
  DbgMenuCtrl ctrl;
  ctrl.SetInput(0x4);
  item.OnInput(ctrl);
  ASSERT_EQ(owner.calls.size(), 1u);
  EXPECT_EQ(owner.calls[0], "pair 4 7 -2");
  RecordingDraw draw;
  item.Print(draw);
  EXPECT_EQ(draw.OnlyLine(), "7/-2");
  EXPECT_EQ(item.GetReplacement(ctrl), nullptr);

  DbgMenuKyCbItem2<Owner, uint32_t, int32_t> bare(&owner, nullptr, nullptr, 1u, 2);
  bare.OnInput(ctrl);
  RecordingDraw bareDraw;
  bare.Print(bareDraw);
  EXPECT_EQ(bareDraw.OnlyLine(), "(none)");
  EXPECT_EQ(owner.calls.size(), 1u);
}

TEST(DbgMenuCbItems, ReplaceItemPassesItsCallbacksNodeThrough) {
  Owner owner;
  DbgMenuStaticLabelNode hitInfo(u"HIT INFO");
  owner.page = &hitInfo;
  DbgMenuKyReplaceCbItem<Owner, int32_t> item(&owner, &Owner::OnReplace, nullptr, 3);
  DbgMenuCtrl ctrl;
  EXPECT_EQ(item.GetReplacement(ctrl), nullptr);
  ctrl.SetInput(kDbgMenuInputDecide);
  EXPECT_EQ(item.GetReplacement(ctrl), &hitInfo);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"replace 3", "replace 3"}));
  DbgMenuKyReplaceCbItem<Owner, int32_t> without(&owner, nullptr, nullptr, 3);
  EXPECT_EQ(without.GetReplacement(ctrl), nullptr);
}

TEST(DbgMenuCbItems, LabelCallsBackOnlyOnDecide) {
  Owner owner;
  DbgMenuCbLabel<Owner, int32_t> item(u"Start recording", &owner, &Owner::OnDecide, 0);
  DbgMenuCtrl ctrl;
  for (uint32_t input : {0x0u, 0x4u, 0x8u, 0x100u, 0xEFFFu}) {
    ctrl.SetInput(input);
    item.OnInput(ctrl);
  }
  EXPECT_TRUE(owner.calls.empty());
  for (uint32_t input : {0x1000u, 0x1404u}) {
    ctrl.SetInput(input);
    item.OnInput(ctrl);
  }
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"decide 0", "decide 0"}));
  RecordingDraw draw;
  item.Print(draw);
  EXPECT_EQ(draw.OnlyLine(), "Start recording");
}

TEST(DbgMenuCbItems, CallbackNodesAskTheirOwnerWithRequestKinds) {
  Owner owner;
  DbgMenuKyCbExStaticLabelNode<Owner, uint64_t> node(u"World", &owner, &Owner::OnNode, 12);
  KSTX::KSWString label(u"old text");
  node.GetLabel(label);
  EXPECT_EQ(Utf8(label), "World AreaNo:12");
  DbgMenuCtrl ctrl;
  EXPECT_EQ(node.Notify(0x10, ctrl), 120);
  EXPECT_EQ(node.NotifySecondary(0x20, ctrl), 121);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"node 2 0", "node 0 16", "node 1 32"}));

  // An empty static label gives exactly the owner's text.
  DbgMenuKyCbExLabelNode<Owner, uint64_t> copied(u"", &owner, &Owner::OnNode, 5);
  copied.GetLabel(label);
  EXPECT_EQ(Utf8(label), " AreaNo:5");
  DbgMenuKyCbExStaticSjisLabelNode<Owner, uint64_t> sjis("Chr", &owner, &Owner::OnNode, 1);
  sjis.GetLabel(label);
  EXPECT_EQ(Utf8(label), "Chr AreaNo:1");
}

TEST(DbgMenuCbItems, CallbackNodesWithoutCallbackAnswerZero) {
  Owner owner;
  DbgMenuKyCbExStaticLabelNode<Owner, uint64_t> node(u"Plain", &owner, nullptr, 12);
  DbgMenuKyCbExStaticLabelNode<Owner, uint64_t> ownerless(u"Plain", nullptr, &Owner::OnNode, 12);
  DbgMenuCtrl ctrl;
  KSTX::KSWString label;
  for (auto* n : {&node, &ownerless}) {
    EXPECT_EQ(n->Notify(0x10, ctrl), 0);
    EXPECT_EQ(n->NotifySecondary(0x10, ctrl), 0);
    n->GetLabel(label);
    EXPECT_EQ(Utf8(label), "Plain");
  }
  EXPECT_TRUE(owner.calls.empty());
}

TEST(DbgMenuCbItems, CallbackNodesHoldChildrenAndComeFromTheSmallObjectAllocator) {
  Owner owner;
  const size_t before = LiveSmallObjects();
  {
    DbgMenuStaticLabelNode page(u"PAGE");
    auto* node = DbgMenuKyCbExStaticLabelNode<Owner, uint64_t>::Create(u"Area", &owner, &Owner::OnNode, 1);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(page.AddChild(node, true));
    ASSERT_NE(node->AddStaticLabel(u"child"), nullptr);
    ASSERT_TRUE(page.AddChild(DbgMenuCbLabel<Owner, int32_t>::Create(u"Stop", &owner, &Owner::OnDecide, 1), true));
    EXPECT_EQ(LiveSmallObjects(), before + 3);
  }
  EXPECT_EQ(LiveSmallObjects(), before);
}

} // namespace

} // namespace dbg_menu_cb_items_test
