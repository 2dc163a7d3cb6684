// Benchmarks of the pad's reads against the stand-in's raw fetch alone: the
// slot read (XInput) and the device-object state read (DirectInput). The
// bar: each pad read costs at most three times its raw fetch.
#include <benchmark/benchmark.h>

#include "engine/input/KSUserInput.h"
#include "platform/os/window/Window.h"

namespace {

namespace pad = platform::pad;
using Policy = KSKR::KSMultiThreadingPolicy;
using Manager = KSUID::KSUserInputManagerImpl<Policy>;

void BM_PadSlotFetch(benchmark::State& state) {
  pad::ResetPadHub();
  pad::SetPadSlotConnected(0, true);
  pad::PadSlotState s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pad::GetPadSlotState(0, &s));
    benchmark::ClobberMemory();
  }
  pad::ResetPadHub();
}
BENCHMARK(BM_PadSlotFetch);

void BM_PadReadStateXInput(benchmark::State& state) {
  pad::ResetPadHub();
  pad::SetPadSlotConnected(0, true);
  {
    Manager manager;
    manager.Configure(nullptr, true, false);
    KSUID::PadDevice<Policy> p(KSUID::kDeviceFirstPad, KSUID::Guid(), nullptr, nullptr, manager.GetAllocator(),
                               &manager);
    p.Update(2.0f);
    if (!p.IsXInputActive()) state.SkipWithError("the pad did not connect");
    for (auto _ : state) {
      benchmark::DoNotOptimize(p.ReadState());
      benchmark::ClobberMemory();
    }
  }
  pad::ResetPadHub();
}
BENCHMARK(BM_PadReadStateXInput);

void BM_DeviceStateFetch(benchmark::State& state) {
  pad::ResetPadHub();
  {
    const pad::Guid id = pad::PlugController(pad::ControllerDesc());
    pad::InputSystem* system = nullptr;
    pad::CreateInputSystem(&system);
    pad::InputDevice* device = nullptr;
    system->CreateDevice(id, &device);
    device->SetDataFormat(pad::DataFormat::Joystick);
    device->SetCooperativeLevel(nullptr, pad::kCoopNonExclusive | pad::kCoopBackground);
    device->Acquire();
    pad::JoystickState js;
    for (auto _ : state) {
      benchmark::DoNotOptimize(device->GetDeviceState(sizeof(js), &js));
      benchmark::ClobberMemory();
    }
    device->Unacquire();
    device->Release();
    system->Release();
  }
  pad::ResetPadHub();
}
BENCHMARK(BM_DeviceStateFetch);

void BM_PadReadStateDirectInput(benchmark::State& state) {
  namespace os = platform::os;
  os::ResetWindowSystem();
  pad::ResetPadHub();
  {
    // The pad's exclusive level needs a live window.
    os::WindowClassDesc cls;
    cls.procedure = &os::DefaultWindowProcedure;
    cls.name = u"PADBENCH";
    os::RegisterWindowClass(cls);
    os::WindowCreateDesc desc;
    desc.className = u"PADBENCH";
    desc.width = 64;
    desc.height = 64;
    const os::WindowHandle window = os::CreateWindow(desc);
    const pad::Guid id = pad::PlugController(pad::ControllerDesc());
    Manager manager;
    KSUID::PadDevice<Policy> p(KSUID::kDeviceFirstPad, id, manager.CreateDirectInputDevice(id), window,
                               manager.GetAllocator(), &manager);
    if (!p.IsDirectInputActive()) state.SkipWithError("the pad did not connect");
    for (auto _ : state) {
      benchmark::DoNotOptimize(p.ReadState());
      benchmark::ClobberMemory();
    }
  }
  pad::ResetPadHub();
  os::ResetWindowSystem();
}
BENCHMARK(BM_PadReadStateDirectInput);

} // namespace
