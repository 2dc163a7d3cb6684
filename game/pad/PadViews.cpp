// This file implements the pad views and their game-state gates.
#include "game/pad/PadViews.h"

#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/pad/PadGameState.h"
#include "game/pad/PcInputMgr.h"

namespace NS_PYRN {

namespace {

// Two degrees and one degree in radians, and one and a half.
constexpr float kTwoDegrees = 0.034906585f;
constexpr float kOneDegree = 0.017453292f;
constexpr float kOneAndAHalfDegrees = 0.02617994f;

// Families the play gates ignore: bits 7, 11 and 31.
constexpr uint64_t kIgnoredMenus = (uint64_t{1} << 7) | (uint64_t{1} << 11) | (uint64_t{1} << 31);
constexpr uint64_t kGeneralDialog = uint64_t{1} << 3;
constexpr int32_t kSlotTalkList = 9;
constexpr int32_t kSlotGeneralDialog = 17;
constexpr int32_t kTalkListOpen = 4;
constexpr uint32_t kControlLocked = 1u << 25;

bool g_useItemLatch = false;

uint64_t BlockingMenus() { return GetOpenMenuMask() & ~kIgnoredMenus; }

bool TalkBlocks() {
  PadTalkState talk;
  return GetTalkState(&talk) && talk.inputBlockTimer > 0.0f;
}

bool KeyboardOrMouseCurrent() {
  if (g_PcInputMgr == nullptr) return false;
  const int32_t kind = g_PcInputMgr->GetCurrentKind();
  return kind == kDeviceKindMouse || kind == kDeviceKindKeyboard;
}

} // namespace

// --- BasePad ---

BasePad::~BasePad() {
  if (debugItem_ != nullptr) debugItem_->DetachFromParent();
}

bool BasePad::IsKeyOn(int32_t key) const { return device_ != nullptr && device_->IsKeyOn(key); }
float BasePad::GetAnalog(int32_t key) const { return device_ != nullptr ? device_->GetAnalog(key) : 0.0f; }
PadDevice::Stick BasePad::GetStick(int32_t xKey, int32_t yKey) const {
  return device_ != nullptr ? device_->GetStick(xKey, yKey) : PadDevice::Stick{};
}

float BasePad::GetViewYawStep() const { return GetStick(18, 19).x * kTwoDegrees; }
float BasePad::GetViewPitchStep() const { return GetStick(18, 19).y * -kTwoDegrees; }

void BasePad::BuildPage(DbgMenuNode* parent, const char16_t* label) {
  if (debugItem_ != nullptr || parent == nullptr) return;
  debugItem_ = AddDbgMenuStaticLabelNode(parent, label);
}

void DefaultPad::BuildDebugMenu(DbgMenuNode* parent) { BuildPage(parent, u"DefaultPad"); }
void DbgCamPad::BuildDebugMenu(DbgMenuNode* parent) { BuildPage(parent, u"DbgCamPad"); }
void DbgMenuPad::BuildDebugMenu(DbgMenuNode* parent) { BuildPage(parent, u"DbgMenuPad"); }
void DbgMapWalkPad::BuildDebugMenu(DbgMenuNode* parent) { BuildPage(parent, u"DbgMapWalkPad"); }

// --- DbgCamPad ---

float DbgCamPad::SpeedFactor() const {
  float s = IsKeyOn(113) ? 10.0f : 1.0f;
  s *= IsKeyOn(114) ? 0.1f : 1.0f;
  return s;
}

float DbgCamPad::GetCamForward() const { return GetAnalog(22) * 0.5f * SpeedFactor(); }
float DbgCamPad::GetCamSide() const { return GetAnalog(23) * 0.5f * SpeedFactor(); }
float DbgCamPad::GetCamRise() const { return (GetAnalog(24) - GetAnalog(25)) * 0.5f * SpeedFactor(); }
float DbgCamPad::GetCamYawStick() const { return GetAnalog(26) * kOneAndAHalfDegrees; }
float DbgCamPad::GetCamPitchStick() const { return GetAnalog(27) * -kOneAndAHalfDegrees; }

float DbgCamPad::GetCamYawKeys() const {
  const float k = (IsKeyOn(129) ? 1.0f : 0.0f) - (IsKeyOn(130) ? 1.0f : 0.0f);
  return k * kOneDegree * 0.5f * SpeedFactor();
}

float DbgCamPad::GetCamPitchKeys() const {
  const float k = (IsKeyOn(131) ? 1.0f : 0.0f) - (IsKeyOn(132) ? 1.0f : 0.0f);
  return k * kOneDegree * SpeedFactor();
}

// --- DbgMapWalkPad ---

bool DbgMapWalkPad::IsPlayGateOpen() {
  const uint64_t menus = BlockingMenus();
  if (menus != 0) {
    if (menus != kGeneralDialog) return false;
    const int32_t dialog = GetMenuState(kSlotGeneralDialog);
    if (dialog != 9 && dialog != 0) return false;
  }
  return !TalkBlocks();
}

bool DbgMapWalkPad::IsStrictPlayGateOpen() { return BlockingMenus() == 0 && !TalkBlocks(); }

bool DbgMapWalkPad::IsNoMenuGateOpen() { return GetOpenMenuMask() == 0 && !TalkBlocks(); }

void DbgMapWalkPad::ResetUseItemLatch() { g_useItemLatch = false; }

float DbgMapWalkPad::GetTurnX() const { return GetStick(18, 19).x * kTwoDegrees; }
float DbgMapWalkPad::GetTurnY() const { return GetStick(18, 19).y * -kTwoDegrees; }

float DbgMapWalkPad::GetCameraX() const { return KeyboardOrMouseCurrent() ? GetAnalog(18) : GetStick(18, 19).x; }

float DbgMapWalkPad::GetCameraY() const { return KeyboardOrMouseCurrent() ? GetAnalog(19) : -GetStick(18, 19).y; }

float DbgMapWalkPad::GetCameraXForOption() const {
  PadCameraDirection direction;
  const bool invert = GetCameraDirection(&direction) && direction.horizontal == 0;
  return GetCameraX() * (invert ? -1.0f : 1.0f);
}

float DbgMapWalkPad::GetCameraYForOption() const {
  PadCameraDirection direction;
  const bool invert = GetCameraDirection(&direction) && direction.vertical == 0;
  return GetCameraY() * (invert ? -1.0f : 1.0f);
}

bool DbgMapWalkPad::IsUseItemOn() const {
  if (BlockingMenus() != 0) {
    g_useItemLatch = false;
    return false;
  }
  PadTalkState talk;
  const bool talking = GetTalkState(&talk) && (talk.inputBlockTimer > 0.0f || talk.talkActive);
  if (GetActionPromptCoolDown() > 0.0f || talking) return false;
  if (!g_useItemLatch) {
    if (!IsKeyOn(87)) return false;
    g_useItemLatch = true;
  }
  return IsKeyOn(90);
}

bool DbgMapWalkPad::IsInteractOn() const { return IsKeyOn(77) && !IsRemoPlaying() && !IsUseItemOn(); }

bool DbgMapWalkPad::IsMenuOpenRequested() const {
  bool a = IsKeyOn(78);
  if (a && (GetOpenMenuMask() != 0 || IsUseItemOn() || IsInteractOn() || GetPlayerRecordCounter() < 1)) a = false;
  PadControlledChr chr;
  if (GetControlledChrState(&chr)) {
    if (!a) return false;
    if ((chr.controlFlags & kControlLocked) != 0 || chr.hp < 1 || chr.hasEffect117 || chr.hasEffect136) return false;
  }
  if (!a || GetActionPromptCoolDown() > 0.0f || TalkBlocks()) return false;
  return true;
}

bool DbgMapWalkPad::CanOpenMenu() const {
  if (GetOpenMenuMask() != 0) return false;
  PadTalkState talk;
  const bool hasTalk = GetTalkState(&talk);
  if (hasTalk && talk.talkActive) return false;
  if (GetMenuState(kSlotTalkList) == kTalkListOpen) return false;
  if (IsTalkMsgboxOpen()) return false;
  if (hasTalk && talk.inputBlockTimer > 0.0f) return false;
  if (GetActionPromptCoolDown() > 0.0f) return false;
  PadControlledChr chr;
  if (GetControlledChrState(&chr) && ((chr.controlFlags & kControlLocked) != 0 || chr.hp <= 0 || chr.inDeathState ||
                                      chr.actionRequestKind == 1 || chr.actionRequestKind == 2))
    return false;
  for (const int32_t key : {90, 77, 65, 66, 67, 68, 79})
    if (IsKeyOn(key)) return true;
  return false;
}

bool DbgMapWalkPad::IsChangeArmStyleOn() const {
  if (!IsStrictPlayGateOpen()) return false;
  return GetActivePromptCount() > 1 && IsKeyOn(76);
}

bool DbgMapWalkPad::IsChangeArmStyleSingleOn() const {
  if (!IsStrictPlayGateOpen()) return false;
  return GetActivePromptCount() <= 1 && IsKeyOn(80);
}

int32_t DbgMapWalkPad::GetVerticalStep() const {
  if (!IsNoMenuGateOpen()) return 0;
  return (IsKeyOn(89) ? 1 : 0) - (IsKeyOn(88) ? 1 : 0);
}

int32_t DbgMapWalkPad::CountPressedButtons() const {
  int32_t count = 0;
  for (int32_t key = 105; key <= 112; ++key)
    count += IsKeyOn(key) ? 1 : 0;
  return count;
}

} // namespace NS_PYRN
