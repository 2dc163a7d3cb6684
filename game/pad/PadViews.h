#pragma once
// Pad views: the named questions game code asks of a pad, one view class per
// pad profile, each over the device PadMan::GetPad returns. A view has no
// state of its own; two views over one device answer alike. Many answers
// are gated by game state (open menus, the talk manager, action prompts,
// cutscenes, the controlled character), read at the time of the call through
// the menu-state and game-state seams.
//
// Main thread; a view over no device answers false and 0 everywhere.
#include <cstdint>

#include "game/pad/PadDevice.h"

namespace NS_PYRN {

class DbgMenuNode;
class DbgMenuStaticLabelNode;

class BasePad {
public:
  explicit BasePad(PadDevice* device) : device_(device) {}
  // Detaches the debug page, when the view built one.
  virtual ~BasePad();
  BasePad(const BasePad&) = delete;
  BasePad& operator=(const BasePad&) = delete;

  virtual void SetDevice(PadDevice* device) { device_ = device; }
  virtual void Update() {}
  // A label node under the parent naming the view's page; nothing without a
  // parent.
  virtual void BuildDebugMenu(DbgMenuNode* parent) = 0;

  PadDevice* GetDevice() const { return device_; }
  DbgMenuStaticLabelNode* GetDebugItem() const { return debugItem_; }

  // The hook first, then the published key.
  bool IsKeyOn(int32_t key) const;
  float GetAnalog(int32_t key) const;
  PadDevice::Stick GetStick(int32_t xKey, int32_t yKey) const;

  // The names the game-flow steps use.
  bool GetInput(int32_t action) const { return IsKeyOn(action); }
  float GetViewYawStep() const;
  float GetViewPitchStep() const;
  bool IsViewResetPressed() const { return IsKeyOn(54); }

protected:
  void BuildPage(DbgMenuNode* parent, const char16_t* label);

private:
  PadDevice* device_;
  DbgMenuStaticLabelNode* debugItem_ = nullptr;
};

// Profile 0: the generic controller the menus read.
class DefaultPad : public BasePad {
public:
  using BasePad::BasePad;
  void BuildDebugMenu(DbgMenuNode* parent) override;
  using BasePad::GetAnalog;
  using BasePad::IsKeyOn;
  bool IsReservedQueryOn() const { return false; }
};

// Profile 1: the debug camera.
class DbgCamPad : public BasePad {
public:
  using BasePad::BasePad;
  void BuildDebugMenu(DbgMenuNode* parent) override;

  float GetCamForward() const;
  float GetCamSide() const;
  float GetCamRise() const;
  float GetCamYawStick() const;
  float GetCamPitchStick() const;
  float GetCamYawKeys() const;
  float GetCamPitchKeys() const;
  bool IsCamKeyOn(int32_t key) const { return IsKeyOn(key); }
  bool IsReservedQueryOn() const { return false; }

  // The names the viewer steps use.
  bool IsResetPressed() const { return IsKeyOn(116); }
  bool IsCapturePressed() const { return IsKeyOn(118); }
  bool IsAnimNextPressed() const { return IsKeyOn(121); }
  bool IsAnimPrevPressed() const { return IsKeyOn(122); }
  bool IsAnimNextHeld() const { return IsKeyOn(123); }
  bool IsAnimPrevHeld() const { return IsKeyOn(124); }
  bool IsMovePressed() const { return IsKeyOn(125); }
  bool IsPausePressed() const { return IsKeyOn(126); }
  bool IsStepForwardPressed() const { return IsKeyOn(127); }
  bool IsStepBackPressed() const { return IsKeyOn(128); }
  float GetYawStep() const { return GetCamYawKeys(); }
  float GetPitchStep() const { return GetCamPitchKeys(); }
  bool IsExitPressed() const { return false; }

private:
  float SpeedFactor() const;
};

// Profile 2: the debug menu.
class DbgMenuPad : public BasePad {
public:
  using BasePad::BasePad;
  void BuildDebugMenu(DbgMenuNode* parent) override;
  using BasePad::GetAnalog;
  using BasePad::IsKeyOn;
  // The debug menu's key and axis queries.
  bool IsMenuKeyOn(int32_t key) const { return IsKeyOn(key); }
  float GetMenuAxis(int32_t axis) const { return GetAnalog(axis); }
};

// Profile 3: the player's controls in the world.
class DbgMapWalkPad : public BasePad {
public:
  using BasePad::BasePad;
  void BuildDebugMenu(DbgMenuNode* parent) override;

  float GetMoveX() const { return GetStick(17, 16).x; }
  float GetMoveY() const { return GetStick(17, 16).y; }
  float GetTurnX() const;
  float GetTurnY() const;
  float GetCameraX() const;
  float GetCameraY() const;
  float GetCameraXForOption() const;
  float GetCameraYForOption() const;
  PadDevice::Stick GetSecondStick() const { return GetStick(20, 21); }
  bool IsCamResetOn() const { return IsKeyOn(54); }
  bool IsAttackROn() const { return PlayGated(59); }
  bool IsAttackR2On() const { return PlayGated(60); }
  bool IsAttackLOn() const { return PlayGated(61); }
  bool IsAttackL2On() const { return PlayGated(62); }
  bool IsLeftSubActionOn() const { return PlayGated(63); }
  bool IsCastSpellOn() const { return PlayGated(65); }
  bool IsLeftActionOn() const { return PlayGated(67); }
  bool IsPressAttackROn() const { return PlayGated(85); }
  bool IsBackStepOn() const { return StrictGated(91); }
  bool IsBackStepPressOn() const { return StrictGated(92); }
  bool IsLeftActionPressOn() const { return StrictGated(69); }
  bool IsUseItemOn() const;
  bool IsThumbHoldOn() const { return IsKeyOn(70) && !IsKeyOn(100); }
  bool IsInteractOn() const;
  bool IsMenuKeyOn() const { return IsKeyOn(78); }
  bool IsMenuOpenRequested() const;
  bool CanOpenMenu() const;
  bool IsChangeArmStyleOn() const;
  bool IsChangeArmStyleSingleOn() const;
  int32_t GetVerticalStep() const;
  int32_t CountPressedButtons() const;
  bool IsReservedQueryOn() const { return false; }
  bool IsReservedQuery2On() const { return false; }

  // The three gates.
  static bool IsPlayGateOpen();
  static bool IsStrictPlayGateOpen();
  static bool IsNoMenuGateOpen();
  // Forgets the use-item latch (tests start from a clear one).
  static void ResetUseItemLatch();

private:
  bool PlayGated(int32_t key) const { return IsPlayGateOpen() && IsKeyOn(key); }
  bool StrictGated(int32_t key) const { return IsStrictPlayGateOpen() && IsKeyOn(key); }
};

} // namespace NS_PYRN
