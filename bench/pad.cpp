// The key-binding start-up against one save of the document it ends with, and
// one frame of the PC devices against the stand-in's reads alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "game/pad/BindingInfoMgr.h"
#include "game/pad/PcInputDevice.h"
#include "game/pad/VersionedIniFile.h"
#include "platform/os/fs/ReplaceFile.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"

namespace {

using namespace NS_PYRN;

class OnePad : public PcInputState {
public:
  int32_t GetCurrentKind() const override { return kDeviceKindKeyboard; }
  std::string GetCurrentPadInstanceGuid() const override { return {}; }
  int32_t GetConnectedXInputPadCount() const override { return 1; }
  void SetCurrentKind(int32_t) override {}
  PcKeyState GetKeyState(int32_t, int32_t) const override { return {}; }
};

std::string TempFolder() {
  char pattern[] = "/tmp/bench_pad_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return "/tmp";
  return pattern;
}

void BM_BindingStartup(benchmark::State& state) {
  const std::string folder = TempFolder();
  const std::string path = folder + "/MorvathKeys.ini";
  OnePad pads;
  uint64_t writes = 0;
  for (auto _ : state) {
    std::filesystem::remove(path);
    VersionedIniFile file(path, kKeyBindingFileVersion);
    file.Load();
    QBindingInfoMgr manager(&file, &pads);
    manager.Initialize();
    manager.SyncXInputBindingInfo();
    writes = file.GetWriteCount();
    benchmark::DoNotOptimize(manager.GetBindingInfoCount());
  }
  state.counters["file_replacements"] = static_cast<double>(writes);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BindingStartup);

// The baseline: the final document parsed once, then saved once as the
// program saves (text, then the file replaced).
void BM_SimpleIniSaveOfFinalDocument(benchmark::State& state) {
  const std::string folder = TempFolder();
  const std::string path = folder + "/MorvathKeys.ini";
  std::string text;
  {
    OnePad pads;
    VersionedIniFile file(path, kKeyBindingFileVersion);
    file.Load();
    QBindingInfoMgr manager(&file, &pads);
    manager.Initialize();
    manager.SyncXInputBindingInfo();
    text = file.ToText();
  }
  CSimpleIniTempl<char, SI_Case<char>, SI_ConvertA<char>> ini(false, false, false);
  ini.LoadData(text.data(), text.size());
  for (auto _ : state) {
    std::string out;
    ini.Save(out, false);
    platform::os::ReplaceFileContents(path.c_str(), out.data(), out.size());
    benchmark::DoNotOptimize(out.size());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SimpleIniSaveOfFinalDocument);

int64_t Procedure(platform::os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return platform::os::DefaultWindowProcedure(window, message, wparam, lparam);
}

// Four slot pads, two controllers, a window for their exclusive level.
struct Rig {
  Rig() {
    platform::pad::ResetPadHub();
    platform::os::ResetWindowSystem();
    platform::os::WindowClassDesc windowClass;
    windowClass.procedure = &Procedure;
    windowClass.name = u"PADBENCH";
    platform::os::RegisterWindowClass(windowClass);
    platform::os::WindowCreateDesc create;
    create.className = u"PADBENCH";
    create.style = platform::os::kWsPopup;
    create.width = 640;
    create.height = 480;
    window = platform::os::CreateWindow(create);
    for (uint32_t slot = 0; slot < 4; ++slot)
      platform::pad::SetPadSlotConnected(slot, true);
    platform::pad::SetKeyDown('W', true);
    platform::pad::ControllerDesc desc;
    for (int32_t i = 0; i < 2; ++i) {
      desc.name = i == 0 ? "joyA" : "joyB";
      char text[platform::pad::kGuidTextLength + 1];
      platform::pad::GuidToText(platform::pad::PlugController(desc), text);
      controllers[i] = text;
    }
    platform::pad::CreateInputSystem(&system);
  }
  ~Rig() {
    if (system != nullptr) system->Release();
    platform::pad::ResetPadHub();
    platform::os::ResetWindowSystem();
  }
  platform::os::WindowHandle window = nullptr;
  platform::pad::InputSystem* system = nullptr;
  std::string controllers[2];
};

void BM_PcDevicesUpdate(benchmark::State& state) {
  Rig rig;
  {
    QMouseWindows mouse(rig.system);
    QKeyboard keyboard;
    std::unique_ptr<QXInputPad> pads[4];
    mouse.Initialize();
    keyboard.Initialize();
    for (uint32_t i = 0; i < 4; ++i) {
      pads[i] = std::make_unique<QXInputPad>(i);
      pads[i]->Initialize();
      pads[i]->RefreshConnection();
    }
    std::unique_ptr<QDirectInputPad> controllers[2];
    for (int32_t i = 0; i < 2; ++i) {
      controllers[i] = std::make_unique<QDirectInputPad>(16383.0);
      controllers[i]->Initialize();
      controllers[i]->OpenDirectInputPad(rig.system, rig.window, rig.controllers[i], "");
    }
    for (auto _ : state) {
      bool any = mouse.Update(nullptr);
      any |= keyboard.Update(nullptr);
      for (auto& pad : pads)
        any |= pad->Update(nullptr);
      for (auto& controller : controllers)
        any |= controller->Update(nullptr);
      benchmark::DoNotOptimize(any);
    }
    mouse.Finalize();
  }
}
BENCHMARK(BM_PcDevicesUpdate);

// The same reads of the stand-in without the devices' work.
void BM_PcDevicesStandInPollsAlone(benchmark::State& state) {
  Rig rig;
  platform::pad::InputDevice* mouse = nullptr;
  rig.system->CreateDevice(platform::pad::kGuidSysMouse, &mouse);
  mouse->SetDataFormat(platform::pad::DataFormat::Mouse);
  mouse->Acquire();
  platform::pad::InputDevice* controllers[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    platform::pad::Guid instance;
    platform::pad::GuidFromText(rig.controllers[i].c_str(), &instance);
    rig.system->CreateDevice(instance, &controllers[i]);
    controllers[i]->SetDataFormat(platform::pad::DataFormat::Joystick);
    controllers[i]->Acquire();
  }
  for (auto _ : state) {
    platform::os::Point point{};
    platform::os::GetCursorPosition(&point);
    mouse->Poll();
    platform::pad::MouseState mouseState;
    mouse->GetDeviceState(sizeof(mouseState), &mouseState);
    int32_t bits = 0;
    for (int32_t key = 8; key <= 235; ++key)
      bits |= platform::pad::GetAsyncKeyState(key);
    for (uint32_t slot = 0; slot < 4; ++slot) {
      platform::pad::PadSlotState padState;
      bits |= static_cast<int32_t>(platform::pad::GetPadSlotState(slot, &padState));
    }
    for (platform::pad::InputDevice* controller : controllers) {
      controller->Poll();
      platform::pad::JoystickState joystick;
      bits |= controller->GetDeviceState(sizeof(joystick), &joystick);
    }
    benchmark::DoNotOptimize(bits);
  }
  for (platform::pad::InputDevice* controller : controllers)
    controller->Release();
  mouse->Release();
}
BENCHMARK(BM_PcDevicesStandInPollsAlone);

} // namespace
