#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/pad/PcInputDevice.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"

namespace NS_PYRN {
namespace pc_direct_input_pad_test {

namespace {

namespace os = platform::os;
namespace pad = platform::pad;

int64_t Procedure(os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return os::DefaultWindowProcedure(window, message, wparam, lparam);
}

std::string Text(const pad::Guid& guid) {
  char text[pad::kGuidTextLength + 1];
  pad::GuidToText(guid, text);
  return text;
}

// Raw stand-in reading for an axis value in -32767..32767.
int32_t Raw(int32_t value) { return static_cast<int32_t>((int64_t{value} + 32767) * 65535 / 65534); }

class PcDirectInputPadTest : public ::testing::Test {
protected:
  void SetUp() override {
    pad::ResetPadHub();
    os::ResetWindowSystem();
    os::WindowClassDesc windowClass;
    windowClass.procedure = &Procedure;
    windowClass.name = u"PCPADTEST";
    ASSERT_NE(os::RegisterWindowClass(windowClass), 0);
    os::WindowCreateDesc create;
    create.className = u"PCPADTEST";
    create.style = os::kWsPopup;
    create.width = 640;
    create.height = 480;
    window_ = os::CreateWindow(create);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(pad::CreateInputSystem(&system_), pad::kOk);
  }
  void TearDown() override {
    pads_.clear();
    if (system_ != nullptr) system_->Release();
    pad::ResetPadHub();
    os::ResetWindowSystem();
  }
  QDirectInputPad& Open(const pad::ControllerDesc& desc, pad::Guid* instance) {
    *instance = pad::PlugController(desc);
    pads_.push_back(std::make_unique<QDirectInputPad>(16383.0));
    QDirectInputPad& slot = *pads_.back();
    slot.Initialize();
    EXPECT_TRUE(slot.OpenDirectInputPad(system_, window_, Text(*instance),
                                        Text(pad::MakeProductGuid(desc.vendorId, desc.productId))));
    return slot;
  }

  os::WindowHandle window_ = nullptr;
  pad::InputSystem* system_ = nullptr;
  std::vector<std::unique_ptr<QDirectInputPad>> pads_;
};

TEST_F(PcDirectInputPadTest, SticksUseARadialDeadZoneAndTheHatItsSectors) {
  pad::Guid instance;
  QDirectInputPad& slot = Open(pad::ControllerDesc{}, &instance);
  ASSERT_TRUE(slot.IsOpen());
  EXPECT_FALSE(slot.IsListedModel());
  pad::SetControllerPov(instance, 0xFFFFFFFFu);
  for (uint32_t axis = 0; axis < 6; ++axis)
    pad::SetControllerAxis(instance, axis, Raw(0));
  EXPECT_FALSE(slot.Update(nullptr));
  pad::SetControllerAxis(instance, 0, Raw(20000));
  pad::SetControllerAxis(instance, 1, Raw(20000));
  EXPECT_TRUE(slot.Update(nullptr));
  EXPECT_TRUE(slot.GetKeyState(0).down);
  EXPECT_TRUE(slot.GetKeyState(2).down);
  EXPECT_NEAR(slot.GetKeyRecord(0).value, 20000, 2);
  EXPECT_FALSE(slot.GetKeyState(1).down || slot.GetKeyState(3).down);
  pad::SetControllerAxis(instance, 0, Raw(0));
  pad::SetControllerAxis(instance, 1, Raw(0));
  struct Case {
    uint32_t hat;
    bool up, right, down, left;
  };
  for (const Case& c : {Case{4500, true, true, false, false}, Case{9000, false, true, false, false},
                        Case{27000, false, false, false, true}, Case{0xFFFFFFFFu, false, false, false, false}}) {
    pad::SetControllerPov(instance, c.hat);
    slot.Update(nullptr);
    EXPECT_EQ(slot.GetKeyState(12).down, c.up) << c.hat;
    EXPECT_EQ(slot.GetKeyState(13).down, c.right) << c.hat;
    EXPECT_EQ(slot.GetKeyState(14).down, c.down) << c.hat;
    EXPECT_EQ(slot.GetKeyState(15).down, c.left) << c.hat;
  }
  pad::SetControllerButton(instance, 3, true);
  EXPECT_TRUE(slot.Update(nullptr));
  EXPECT_TRUE(slot.GetKeyState(19).pressed);
}

TEST_F(PcDirectInputPadTest, AListedModelReadsItsRotationsAsTriggers) {
  pad::ControllerDesc desc;
  desc.vendorId = 0x054C;
  desc.productId = 0x05C4;
  pad::Guid instance;
  QDirectInputPad& slot = Open(desc, &instance);
  ASSERT_TRUE(slot.IsListedModel());
  pad::SetControllerPov(instance, 0xFFFFFFFFu);
  for (uint32_t axis : {0u, 1u, 2u, 5u})
    pad::SetControllerAxis(instance, axis, Raw(0));
  pad::SetControllerAxis(instance, 3, 0);
  pad::SetControllerAxis(instance, 4, 0);
  EXPECT_FALSE(slot.Update(nullptr));
  pad::SetControllerAxis(instance, 3, 65535);
  pad::SetControllerAxis(instance, 4, 65535);
  EXPECT_TRUE(slot.Update(nullptr));
  EXPECT_TRUE(slot.GetKeyState(6).down);
  EXPECT_TRUE(slot.GetKeyState(8).down);
}

TEST_F(PcDirectInputPadTest, OnlyAForceFeedbackControllerVibrates) {
  pad::ControllerDesc rumble;
  rumble.forceFeedback = true;
  pad::Guid withForce;
  QDirectInputPad& strong = Open(rumble, &withForce);
  ASSERT_TRUE(strong.HasForceFeedback());
  strong.Vibrate(250000, 1);
  ASSERT_EQ(pad::EffectCount(withForce), 1u);
  pad::EffectRecord effect;
  ASSERT_TRUE(pad::GetEffect(withForce, 0, &effect));
  // The stand-in keeps the description the effect was made with.
  EXPECT_EQ(effect.desc.magnitude, 10000);
  EXPECT_EQ(effect.desc.gain, 10000u);
  EXPECT_EQ(effect.starts, 1u);
  EXPECT_TRUE(effect.playing);
  rumble.forceFeedback = false;
  rumble.name = "plain";
  pad::Guid plain;
  QDirectInputPad& weak = Open(rumble, &plain);
  EXPECT_FALSE(weak.HasForceFeedback());
  weak.Vibrate(250000, 1);
  EXPECT_EQ(pad::EffectCount(plain), 0u);
}

TEST_F(PcDirectInputPadTest, AFailedOpeningLeavesTheSlotEmpty) {
  const pad::Guid instance = pad::PlugController(pad::ControllerDesc{});
  QDirectInputPad slot(16383.0);
  slot.Initialize();
  // The exclusive level needs the window.
  EXPECT_FALSE(slot.OpenDirectInputPad(system_, nullptr, Text(instance), "{P}"));
  EXPECT_FALSE(slot.IsOpen());
  EXPECT_TRUE(slot.GetInstanceGuid().empty());
  EXPECT_EQ(slot.GetProductGuid(), "{P}");
  EXPECT_FALSE(slot.OpenDirectInputPad(system_, window_, "not a guid", "{P}"));
  EXPECT_FALSE(slot.Update(nullptr));
  ASSERT_TRUE(slot.OpenDirectInputPad(system_, window_, Text(instance), "{P}"));
  pad::SetControllerButton(instance, 0, true);
  pad::UnplugController(instance);
  EXPECT_FALSE(slot.Update(nullptr));
  slot.CloseDirectInputPad();
  EXPECT_EQ(slot.GetProductGuid(), "{P}");
  EXPECT_EQ(pad::LiveDeviceObjectCount(), 1u) << "only the input system is left";
}

} // namespace

} // namespace pc_direct_input_pad_test
} // namespace NS_PYRN
