// The PC input manager's frame against the stand-in's polls alone, the game
// pad device with the four real profiles against a flat pass over as many
// rules, and the hooked key reads of a frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/FlatRuleBaseline.h"
#include "bench/support/ForegroundWindowRig.h"
#include "engine/input/detector/KSUserInputDetectors.h"
#include "game/pad/PadDevice.h"
#include "game/pad/PadProfiles.h"
#include "game/pad/PcInputGlobals.h"
#include "game/pad/PcInputMgr.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "tests/support/CountingNew.h"

namespace {

using namespace NS_PYRN;
namespace os = platform::os;
namespace pad = platform::pad;

constexpr float kFrame = 1.0f / 60.0f;

// A window in the foreground, four slot pads, two controllers and the PC
// input globals in a temporary user folder.
struct InputRig {
  InputRig() {
    pad::ResetPadHub();
    for (uint32_t slot = 0; slot < 4; ++slot)
      pad::SetPadSlotConnected(slot, true);
    for (int32_t i = 0; i < 2; ++i)
      controllers[i] = pad::PlugController(pad::ControllerDesc{});
    CreatePcInputManager();
    g_PcInputMgr->AttachWindow(window);
    g_PcInputMgr->Update(nullptr);
  }
  ~InputRig() {
    DestroyPcInputManager();
    pad::ResetPadHub();
  }
  benchsupport::ForegroundWindowRig host{u"PADINPUTBENCH"};
  os::WindowHandle window = host.window;
  pad::Guid controllers[2];
};

// No key is down, so no device ends the loop: every device is polled and
// cast, the most a frame does.
void BM_PcInputUpdate(benchmark::State& state) {
  InputRig rig;
  g_PcInputMgr->Update(nullptr);
  const uint64_t before = CountedThreadAllocations();
  uint64_t frames = 0;
  for (auto _ : state) {
    g_PcInputMgr->Update(nullptr);
    ++frames;
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(CountedThreadAllocations() - before) / static_cast<double>(frames);
  state.counters["actions"] = kActionCount;
}
BENCHMARK(BM_PcInputUpdate);

// The stand-in reads the manager's frame makes, without its work.
void BM_PcInputStandInPollsAlone(benchmark::State& state) {
  InputRig rig;
  pad::InputSystem* system = nullptr;
  pad::CreateInputSystem(&system);
  pad::InputDevice* mouse = nullptr;
  system->CreateDevice(pad::kGuidSysMouse, &mouse);
  mouse->SetDataFormat(pad::DataFormat::Mouse);
  mouse->Acquire();
  pad::InputDevice* controllers[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    system->CreateDevice(rig.controllers[i], &controllers[i]);
    controllers[i]->SetDataFormat(pad::DataFormat::Joystick);
    controllers[i]->Acquire();
  }
  for (auto _ : state) {
    os::Point point{};
    os::GetCursorPosition(&point);
    benchmark::DoNotOptimize(os::GetForegroundWindow());
    mouse->Poll();
    pad::MouseState mouseState;
    mouse->GetDeviceState(sizeof(mouseState), &mouseState);
    int32_t bits = 0;
    for (int32_t key = 8; key <= 235; ++key)
      bits |= pad::GetAsyncKeyState(key);
    for (uint32_t slot = 0; slot < 4; ++slot) {
      pad::PadSlotState padState;
      bits |= static_cast<int32_t>(pad::GetPadSlotState(slot, &padState));
    }
    for (pad::InputDevice* controller : controllers) {
      controller->Poll();
      pad::JoystickState joystick;
      bits |= controller->GetDeviceState(sizeof(joystick), &joystick);
    }
    benchmark::DoNotOptimize(bits);
  }
  for (pad::InputDevice* controller : controllers)
    controller->Release();
  mouse->Release();
  system->Release();
}
BENCHMARK(BM_PcInputStandInPollsAlone);

// Game pad 0 with the four profiles on its own input manager.
struct PadRig {
  PadRig() : manager(std::make_unique<KSUID::KSUserInputManagerImpl<InputPolicy>>()) {
    SetPadInputManager(manager.get());
    manager->SetWindow(input.window);
    manager->Configure(input.window, true, false);
    device = std::make_unique<PadDevice>(KSUID::kDeviceFirstPad);
    for (int32_t i = 0; i < kPadProfileCount; ++i) {
      profiles.push_back(std::make_unique<PadProf>());
      BuildPadProfile(i, *profiles.back(), &config);
      device->PushProfile(i, profiles.back().get());
    }
    // The engine pad connects on its first retry, a second in.
    for (int i = 0; i < 70; ++i)
      device->Update(kFrame);
  }
  ~PadRig() {
    profiles.clear();
    device.reset();
    SetPadInputManager(nullptr);
    manager.reset();
  }
  // Mapping rules and detector records of the four profiles.
  // (Asking makes a missing setting kind, so only after the measurement.)
  int32_t RuleCount() const {
    int32_t rules = 0;
    for (const auto& profile : profiles) {
      const InputMapper* m = profile->GetMapper();
      rules += m->GetA2ACount() + m->GetD2DCount() + m->GetD2ACount() + m->GetA2DCount() + m->GetAA2DCount();
      InputTraits* traits = profile->GetTraits();
      rules += traits->GetExtensionSetting<KSUI::KSUserInputPressDetectorSetting>(false)->GetRecordCount();
      rules += traits->GetExtensionSetting<KSUI::KSUserInputRepeatDetectorSetting>(false)->GetRecordCount();
      rules += traits->GetExtensionSetting<KSUI::KSUserInputHoldDetectorSetting>(false)->GetRecordCount();
      rules += traits->GetExtensionSetting<KSUI::KSUserInputSuppressorSetting>(false)->GetRecordCount();
    }
    return rules;
  }
  InputRig input;
  std::unique_ptr<KSUID::KSUserInputManagerImpl<InputPolicy>> manager;
  PadConfig config;
  std::unique_ptr<PadDevice> device;
  std::vector<std::unique_ptr<PadProf>> profiles;
};

void BM_PadDeviceUpdate_FourProfiles(benchmark::State& state) {
  PadRig rig;
  pad::SetKeyDown('W', true);
  int frame = 0;
  for (auto _ : state) {
    pad::PadSlotState slot;
    slot.thumbLX = static_cast<int16_t>((frame * 977) % 65535 - 32767);
    slot.thumbRY = static_cast<int16_t>(32767 - (frame * 613) % 65535);
    slot.leftTrigger = static_cast<uint8_t>(frame * 7);
    slot.buttons = (frame & 8) ? pad::kPadA | pad::kPadRight : 0;
    pad::SetPadSlotState(0, slot);
    pad::MoveMouse(3, -2, 0);
    rig.device->Update(kFrame);
    benchmark::DoNotOptimize(rig.device->GetAnalog(16));
    ++frame;
  }
  pad::SetKeyDown('W', false);
  state.counters["rules"] = rig.RuleCount();
}
BENCHMARK(BM_PadDeviceUpdate_FourProfiles);

// The floor for the same number of rules: each a read, a comparison and a
// set bit or a merge.
void BM_PadDeviceFlatBaseline(benchmark::State& state) {
  int32_t ruleCount = 0;
  {
    PadRig rig;
    ruleCount = rig.RuleCount();
  }
  benchsupport::RunFlatRuleBaseline(state, ruleCount);
}
BENCHMARK(BM_PadDeviceFlatBaseline);

// Every virtual key of a frame read through the pad device, the keyboard
// current: hooked keys ask the bindings, the rest the published words.
void BM_HookedReads(benchmark::State& state) {
  PadRig rig;
  pad::SetKeyDown('W', true);
  g_PcInputMgr->Update(nullptr);
  rig.device->Update(kFrame);
  for (auto _ : state) {
    int32_t on = 0;
    float sum = 0.0f;
    for (int32_t key = 0; key < 256; ++key)
      on += rig.device->IsKeyOn(key) ? 1 : 0;
    for (int32_t key = 0; key < 128; ++key)
      sum += rig.device->GetAnalog(key);
    benchmark::DoNotOptimize(on);
    benchmark::DoNotOptimize(sum);
  }
  pad::SetKeyDown('W', false);
}
BENCHMARK(BM_HookedReads);

} // namespace
