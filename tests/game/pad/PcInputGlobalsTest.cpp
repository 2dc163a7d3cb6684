#include "game/pad/PcInputGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/sys/GameProperty.h"
#include "game/sys/RegionLanguage.h"
#include "tests/game/pad/KeyBindingTestSupport.h"

namespace NS_PYRN {
namespace pc_input_globals_test {

namespace {

class PcInputGlobalsTest : public test::UserRootTest {
protected:
  void TearDown() override {
    DestroyPcInputGlobals();
    UserRootTest::TearDown();
  }
};

TEST_F(PcInputGlobalsTest, TheGlobalsComeAndGoInOrder) {
  CreatePcInputGlobals(nullptr);
  ASSERT_NE(g_KeyBindingFile, nullptr);
  ASSERT_NE(g_BindingInfoMgr, nullptr);
  ASSERT_NE(g_ActionTable, nullptr);
  const std::string expected = folder_ + "/home/.local/share/" + KeyBindingFileRelativePath(GetRegionFromLanguage());
  EXPECT_EQ(g_KeyBindingFile->GetPath(), expected);
  EXPECT_NE(ReadText(expected).find("[KEYBOARD_AND_MOUSE_ALT]"), std::string::npos);
  EXPECT_EQ(g_BindingInfoMgr->GetBindingInfoCount(), 2);
  EXPECT_EQ(g_ActionTable->cells[0], &g_ActionCells[0]);
  // A second creation replaces the first and reads what it wrote.
  g_KeyBindingFile->SetInt("KEYBOARD_AND_MOUSE", "ACTION_Move_Forward", 31);
  CreatePcInputGlobals(nullptr);
  EXPECT_EQ(g_BindingInfoMgr->GetBindingInfo(0).bindings[0].primary, 'S');
  DestroyPcInputGlobals();
  EXPECT_EQ(g_KeyBindingFile, nullptr);
  EXPECT_EQ(g_BindingInfoMgr, nullptr);
  EXPECT_EQ(g_ActionTable, nullptr);
  DestroyPcInputGlobals();
}

TEST_F(PcInputGlobalsTest, ClippingFollowsTheDebugSetting) {
  QMouseWindows mouse(nullptr);
  ASSERT_FALSE(mouse.IsClipCursorOn());
  ASSERT_TRUE(IsDebugClipCursorEnabled()) << "the setting defaults to on";
  ApplyClipCursorSetting(mouse);
  EXPECT_TRUE(mouse.IsClipCursorOn());
}

} // namespace

} // namespace pc_input_globals_test
} // namespace NS_PYRN
