#pragma once
// The game's pad device, pad profiles and pad config: what PadMan::GetPad
// returns (an engine virtual multi-device merging one pad, the mouse and the
// keyboard, with the PC layer's two query hooks, four mapper slots carrying
// the profiles, vibration and the bookkeeping of profile suspension), one
// mapping set (mapper, traits and a mapper set holding both) and the 38
// keyboard entries the profile builders map, kept equal to the PC options.
//
// Threads: main thread, as the pad manager is; engine objects are made and
// destroyed between the input manager's Lock and Unlock.
#include <atomic>
#include <cstdint>

#include "engine/input/KSUserInput.h"
#include "game/sys/PcOptionData.h"

namespace NS_PYRN {

using InputPolicy = KSKR::KSMultiThreadingPolicy;
using InputDevice = KSUI::KSUserInputDevice<InputPolicy>;
using InputMapper = KSUI::KSUserInputMapper<InputPolicy>;
using InputTraits = KSUI::KSUserInputTraits<InputPolicy>;
using InputMapperSet = KSUI::KSUserInputMapperSet<InputPolicy>;

// The menu state the pad device and the pad queries read, answered by the
// menu manager once it exists; until then no menu manager exists, no menu or
// talk box is open, every menu-state slot reads 0 and no prompt cools down.
struct MenuStateQueries {
  bool (*isCreated)() = nullptr;
  uint64_t (*openMenuMask)() = nullptr;
  int32_t (*menuState)(int32_t slot) = nullptr;
  float (*actionPromptCoolDown)() = nullptr;
  bool (*isTalkMsgboxOpen)() = nullptr;
};
void SetMenuStateQueries(const MenuStateQueries& queries);
bool IsMenuManCreated();
uint64_t GetOpenMenuMask();
int32_t GetMenuState(int32_t slot);
float GetActionPromptCoolDown();
bool IsTalkMsgboxOpen();

constexpr int32_t kPadProfileCount = 4;

class PadProf {
public:
  // Null members after a failed creation; every use tests for them.
  PadProf();
  virtual ~PadProf();
  PadProf(const PadProf&) = delete;
  PadProf& operator=(const PadProf&) = delete;

  InputMapper* GetMapper() const { return mapper_; }
  InputTraits* GetTraits() const { return traits_; }
  InputMapperSet* GetMapperSet() const { return mapperSet_; }

private:
  InputMapperSet* mapperSet_ = nullptr;
  KSUID::KSUserInputMapperImpl<InputPolicy>* mapper_ = nullptr;
  KSUID::KSUserInputTraitsImpl<InputPolicy>* traits_ = nullptr;
};

// Entry groups: move (8), camera (5), equipment (4), action (8), menu display
// (3), menu control (10).
constexpr int32_t kPadConfigGroupCount = 6;

class PadConfig {
public:
  // The built-in defaults.
  PadConfig();
  virtual ~PadConfig() = default;

  // Copies every option entry whose key or modifier bits 0 to 5 differ; true
  // when one was copied.
  bool SyncFromOptions();
  // Null for a group outside 0 to 5, and for an index past its group (the
  // table ends after the 38th entry).
  const PcKeyConfigEntry* GetEntry(int32_t group, int32_t index) const;
  PcKeyConfigEntry* GetEntry(int32_t group, int32_t index);
  // The engine keyboard key of the entry; -1 for a key the mappings do not
  // read or a modifier-only entry without modifiers.
  static int32_t ToKeyboardKey(const PcKeyConfigEntry& entry);
  struct Binding {
    int32_t key = -1;
    uint32_t ownMask = 0;
    uint32_t conflictMask = 0;
  };
  // False only for a missing entry.
  bool GetBinding(int32_t group, int32_t index, Binding* out) const;
  // Nothing for a missing config or mapper, a failed binding or a key that
  // does not translate.
  static void MapDigital(const PadConfig* config, InputMapper* mapper, int32_t destination, int32_t group,
                         int32_t index);
  static void MapAnalog(const PadConfig* config, InputMapper* mapper, int32_t destination, int32_t group, int32_t index,
                        float value);

  // Modifier flags of an entry in the engine's mask order.
  static uint32_t ModifierMask(uint8_t flags);

private:
  PcKeyConfigEntry entries_[kPcKeyConfigCount];
};

class PadDevice {
public:
  // padDeviceId: 3 to 6, the engine pad of this game pad.
  explicit PadDevice(int32_t padDeviceId);
  virtual ~PadDevice();
  PadDevice(const PadDevice&) = delete;
  PadDevice& operator=(const PadDevice&) = delete;

  void PushProfile(int32_t slot, PadProf* profile);
  void PopProfile(int32_t slot, PadProf* profile);

  // Suspension of mapper slot 0 to 3; the engine slot carries at most one
  // suspension from this object.
  void SuspendProfileByGame(int32_t slot);
  void ResumeProfileByGame(int32_t slot);
  void OnWindowInactive(int32_t slot);
  void OnWindowActive(int32_t slot);
  bool IsProfileSuspended(int32_t slot) const;
  bool IsSlotSuspended(int32_t slot) const;

  // Hook first, then the published value.
  float GetAnalog(int32_t key) const;
  bool IsKeyOn(int32_t key) const;
  struct Stick {
    float x = 0.0f;
    float y = 0.0f;
  };
  // Radial dead zone 0.37, full from 0.95.
  Stick GetStick(int32_t xKey, int32_t yKey) const;

  // Requests for the next update, 0 to 1.
  void SetVibration(float smallMotor, float largeMotor) {
    smallMotorRequest_ = smallMotor;
    largeMotorRequest_ = largeMotor;
  }
  void Update(float frameTime);

  // Any thread (the window procedure reads it).
  bool GetMenuCursorFlag() const { return menuCursorFlag_.load(std::memory_order_relaxed); }
  InputDevice* GetVirtualDevice() const { return virtualDevice_; }
  InputDevice* GetPadDevice() const { return padDevice_; }
  int32_t OnWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);

  // The motor levels of a request pair at the scale (the large motor over
  // the full 16-bit range, the small one over 0 to 32767).
  static void VibrationLevels(float scale, float smallRequest, float largeRequest, uint16_t* large, uint16_t* small);

private:
  void Hold(int32_t slot);
  void Release(int32_t slot);

  InputDevice* virtualDevice_ = nullptr;
  InputDevice* padDevice_ = nullptr;
  InputDevice* mouseDevice_ = nullptr;
  InputDevice* keyboardDevice_ = nullptr;
  std::atomic<bool> menuCursorFlag_{false};
  float largeMotorRequest_ = 0.0f;
  float smallMotorRequest_ = 0.0f;
  bool gameSuspended_[kPadProfileCount] = {};
  bool windowSuspended_[kPadProfileCount] = {};
  bool slotSuspended_[kPadProfileCount] = {};
};

// The input manager that pad devices and profiles are made with: the
// process's unless one is set (tests set their own, so that every device
// object is gone when they end). Set it only while no pad object exists.
void SetPadInputManager(KSUID::KSUserInputManagerImpl<InputPolicy>* manager);
KSUID::KSUserInputManagerImpl<InputPolicy>* GetPadInputManager();

// The vibration scale the pad manager keeps (1 until it sets another).
float GetPadVibrationScale();
void SetPadVibrationScale(float scale);

} // namespace NS_PYRN
