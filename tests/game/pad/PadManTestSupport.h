#pragma once
// What the pad manager, pad view, recogniser and recorder tests share: a
// window in the foreground, a fresh pad hub and an input manager the test
// owns; a window the pad manager sees, whose foreground the test decides;
// and a way to show a device exactly the virtual keys a test wants, by
// playing a one-frame recording through the device's own player.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/pad/PadDevice.h"
#include "game/pad/PadMan.h"
#include "game/pad/PcInputGlobals.h"
#include "game/pad/PcInputMgr.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "tests/game/pad/KeyBindingTestSupport.h"

namespace NS_PYRN::test {

inline constexpr float kPadFrame = 1.0f / 60.0f;

class FakePadWindow final : public PadManWindow {
public:
  platform::os::WindowHandle GetWindowHandle() const override { return window; }
  void RefreshForeground() override { ++refreshes; }
  bool IsForeground() const override { return foreground; }

  platform::os::WindowHandle window = nullptr;
  bool foreground = true;
  int refreshes = 0;
};

inline KSUI::KSUserInputPlayer* PlayerOf(PadDevice& device) {
  InputDevice* virtualDevice = device.GetVirtualDevice();
  for (int32_t i = 0; virtualDevice != nullptr && i < virtualDevice->GetExtensionCount(); ++i)
    if (virtualDevice->GetExtension(i)->GetTypeKey() == KSUID::UserInputTypeKeyOf<KSUI::KSUserInputPlayer>::Get())
      return static_cast<KSUI::KSUserInputPlayer*>(virtualDevice->GetExtension(i));
  return nullptr;
}

// Publishes exactly these keys on the device. The player keeps the state of
// the frames it played before, so a first frame turns every key on (and
// every value to a marker) and the second, the wanted one, then rewrites
// them all.
inline void ShowKeys(PadDevice& device, std::initializer_list<int32_t> digital,
                     std::initializer_list<std::pair<int32_t, float>> analog = {}) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSUID::VirtualInputData data(heap);
  KSUI::KSUserInputRecording recording(heap);
  for (uint32_t key = 0; key < KSUID::kVirtualDigitalKeyCount; ++key)
    data.GetDigital().Set(key, true);
  for (int32_t key = 0; key < KSUID::kVirtualAnalogKeyCount; ++key)
    data.GetAnalog().data()[key] = 1234.0f;
  recording.AppendFrame(data);
  data.Clear();
  for (const int32_t key : digital)
    data.GetDigital().Set(static_cast<uint32_t>(key), true);
  for (const auto& [key, value] : analog)
    data.GetAnalog().data()[key] = value;
  recording.AppendFrame(data);
  KSUI::KSUserInputPlayer* player = PlayerOf(device);
  ASSERT_NE(player, nullptr);
  player->Play(recording);
  device.Update(kPadFrame);
  device.Update(kPadFrame);
}

class PadFixture : public UserRootTest {
protected:
  void SetUp() override {
    UserRootTest::SetUp();
    platform::pad::ResetPadHub();
    platform::os::ResetWindowSystem();
    platform::os::WindowClassDesc windowClass;
    windowClass.procedure = &platform::os::DefaultWindowProcedure;
    windowClass.name = u"PADMANTEST";
    platform::os::RegisterWindowClass(windowClass);
    platform::os::WindowCreateDesc create;
    create.className = u"PADMANTEST";
    create.width = 320;
    create.height = 240;
    window_.window = platform::os::CreateWindow(create);
    platform::os::SetForegroundWindow(window_.window);
    manager_ = std::make_unique<KSUID::KSUserInputManagerImpl<InputPolicy>>();
    SetPadInputManager(manager_.get());
  }
  void TearDown() override {
    PadMan::Destroy();
    StopPcLayer();
    SetPadInputManager(nullptr);
    manager_.reset();
    KSUID::KSUserInputManagerImpl<InputPolicy>::SetDeviceMakers({});
    EXPECT_EQ(platform::pad::LiveDeviceObjectCount(), 0u);
    platform::pad::ResetPadHub();
    platform::os::ResetWindowSystem();
    UserRootTest::TearDown();
  }
  // The PC layer the main window makes: key-binding file, binding manager,
  // action table and the PC input manager over them.
  void StartPcLayer() {
    CreatePcInputManager();
    if (g_PcInputMgr != nullptr) g_PcInputMgr->AttachWindow(window_.window);
  }
  void StopPcLayer() { DestroyPcInputManager(); }

  FakePadWindow window_;
  std::unique_ptr<KSUID::KSUserInputManagerImpl<InputPolicy>> manager_;
};

} // namespace NS_PYRN::test
