#include "game/pad/KeyBinding.h"

#include <gtest/gtest.h>

namespace NS_PYRN {
namespace key_binding_test {

namespace {

TEST(KeyBindingTest, ScanCodesAndVirtualKeysConvertBothWays) {
  struct Case {
    int32_t scanCode;
    int32_t virtualKey;
  };
  // Fixed keys, layout keys and the extended block.
  const Case cases[] = {{42, 160}, {54, 161}, {29, 162}, {157, 163}, {56, 164}, {184, 165}, {17, 'W'},
                        {30, 'A'}, {16, 'Q'}, {57, ' '}, {1, 27},    {200, 38}, {211, 46},  {86, 226}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScanCodeToVirtualKey(c.scanCode), c.virtualKey) << c.scanCode;
    EXPECT_EQ(VirtualKeyToScanCode(c.virtualKey), c.scanCode) << c.virtualKey;
  }
}

TEST(KeyBindingTest, SideNeutralModifiersAndNoInputSaveAsNoInput) {
  for (int32_t key : {16, 17, 18, 300})
    EXPECT_EQ(VirtualKeyToScanCode(key), 300) << key;
}

TEST(KeyBindingTest, MouseCodesAndNoInputPassUnchanged) {
  for (int32_t code = 256; code <= 269; ++code) {
    EXPECT_EQ(ScanCodeToVirtualKey(code), code);
    EXPECT_EQ(VirtualKeyToScanCode(code), code);
  }
  EXPECT_EQ(ScanCodeToVirtualKey(300), 300);
}

TEST(KeyBindingTest, NegativeCodesStayOutOfEveryDevice) {
  EXPECT_EQ(ScanCodeToVirtualKey(-1), -1);
  EXPECT_EQ(ScanCodeToVirtualKey(INT32_MIN), INT32_MIN);
  EXPECT_EQ(VirtualKeyToScanCode(-42), -42);
}

TEST(KeyBindingTest, ActionNamesFollowTheirIds) {
  EXPECT_STREQ(GetActionName(9), "ACTION_Move_Shift");
  EXPECT_STREQ(GetActionName(4), "ACTION_Camera_Up");
  EXPECT_STREQ(GetActionName(43), "ACTION_MenuCtrl_SpecFunc2");
  EXPECT_EQ(GetActionName(44), nullptr);
  EXPECT_EQ(GetActionName(-1), nullptr);
  const auto& rows = GetActionRowOrder();
  EXPECT_EQ(rows[4], 9);
  EXPECT_EQ(rows[5], 4);
  EXPECT_EQ(rows[10], 10);
}

TEST(KeyBindingTest, BindingsCompareByBothCodesAndOrderByPrimary) {
  EXPECT_EQ(QBinding{}, (QBinding{300, 300}));
  EXPECT_NE((QBinding{300, 300}), (QBinding{257, 300}));
  EXPECT_TRUE((QBinding{1, 300}).PrimaryLess(QBinding{2, 0}));
  EXPECT_TRUE((QBinding{2, 300}).PrimaryGreaterOrEqual(QBinding{2, 0}));
}

TEST(KeyBindingTest, DefaultTablesHoldTheirRows) {
  for (int32_t action = 0; action < kActionCount; ++action) {
    const DefaultBindingRow alt = GetDefaultBinding(DefaultTable::KeyboardMouseAlt, action);
    EXPECT_EQ(alt.primary, action == 8 ? 258 : 300) << action;
    EXPECT_FALSE(alt.conflictWhenUnbound);
    EXPECT_TRUE(GetDefaultBinding(DefaultTable::KeyboardMouse, action).conflictWhenUnbound);
    EXPECT_EQ(GetDefaultBinding(DefaultTable::XInput, action).conflictWhenUnbound, action != 9);
  }
  const DefaultBindingRow shiftWheel = GetDefaultBinding(DefaultTable::KeyboardMouse, 10);
  EXPECT_EQ(shiftWheel.primary, 268);
  EXPECT_EQ(shiftWheel.modifier, 42);
  EXPECT_EQ(GetDefaultBinding(DefaultTable::DirectInput, 8).primary, 27);
  EXPECT_EQ(GetDefaultBinding(DefaultTable::XInput, 23).primary, 2);
  EXPECT_TRUE(IsListedModelProductGuid("{09CC054C-0000-0000-0000-504944564944}"));
  EXPECT_FALSE(IsListedModelProductGuid("{09cc054c-0000-0000-0000-504944564944}"));
}

} // namespace

} // namespace key_binding_test
} // namespace NS_PYRN
