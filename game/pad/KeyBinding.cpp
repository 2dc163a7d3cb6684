// This file implements the key-binding vocabulary and its default tables.
#include "game/pad/KeyBinding.h"

#include "platform/pad/Pad.h"

namespace NS_PYRN {

namespace {

constexpr const char* kActionNames[kActionCount] = {
    "ACTION_Move_Forward",
    "ACTION_Move_Back",
    "ACTION_Move_Right",
    "ACTION_Move_Left",
    "ACTION_Camera_Up",
    "ACTION_Camera_Down",
    "ACTION_Camera_Right",
    "ACTION_Camera_Left",
    "ACTION_Camera_Lockon",
    "ACTION_Move_Shift",
    "ACTION_Equip_ChangeRightWep",
    "ACTION_Equip_ChangeLeftWep",
    "ACTION_Equip_ChangeGoods",
    "ACTION_Equip_ChangeMagic",
    "ACTION_Action_RightAction",
    "ACTION_Action_RightSubAction",
    "ACTION_Action_LeftAction",
    "ACTION_Action_LeftSubAction",
    "ACTION_Action_UseGoods",
    "ACTION_Action_BackStep",
    "ACTION_Action_Jump",
    "ACTION_Action_Action",
    "ACTION_Action_ChangeArmStyle",
    "ACTION_MenuDisp_MenuDisp",
    "ACTION_MenuDisp_Gesture",
    "ACTION_MenuCtrl_Up",
    "ACTION_MenuCtrl_Down",
    "ACTION_MenuCtrl_Left",
    "ACTION_MenuCtrl_Right",
    "ACTION_MenuCtrl_Enterv",
    "ACTION_MenuCtrl_Cancel",
    "ACTION_MenuCtrl_Func1",
    "ACTION_MenuCtrl_Func2",
    "ACTION_MenuCtrl_NextMenu",
    "ACTION_MenuCtrl_PrevMenu",
    "ACTION_MenuCtrl_ScrollUp",
    "ACTION_MenuCtrl_ScrollDown",
    "ACTION_MenuCtrl_Explanation",
    "ACTION_Move_WalkForward",
    "ACTION_Move_WalkBack",
    "ACTION_Move_WalkRight",
    "ACTION_Move_WalkLeft",
    "ACTION_MenuCtrl_SpecFunc1",
    "ACTION_MenuCtrl_SpecFunc2",
};

constexpr int32_t N = kNoInput;
constexpr int32_t kShiftScan = 42;

// Per action: keyboard-and-mouse primary and modifier (file form), XInput,
// DirectInput.
struct DefaultRow {
  int32_t keyboard;
  int32_t keyboardModifier;
  int32_t xinput;
  int32_t directInput;
};
constexpr DefaultRow kDefaults[kActionCount] = {
    {17, N, 18, 3},           {31, N, 19, 2},
    {32, N, 17, 0},           {30, N, 16, 1},
    {266, N, 22, 11},         {267, N, 23, 10},
    {265, N, 21, 4},          {264, N, 20, 5},
    {16, N, 1, 27},           {56, N, N, N},
    {268, kShiftScan, 5, 13}, {269, kShiftScan, 7, 15},
    {269, N, 6, 14},          {268, N, 4, 12},
    {256, N, 9, 21},          {256, kShiftScan, 15, 23},
    {257, N, 8, 20},          {257, kShiftScan, 14, 22},
    {19, N, 13, 16},          {57, N, 11, 18},
    {57, N, 11, 18},          {18, N, 12, 17},
    {33, N, 10, 19},          {1, N, 2, 25},
    {34, N, 3, 24},           {200, N, 4, 12},
    {208, N, 6, 14},          {203, N, 7, 15},
    {205, N, 5, 13},          {18, N, 12, 17},
    {16, N, 11, 18},          {19, N, 10, 19},
    {33, N, 13, 16},          {207, N, 9, 21},
    {199, N, 8, 20},          {201, N, 14, 22},
    {209, N, 15, 23},         {34, N, 3, 24},
    {17, N, 18, 3},           {31, N, 19, 2},
    {32, N, 17, 0},           {30, N, 16, 1},
    {210, N, 0, 26},          {211, N, 1, 27},
};

constexpr int32_t kAltCameraLockon = 8;
constexpr int32_t kMiddleButton = 258;
constexpr int32_t kMoveShift = 9;

// The keys whose virtual key does not follow from the layout (side-specific
// modifiers, the keypad without Num Lock, the extended block).
struct FixedKey {
  int32_t scanCode;
  int32_t virtualKey;
};
constexpr FixedKey kFixedKeys[] = {
    {29, 162},  {42, 160},  {54, 161}, {56, 164},  {58, 20},  {69, 144}, {70, 145}, {71, 103}, {72, 104},
    {73, 105},  {75, 100},  {76, 101}, {77, 102},  {79, 97},  {80, 98},  {81, 99},  {82, 96},  {86, 226},
    {157, 163}, {181, 111}, {183, 42}, {184, 165}, {197, 19}, {199, 36}, {200, 38}, {201, 33}, {203, 37},
    {205, 39},  {207, 35},  {208, 40}, {209, 34},  {210, 45}, {211, 46}, {219, 91}, {220, 92}, {221, 93},
};

} // namespace

const char* const ListedModelProductGuids[2] = {"{05C4054C-0000-0000-0000-504944564944}",
                                                "{09CC054C-0000-0000-0000-504944564944}"};

bool IsListedModelProductGuid(const std::string& productGuid) {
  return productGuid == ListedModelProductGuids[0] || productGuid == ListedModelProductGuids[1];
}

const char* GetActionName(int32_t action) {
  if (action < 0 || action >= kActionCount) return nullptr;
  return kActionNames[action];
}

const std::array<int32_t, kActionCount>& GetActionRowOrder() {
  static const std::array<int32_t, kActionCount> order = [] {
    std::array<int32_t, kActionCount> rows{};
    int32_t next = 0;
    for (int32_t action : {0, 1, 2, 3, 9, 4, 5, 6, 7, 8})
      rows[next++] = action;
    for (int32_t action = 10; action < kActionCount; ++action)
      rows[next++] = action;
    return rows;
  }();
  return order;
}

DefaultBindingRow GetDefaultBinding(DefaultTable table, int32_t action) {
  if (action < 0 || action >= kActionCount) return {N, N, true};
  const DefaultRow& row = kDefaults[action];
  switch (table) {
  case DefaultTable::KeyboardMouse:
    return {row.keyboard, row.keyboardModifier, true};
  case DefaultTable::KeyboardMouseAlt:
    return {action == kAltCameraLockon ? kMiddleButton : N, N, false};
  case DefaultTable::XInput:
    return {row.xinput, N, action != kMoveShift};
  case DefaultTable::DirectInput:
    return {row.directInput, N, action != kMoveShift};
  }
  return {N, N, true};
}

int32_t ScanCodeToVirtualKey(int32_t code) {
  // Negative codes stay as they are, so that they read as no input and are
  // written back unchanged.
  if (code >= kMouseCodeBase || code < 0) return code;
  for (const FixedKey& key : kFixedKeys)
    if (key.scanCode == code) return key.virtualKey;
  // The file's scan codes mark the extended prefix with bit 7, the key
  // table with bit 8.
  const auto scanCode = static_cast<uint16_t>((code & 0x7F) | ((code & 0x80) ? 0x100 : 0));
  return static_cast<int32_t>(platform::pad::VirtualKeyOfScanCode(scanCode) & 0xFF);
}

int32_t VirtualKeyToScanCode(int32_t code) {
  if (code == 16 || code == 17 || code == 18 || code == kNoInput) return kNoInput;
  if (code >= kMouseCodeBase || code < 0) return code;
  for (const FixedKey& key : kFixedKeys)
    if (key.virtualKey == code) return key.scanCode;
  const uint16_t scanCode = platform::pad::ScanCodeOfVirtualKey(static_cast<uint32_t>(code));
  return platform::pad::KeyboardIndex(scanCode);
}

} // namespace NS_PYRN
