// This file implements the game pad device, the pad profile and the pad
// config.
#include "game/pad/PadDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/input/detector/KSUserInputDetectors.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/allocator/KSNew.h"
#include "game/pad/PcInputCast.h"
#include "game/pad/PcInputGlobals.h"
#include "game/pad/PcInputMgr.h"
#include "platform/pad/Pad.h"

namespace NS_PYRN {

namespace {

using Manager = KSUID::KSUserInputManagerImpl<InputPolicy>;

std::atomic<bool (*)()> g_MenuIsCreated{nullptr};
std::atomic<uint64_t (*)()> g_OpenMenuMask{nullptr};
std::atomic<int32_t (*)(int32_t)> g_MenuState{nullptr};
std::atomic<float (*)()> g_PromptCoolDown{nullptr};
std::atomic<bool (*)()> g_TalkMsgboxOpen{nullptr};
std::atomic<float> g_VibrationScale{1.0f};
std::atomic<Manager*> g_PadInputManager{nullptr};

// The manager's bracket around every creation and destruction.
class ManagerScope {
public:
  ManagerScope() : manager_(GetPadInputManager()) { manager_->LockAndClearDeviceList(); }
  ~ManagerScope() { manager_->Unlock(); }
  ManagerScope(const ManagerScope&) = delete;
  ManagerScope& operator=(const ManagerScope&) = delete;
  Manager* operator->() const { return manager_; }

private:
  Manager* manager_;
};

// Group starts within the 38 entries, and one past the last.
constexpr int32_t kGroupStart[kPadConfigGroupCount + 1] = {0, 8, 13, 17, 25, 28, 38};

constexpr uint16_t kVkShift = 0xA0;
constexpr uint16_t kVkRightShift = 0xA1;
constexpr uint16_t kVkControl = 0xA2;
constexpr uint16_t kVkAlt = 0xA4;
constexpr uint16_t kVkNumpad0 = 0x60;

// Entry flag bits.
constexpr uint8_t kFlagLeftCtrl = 0x01, kFlagRightCtrl = 0x02, kFlagLeftShift = 0x04, kFlagRightShift = 0x08;
constexpr uint8_t kFlagLeftAlt = 0x10, kFlagRightAlt = 0x20;

constexpr PcKeyConfigEntry kPadDefaults[kPcKeyConfigCount] = {
    // move
    {'W', 0, 0},
    {'S', 0, 0},
    {'D', 0, 0},
    {'A', 0, 0},
    {'W', kFlagLeftShift, 0},
    {'S', kFlagLeftShift, 0},
    {'D', kFlagLeftShift, 0},
    {'A', kFlagLeftShift, 0},
    // camera
    {'R', 0, 0},
    {'V', 0, 0},
    {'T', 0, 0},
    {'E', 0, 0},
    {'F', 0, 0},
    // equipment
    {'1', 0, 0},
    {'2', 0, 0},
    {'3', 0, 0},
    {'4', 0, 0},
    // action
    {kVkNumpad0 + 0, 0, 0},
    {kVkNumpad0 + 1, 0, 0},
    {kVkNumpad0 + 2, 0, 0},
    {kVkNumpad0 + 3, 0, 0},
    {kVkNumpad0 + 4, 0, 0},
    {kVkNumpad0 + 5, 0, 0},
    {kVkNumpad0 + 6, 0, 0},
    {kVkNumpad0 + 7, 0, 0},
    // menu display
    {0x21, kFlagLeftShift, 0},
    {kVkNumpad0 + 7, kFlagLeftShift, 0},
    {0x23, 0, 0},
    // menu control
    {0x26, 0, 0},
    {0x28, 0, 0},
    {0x25, 0, 0},
    {0x27, 0, 0},
    {0x0D, 0, 0},
    {0x08, 0, 0},
    {0x0D, kFlagRightShift, 0},
    {0x0D, kFlagRightCtrl, 0},
    {0x2E, 0, 0},
    {0x2D, 0, 0},
};

// The keys the mappings read: letters, top-row digits, Backspace, Tab,
// Enter, Caps Lock, Escape, Space, the numeric pad digits, the left and
// right Shift, left Ctrl, left Alt, and the navigation keys, the separator,
// right Ctrl and right Alt. Home is not among them.
bool IsMappedKey(uint16_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return true;
  if (key >= kVkNumpad0 && key <= kVkNumpad0 + 9) return true;
  switch (key) {
  case 0x08: // Backspace
  case 0x09: // Tab
  case 0x0D: // Enter
  case 0x14: // Caps Lock
  case 0x1B: // Escape
  case 0x20: // Space
  case 0x21: // Page Up
  case 0x22: // Page Down
  case 0x23: // End
  case 0x25: // Left
  case 0x26: // Up
  case 0x27: // Right
  case 0x28: // Down
  case 0x2D: // Insert
  case 0x2E: // Delete
  case 0x6C: // Separator
  case kVkShift:
  case kVkRightShift:
  case kVkControl:
  case 0xA3: // right Ctrl
  case kVkAlt:
  case 0xA5: // right Alt
    return true;
  default:
    return false;
  }
}

int32_t EngineKeyOfVirtualKey(uint32_t virtualKey) {
  const uint16_t scan = platform::pad::ScanCodeOfVirtualKey(virtualKey);
  if (scan == 0) return -1;
  return KSUID::KeyboardDevice<InputPolicy>::KeyOfScanCode(platform::pad::KeyboardIndex(scan));
}

} // namespace

// --- menu state ---

void SetMenuStateQueries(const MenuStateQueries& queries) {
  g_MenuIsCreated.store(queries.isCreated, std::memory_order_release);
  g_OpenMenuMask.store(queries.openMenuMask, std::memory_order_release);
  g_MenuState.store(queries.menuState, std::memory_order_release);
  g_PromptCoolDown.store(queries.actionPromptCoolDown, std::memory_order_release);
  g_TalkMsgboxOpen.store(queries.isTalkMsgboxOpen, std::memory_order_release);
}

bool IsMenuManCreated() {
  bool (*query)() = g_MenuIsCreated.load(std::memory_order_acquire);
  return query != nullptr && query();
}

uint64_t GetOpenMenuMask() {
  uint64_t (*query)() = g_OpenMenuMask.load(std::memory_order_acquire);
  return query != nullptr ? query() : 0;
}

int32_t GetMenuState(int32_t slot) {
  int32_t (*query)(int32_t) = g_MenuState.load(std::memory_order_acquire);
  return query != nullptr ? query(slot) : 0;
}

float GetActionPromptCoolDown() {
  float (*query)() = g_PromptCoolDown.load(std::memory_order_acquire);
  return query != nullptr ? query() : 0.0f;
}

bool IsTalkMsgboxOpen() {
  bool (*query)() = g_TalkMsgboxOpen.load(std::memory_order_acquire);
  return query != nullptr && query();
}

void SetPadInputManager(Manager* manager) { g_PadInputManager.store(manager, std::memory_order_release); }

Manager* GetPadInputManager() {
  Manager* manager = g_PadInputManager.load(std::memory_order_acquire);
  return manager != nullptr ? manager : KSUID::GetInputManager();
}

float GetPadVibrationScale() { return g_VibrationScale.load(std::memory_order_relaxed); }
void SetPadVibrationScale(float scale) { g_VibrationScale.store(scale, std::memory_order_relaxed); }

// --- PadProf ---

PadProf::PadProf() {
  {
    ManagerScope manager;
    mapper_ = manager->CreateMapper();
  }
  {
    ManagerScope manager;
    traits_ = manager->CreateTraits();
  }
  mapperSet_ = KSNewObject<InputMapperSet>(KSGetRuntimeHeapAllocator(), KSGetRuntimeHeapAllocator());
  if (mapperSet_ != nullptr) mapperSet_->Add(mapper_, traits_, false);
}

PadProf::~PadProf() {
  KSDeleteObject(mapperSet_);
  {
    ManagerScope manager;
    manager->DestroyTraits(traits_);
  }
  ManagerScope manager;
  manager->DestroyMapper(mapper_);
}

// --- PadConfig ---

PadConfig::PadConfig() { std::copy(std::begin(kPadDefaults), std::end(kPadDefaults), entries_); }

bool PadConfig::SyncFromOptions() {
  const PcOptionData* options = GetPcOptionData();
  if (options == nullptr) return false;
  int32_t count = 0;
  const PcKeyConfigEntry* source = options->GetKeyConfig(&count);
  if (source == nullptr || count != kPcKeyConfigCount) return false;
  bool changed = false;
  for (int32_t i = 0; i < kPcKeyConfigCount; ++i) {
    // Bits 6 and 7 of the option byte are not modifiers.
    if (source[i].key == entries_[i].key && ((source[i].modifiers ^ entries_[i].modifiers) & 0x3F) == 0) continue;
    entries_[i] = source[i];
    changed = true;
  }
  return changed;
}

const PcKeyConfigEntry* PadConfig::GetEntry(int32_t group, int32_t index) const {
  if (group < 0 || group >= kPadConfigGroupCount || index < 0) return nullptr;
  const int32_t at = kGroupStart[group] + index;
  if (at >= kGroupStart[group + 1]) return nullptr;
  return &entries_[at];
}

PcKeyConfigEntry* PadConfig::GetEntry(int32_t group, int32_t index) {
  return const_cast<PcKeyConfigEntry*>(static_cast<const PadConfig*>(this)->GetEntry(group, index));
}

int32_t PadConfig::ToKeyboardKey(const PcKeyConfigEntry& entry) {
  if (entry.key == 0) {
    // A modifier-only entry stands for its first modifier in this order.
    constexpr struct {
      uint8_t flag;
      uint16_t key;
    } kOrder[] = {{kFlagLeftAlt, kVkAlt}, {kFlagRightAlt, 0xA5},      {kFlagLeftCtrl, kVkControl},
                  {kFlagRightCtrl, 0xA3}, {kFlagLeftShift, kVkShift}, {kFlagRightShift, kVkRightShift}};
    for (const auto& m : kOrder)
      if ((entry.modifiers & m.flag) != 0) return EngineKeyOfVirtualKey(m.key);
    return -1;
  }
  if (!IsMappedKey(entry.key)) return -1;
  return EngineKeyOfVirtualKey(entry.key);
}

uint32_t PadConfig::ModifierMask(uint8_t flags) {
  uint32_t mask = 0;
  if (flags & kFlagLeftCtrl) mask |= KSUID::kModifierLeftControl;
  if (flags & kFlagRightCtrl) mask |= KSUID::kModifierRightControl;
  if (flags & kFlagLeftShift) mask |= KSUID::kModifierLeftShift;
  if (flags & kFlagRightShift) mask |= KSUID::kModifierRightShift;
  if (flags & kFlagLeftAlt) mask |= KSUID::kModifierLeftAlt;
  if (flags & kFlagRightAlt) mask |= KSUID::kModifierRightAlt;
  return mask;
}

bool PadConfig::GetBinding(int32_t group, int32_t index, Binding* out) const {
  const PcKeyConfigEntry* entry = GetEntry(group, index);
  if (entry == nullptr || out == nullptr) return false;
  out->key = ToKeyboardKey(*entry);
  out->ownMask = ModifierMask(entry->modifiers);
  uint32_t pattern = 0;
  if (out->ownMask & KSUID::kModifierRightShift) pattern |= 0x37;
  if (out->ownMask & KSUID::kModifierLeftShift) pattern |= 0x36;
  if (out->ownMask & KSUID::kModifierRightControl) pattern |= 0x26;
  if (out->ownMask & KSUID::kModifierLeftControl) pattern |= 0x24;
  if (out->ownMask & KSUID::kModifierRightAlt) pattern |= 0x04;
  if (out->ownMask == 0) pattern = 0x3F;
  out->conflictMask = 0;
  for (const PcKeyConfigEntry& other : entries_) {
    if (&other == entry || other.key != entry->key) continue;
    const uint32_t mask = ModifierMask(other.modifiers);
    if (mask & pattern) out->conflictMask |= mask;
  }
  return true;
}

void PadConfig::MapDigital(const PadConfig* config, InputMapper* mapper, int32_t destination, int32_t group,
                           int32_t index) {
  Binding binding;
  if (config == nullptr || mapper == nullptr || !config->GetBinding(group, index, &binding) || binding.key < 0) return;
  // The decision latches while the key stays down, so letting go of a
  // modifier does not switch a held key to its other entry.
  mapper->AddD2D(destination, binding.key, {binding.ownMask, binding.conflictMask, 1});
}

void PadConfig::MapAnalog(const PadConfig* config, InputMapper* mapper, int32_t destination, int32_t group,
                          int32_t index, float value) {
  Binding binding;
  if (config == nullptr || mapper == nullptr || !config->GetBinding(group, index, &binding) || binding.key < 0) return;
  mapper->AddD2A(destination, binding.key, value, {binding.ownMask, binding.conflictMask, 0});
}

// --- PadDevice ---

PadDevice::PadDevice(int32_t padDeviceId) {
  // The hardware devices are made by the engine's device classes; making the
  // first game pad is where the game starts its input.
  KSUID::RegisterInputDeviceMakers();
  {
    ManagerScope manager;
    virtualDevice_ = manager->CreateDevice(KSUID::kDeviceVirtualMulti);
  }
  if (virtualDevice_ != nullptr) {
    virtualDevice_->SetAnalogHook(&QueryPadAnalog);
    virtualDevice_->SetDigitalHook(&QueryPadDigital);
    KSKR::KSAllocator* allocator = virtualDevice_->GetAllocator();
    auto append = [&](auto* extension) {
      if (extension != nullptr) virtualDevice_->AppendExtension(extension);
    };
    append(KSNewObject<KSUI::KSUserInputSuppressor>(allocator, allocator));
    append(KSNewObject<KSUI::KSUserInputHoldDetector>(allocator, allocator));
    append(KSNewObject<KSUI::KSUserInputRepeatDetector>(allocator, allocator));
    append(KSNewObject<KSUI::KSUserInputPressDetector>(allocator, allocator));
    append(KSNewObject<KSUI::KSUserInputFillipDetector>(allocator, allocator));
    append(KSNewObject<KSUI::KSUserInputRecorder>(allocator, allocator));
    append(KSNewObject<KSUI::KSUserInputPlayer>(allocator, allocator));
  }
  ManagerScope manager;
  padDevice_ = manager->CreateDevice(padDeviceId);
  mouseDevice_ = manager->CreateDevice(KSUID::kDeviceMouse);
  keyboardDevice_ = manager->CreateDevice(KSUID::kDeviceKeyboard);
  if (virtualDevice_ != nullptr) {
    virtualDevice_->AddDevice(padDevice_);
    virtualDevice_->AddDevice(mouseDevice_);
    virtualDevice_->AddDevice(keyboardDevice_);
  }
}

PadDevice::~PadDevice() {
  for (InputDevice* child : {padDevice_, mouseDevice_, keyboardDevice_}) {
    if (child == nullptr) continue;
    if (virtualDevice_ != nullptr) virtualDevice_->RemoveDevice(child);
    ManagerScope manager;
    manager->DestroyDevice(child);
  }
  if (virtualDevice_ != nullptr) {
    ManagerScope manager;
    manager->DestroyDevice(virtualDevice_);
  }
}

void PadDevice::PushProfile(int32_t slot, PadProf* profile) {
  if (virtualDevice_ != nullptr && profile != nullptr && profile->GetMapperSet() != nullptr)
    virtualDevice_->PushMapperSet(slot, profile->GetMapperSet(), true);
}

void PadDevice::PopProfile(int32_t slot, PadProf* profile) {
  if (virtualDevice_ != nullptr && profile != nullptr && profile->GetMapperSet() != nullptr)
    virtualDevice_->PopMapperSet(slot, profile->GetMapperSet());
}

void PadDevice::Hold(int32_t slot) {
  if (slotSuspended_[slot]) return;
  if (virtualDevice_ != nullptr) virtualDevice_->SuspendMapperSlot(slot, true);
  slotSuspended_[slot] = true;
}

void PadDevice::Release(int32_t slot) {
  if (!slotSuspended_[slot]) return;
  if (virtualDevice_ != nullptr) virtualDevice_->ResumeMapperSlot(slot);
  slotSuspended_[slot] = false;
}

namespace {
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kPadProfileCount; }
} // namespace

void PadDevice::SuspendProfileByGame(int32_t slot) {
  if (!ValidSlot(slot)) return;
  gameSuspended_[slot] = true;
  Hold(slot);
}

void PadDevice::ResumeProfileByGame(int32_t slot) {
  if (!ValidSlot(slot)) return;
  gameSuspended_[slot] = false;
  if (windowSuspended_[slot])
    Hold(slot);
  else
    Release(slot);
}

void PadDevice::OnWindowInactive(int32_t slot) {
  if (!ValidSlot(slot)) return;
  windowSuspended_[slot] = true;
  Hold(slot);
}

void PadDevice::OnWindowActive(int32_t slot) {
  if (!ValidSlot(slot)) return;
  windowSuspended_[slot] = false;
  if (gameSuspended_[slot])
    Hold(slot);
  else
    Release(slot);
}

bool PadDevice::IsProfileSuspended(int32_t slot) const { return ValidSlot(slot) && gameSuspended_[slot]; }
bool PadDevice::IsSlotSuspended(int32_t slot) const { return ValidSlot(slot) && slotSuspended_[slot]; }

float PadDevice::GetAnalog(int32_t key) const {
  return virtualDevice_ != nullptr ? virtualDevice_->GetVirtualAnalog(key) : 0.0f;
}

bool PadDevice::IsKeyOn(int32_t key) const {
  return virtualDevice_ != nullptr && virtualDevice_->IsVirtualDigitalDown(key);
}

PadDevice::Stick PadDevice::GetStick(int32_t xKey, int32_t yKey) const {
  const float x = GetAnalog(xKey);
  const float y = GetAnalog(yKey);
  const float length = std::sqrt(x * x + y * y);
  if (length <= 0.37f) return {};
  const float m = std::min(1.0f, std::max(0.0f, (length - 0.37f) * 1.724138f));
  return {x / length * m, y / length * m};
}

void PadDevice::VibrationLevels(float scale, float smallRequest, float largeRequest, uint16_t* large, uint16_t* small) {
  const float l = std::min(1.0f, std::max(0.0f, scale * largeRequest));
  const float s = std::min(1.0f, std::max(0.0f, scale * smallRequest));
  const auto L = static_cast<uint32_t>(l * 255.0f);
  const auto S = static_cast<uint32_t>(s * 255.0f);
  *large = static_cast<uint16_t>(L * 257);
  *small = static_cast<uint16_t>(S * 128 + S / 2);
}

void PadDevice::Update(float frameTime) {
  int32_t cameraUp = kNoInput;
  if (g_BindingInfoMgr != nullptr) {
    const int32_t index = g_BindingInfoMgr->IndexOfFirstBindingInfoOfKind(kBindingKindKeyboardMouse);
    if (index != g_BindingInfoMgr->GetBindingInfoCount())
      cameraUp = g_BindingInfoMgr->GetEffectiveBinding(g_BindingInfoMgr->GetBindingInfo(index), 4).primary;
  }
  menuCursorFlag_.store(IsMenuManCreated() && GetOpenMenuMask() != 0 && cameraUp == kNoInput,
                        std::memory_order_relaxed);

  if (virtualDevice_ != nullptr) {
    auto* impl = static_cast<KSUID::KSUserInputDeviceImpl<InputPolicy>*>(virtualDevice_);
    auto* rumble = static_cast<KSUI::KSUserInputDeviceRumbleInterface*>(
        impl->QueryInterface(KSUI::KSUserInputDeviceRumbleInterface::GetStaticRuntimeClass()));
    if (rumble != nullptr) {
      uint16_t large = 0;
      uint16_t small = 0;
      VibrationLevels(GetPadVibrationScale(), smallMotorRequest_, largeMotorRequest_, &large, &small);
      const bool keyboardCurrent = g_PcInputMgr != nullptr && g_PcInputMgr->GetCurrentKind() == kDeviceKindKeyboard;
      if (!keyboardCurrent) rumble->SetVibration(large, small);
    }
  }
  largeMotorRequest_ = 0.0f;
  smallMotorRequest_ = 0.0f;
  if (virtualDevice_ != nullptr) virtualDevice_->Update(frameTime);
}

int32_t PadDevice::OnWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam,
                                   int64_t lparam) {
  return virtualDevice_ != nullptr ? virtualDevice_->OnWindowMessage(window, message, wparam, lparam) : 0;
}

} // namespace NS_PYRN
