// Tests of the pad stand-in's device-change notices: plug and unplug reach only windows registered for device
// interfaces, force-feedback enumeration and device status.
#include <gtest/gtest.h>

#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"

namespace device_change_test {
namespace {

namespace os = platform::os;
namespace pad = platform::pad;

int64_t Procedure(os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return os::DefaultWindowProcedure(window, message, wparam, lparam);
}

class DeviceChangeTest : public ::testing::Test {
protected:
  void SetUp() override {
    pad::ResetPadHub();
    os::ResetWindowSystem();
    os::WindowClassDesc windowClass;
    windowClass.procedure = &Procedure;
    windowClass.name = u"DEVCHANGE";
    ASSERT_NE(os::RegisterWindowClass(windowClass), 0);
    for (os::WindowHandle& window : windows_) {
      os::WindowCreateDesc create;
      create.className = u"DEVCHANGE";
      create.style = os::kWsPopup;
      window = os::CreateWindow(create);
      ASSERT_NE(window, nullptr);
    }
  }
  void TearDown() override {
    pad::ResetPadHub();
    os::ResetWindowSystem();
  }
  // The device-change messages queued for the window, in order.
  std::vector<os::WindowMessage> Take(os::WindowHandle window) {
    std::vector<os::WindowMessage> out;
    os::WindowMessage message;
    while (os::PeekWindowMessage(&message, window, os::kWmDeviceChange, os::kWmDeviceChange, os::kPmRemove))
      out.push_back(message);
    return out;
  }

  os::WindowHandle windows_[2] = {};
};

TEST_F(DeviceChangeTest, PlugAndUnplugReachOnlyDeviceInterfaceRegistrations) {
  ASSERT_NE(os::RegisterDeviceNotification(windows_[0], os::kDbtDevTypeDeviceInterface), nullptr);
  ASSERT_NE(os::RegisterDeviceNotification(windows_[1], 3), nullptr);
  const pad::Guid joy = pad::PlugController(pad::ControllerDesc{});
  pad::UnplugController(joy);
  EXPECT_FALSE(pad::UnplugController(joy)) << "a second unplug changes nothing";
  pad::SetPadSlotConnected(2, true);
  pad::SetPadSlotConnected(2, true);
  const std::vector<os::WindowMessage> got = Take(windows_[0]);
  ASSERT_EQ(got.size(), 3u);
  const uint64_t expected[] = {os::kDbtDeviceArrival, os::kDbtDeviceRemoveComplete, os::kDbtDeviceArrival};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].wparam, expected[i]);
    const auto* header = reinterpret_cast<const os::DeviceBroadcastHeader*>(static_cast<intptr_t>(got[i].lparam));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->deviceType, os::kDbtDevTypeDeviceInterface);
  }
  EXPECT_TRUE(Take(windows_[1]).empty());
}

TEST_F(DeviceChangeTest, ForceFeedbackEnumerationAndDeviceStatus) {
  pad::ControllerDesc rumble;
  rumble.forceFeedback = true;
  const pad::Guid plain = pad::PlugController(pad::ControllerDesc{});
  const pad::Guid strong = pad::PlugController(rumble);
  pad::InputSystem* system = nullptr;
  ASSERT_EQ(pad::CreateInputSystem(&system), pad::kOk);
  std::vector<pad::Guid> seen;
  auto collect = [](const pad::DeviceInstance& d, void* context) {
    static_cast<std::vector<pad::Guid>*>(context)->push_back(d.instance);
    return true;
  };
  system->EnumDevices(pad::DeviceClass::All, collect, &seen, pad::kEnumAttachedOnly | pad::kEnumForceFeedback);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], strong);
  EXPECT_EQ(system->GetDeviceStatus(plain), pad::kOk);
  pad::UnplugController(plain);
  EXPECT_EQ(system->GetDeviceStatus(plain), pad::kFalse);
  EXPECT_EQ(system->GetDeviceStatus(pad::Guid{}), pad::kFalse);
  EXPECT_EQ(system->GetDeviceStatus(pad::kGuidSysKeyboard), pad::kOk);
  system->Release();
}

} // namespace
} // namespace device_change_test
