#include "game/debugmenu/DbgMenuKyCbItem.h"

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;
using dbgmenu_test::RecordingDraw;

struct Owner {
  struct Call {
    DbgMenuCtrl* ctrl;
    uint32_t input;
    int32_t argument;
  };
  std::vector<Call> inputs;

  DbgMenuNode* OnInput(DbgMenuCtrl& ctrl, int32_t argument) {
    inputs.push_back({&ctrl, ctrl.GetInput(), argument});
    return nullptr;
  }
  void OnPrint(DbgMenuDraw& draw, int32_t argument) { draw.PrintF(u"Slot: %d", argument); }
};

using Item = DbgMenuKyCbItem<Owner, int32_t>;

TEST(DbgMenuKyCbItem, CallsTheOwnerWithItsArgument) {
  Owner owner;
  Item item(&owner, &Owner::OnInput, &Owner::OnPrint, 42);
  DbgMenuCtrl ctrl;
  ctrl.SetInput(0x1004);
  item.OnInput(ctrl);
  ASSERT_EQ(owner.inputs.size(), 1u);
  EXPECT_EQ(owner.inputs[0].ctrl, &ctrl);
  EXPECT_EQ(owner.inputs[0].input, 0x1004u);
  EXPECT_EQ(owner.inputs[0].argument, 42);
  EXPECT_EQ(item.GetReplacement(ctrl), nullptr);
  EXPECT_TRUE(owner.inputs.size() == 1u) << "asking for a replacement is not input";

  RecordingDraw draw;
  item.Print(draw);
  EXPECT_EQ(draw.OnlyLine(), "Slot: 42");
}

TEST(DbgMenuKyCbItem, MissingCallbacksDoNothingOrPrintNone) {
  Owner owner;
  Item printless(&owner, &Owner::OnInput, nullptr, 1);
  Item inputless(&owner, nullptr, &Owner::OnPrint, 2);
  Item ownerless(nullptr, &Owner::OnInput, &Owner::OnPrint, 3);
  DbgMenuCtrl ctrl;
  ctrl.SetInput(0x4);
  inputless.OnInput(ctrl);
  ownerless.OnInput(ctrl);
  EXPECT_TRUE(owner.inputs.empty());

  RecordingDraw draw;
  printless.Print(draw);
  EXPECT_EQ(draw.OnlyLine(), "(none)");
  RecordingDraw ownerlessDraw;
  ownerless.Print(ownerlessDraw);
  EXPECT_EQ(ownerlessDraw.OnlyLine(), "(none)");
}

TEST(DbgMenuKyCbItem, LivesInTheSmallObjectAllocatorAsAnOwnedChild) {
  Owner owner;
  const size_t before = LiveSmallObjects();
  {
    DbgMenuStaticLabelNode page(u"PAGE");
    for (int32_t i = 0; i < 3; ++i)
      ASSERT_TRUE(page.AddChild(Item::Create(&owner, &Owner::OnInput, &Owner::OnPrint, i), true));
    EXPECT_EQ(LiveSmallObjects(), before + 3);
    DbgMenuCtrl ctrl;
    for (size_t i = 0; i < page.GetChildCount(); ++i)
      page.GetChild(i)->OnInput(ctrl);
    ASSERT_EQ(owner.inputs.size(), 3u);
    EXPECT_EQ(owner.inputs[2].argument, 2);
  }
  EXPECT_EQ(LiveSmallObjects(), before);
}

} // namespace
