// Tests of the PC input manager: its devices and their order, the current device, hot-plug through the window, the
// overlay switch, and the casts and hooks.
#include "game/pad/PcInputMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "game/pad/PcInputGlobals.h"
#include "platform/os/frame/FrameTick.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "platform/steam/SteamClient.h"
#include "tests/game/pad/KeyBindingTestSupport.h"

namespace NS_PYRN {
namespace pc_input_mgr_test {

namespace {

namespace os = platform::os;
namespace pad = platform::pad;

QInputMgrWindowsVelmora* g_Target = nullptr;

int64_t Procedure(os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  if (message == os::kWmDeviceChange && g_Target != nullptr) {
    g_Target->OnDeviceArrival(wparam, lparam);
    g_Target->OnDeviceRemoval(wparam, lparam);
  }
  return os::DefaultWindowProcedure(window, message, wparam, lparam);
}

void Pump() {
  os::WindowMessage message;
  while (os::PeekWindowMessage(&message, nullptr, 0, 0, os::kPmRemove))
    os::DispatchWindowMessage(message);
}

bool AnyKeyDown(const QInputDeviceBase& device) {
  for (int32_t code = 0; code < device.GetKeyCount(); ++code)
    if (device.GetKeyState(code).down) return true;
  return false;
}

pad::ControllerDesc Controller(uint16_t product, bool forceFeedback) {
  pad::ControllerDesc desc;
  desc.productId = product;
  desc.forceFeedback = forceFeedback;
  return desc;
}

std::string Text(const pad::Guid& guid) {
  char text[pad::kGuidTextLength + 1];
  pad::GuidToText(guid, text);
  return text;
}

float Cell(int32_t action) {
  float value;
  std::memcpy(&value, &g_ActionCells[action], sizeof(value));
  return value;
}

class PcInputMgrTest : public test::UserRootTest {
protected:
  void SetUp() override {
    UserRootTest::SetUp();
    pad::ResetPadHub();
    os::ResetWindowSystem();
    os::WindowClassDesc windowClass;
    windowClass.procedure = &Procedure;
    windowClass.name = u"PCMGRTEST";
    ASSERT_NE(os::RegisterWindowClass(windowClass), 0);
    os::WindowCreateDesc create;
    create.className = u"PCMGRTEST";
    create.style = os::kWsPopup;
    create.width = 640;
    create.height = 480;
    window_ = os::CreateWindow(create);
    ASSERT_NE(window_, nullptr);
    os::SetForegroundWindow(window_);
    CreatePcInputGlobals(nullptr);
    mgr_ = std::make_unique<QInputMgrWindowsVelmora>(g_BindingInfoMgr);
    g_Target = mgr_.get();
    mgr_->Initialize();
  }
  void TearDown() override {
    g_Target = nullptr;
    mgr_.reset();
    DestroyPcInputGlobals();
    pad::ResetPadHub();
    os::ResetWindowSystem();
    UserRootTest::TearDown();
  }
  void Attach() {
    mgr_->AttachWindow(window_);
    mgr_->Update(nullptr);
  }
  // The frame loop: one platform tick, the window's messages, one update.
  void Frame() {
    os::RunFrameTick();
    Pump();
    mgr_->Update(nullptr);
  }
  void ReleaseAllKeys() {
    for (uint32_t key = 1; key < 256; ++key)
      pad::SetKeyDown(key, false);
  }

  os::WindowHandle window_ = nullptr;
  std::unique_ptr<QInputMgrWindowsVelmora> mgr_;
};

TEST_F(PcInputMgrTest, DevicesComeInTheirOrderWithTheKeyboardCurrent) {
  const int32_t kinds[] = {1, 2, 3, 3, 3, 3, 4, 4, 4, 4};
  ASSERT_EQ(mgr_->GetDeviceCount(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(mgr_->GetDevice(i)->GetKind(), kinds[i]) << i;
    EXPECT_EQ(mgr_->GetDevice(i)->GetCastFirst(), 0);
    EXPECT_EQ(mgr_->GetDevice(i)->GetCastLast(), kActionCount);
  }
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindKeyboard);
  EXPECT_EQ(mgr_->GetCurrentDevice(), mgr_->GetDevice(1));
  EXPECT_TRUE(mgr_->AreDevicesChanged());
  EXPECT_TRUE(mgr_->IsActive());
  EXPECT_TRUE(mgr_->IsInputDeviceAvailable());
}

TEST_F(PcInputMgrTest, KeyboardInputEndsThePollingAndPadsKeepTheirStates) {
  pad::SetPadSlotConnected(0, true);
  mgr_->PollXInputConnections();
  pad::PadSlotState state;
  state.buttons = pad::kPadA;
  pad::SetPadSlotState(0, state);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindXInput);
  QInputDeviceBase& xinput = *mgr_->GetDevice(2);
  EXPECT_TRUE(AnyKeyDown(xinput));

  // The keyboard stops the loop: the pad is not read, its button stays down.
  pad::SetPadSlotState(0, pad::PadSlotState{});
  pad::SetKeyDown('W', true);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindKeyboard);
  EXPECT_TRUE(AnyKeyDown(xinput));

  // No input at all keeps the current device.
  ReleaseAllKeys();
  mgr_->Update(nullptr);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindKeyboard);
  EXPECT_FALSE(AnyKeyDown(xinput));
}

TEST_F(PcInputMgrTest, TheMouseNeverEndsThePolling) {
  pad::SetPadSlotConnected(1, true);
  mgr_->PollXInputConnections();
  pad::MoveMouse(5, 0, 0);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindMouse);
  pad::PadSlotState state;
  state.buttons = pad::kPadB;
  pad::SetPadSlotState(1, state);
  pad::MoveMouse(5, 0, 0);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindXInput);
  EXPECT_EQ(mgr_->GetCurrentDevice(), mgr_->GetDevice(3));
}

TEST_F(PcInputMgrTest, AttachingFindsAPadPluggedBeforeStart) {
  const pad::Guid early = pad::PlugController(Controller(0x10, false));
  EXPECT_FALSE(mgr_->GetDirectInputPad(0)->IsOpen());
  Attach();
  EXPECT_EQ(os::DeviceNotificationCount(), 1u);
  ASSERT_TRUE(mgr_->GetDirectInputPad(0)->IsOpen());
  EXPECT_EQ(mgr_->GetDirectInputPad(0)->GetInstanceGuid(), Text(early));
  EXPECT_NE(g_BindingInfoMgr->FindBindingInfo(Text(early)), nullptr);
}

TEST_F(PcInputMgrTest, HotPlugLandsTwoTicksAfterItWasRaised) {
  Attach();
  const pad::Guid plain = pad::PlugController(Controller(0x20, false));
  const pad::Guid rumble = pad::PlugController(Controller(0x21, true));
  Pump();
  EXPECT_EQ(mgr_->GetQueuedDeviceEventCount(), 1u) << "two arrivals in one tick are one event";
  mgr_->Update(nullptr);
  Frame();
  EXPECT_FALSE(mgr_->GetDirectInputPad(0)->IsOpen());
  Frame();
  // Force-feedback controllers enumerate first and take the lower slot.
  EXPECT_EQ(mgr_->GetDirectInputPad(0)->GetInstanceGuid(), Text(rumble));
  EXPECT_EQ(mgr_->GetDirectInputPad(1)->GetInstanceGuid(), Text(plain));
  EXPECT_EQ(mgr_->GetQueuedDeviceEventCount(), 0u);
}

TEST_F(PcInputMgrTest, XInputPadsAreSkippedAndAFifthControllerIsIgnored) {
  Attach();
  pad::SetPadSlotConnected(0, true);
  pad::Guid plugged[5];
  for (uint16_t i = 0; i < 5; ++i)
    plugged[i] = pad::PlugController(Controller(static_cast<uint16_t>(0x30 + i), false));
  Pump();
  Frame();
  Frame();
  for (int32_t slot = 0; slot < 4; ++slot)
    EXPECT_EQ(mgr_->GetDirectInputPad(slot)->GetInstanceGuid(), Text(plugged[slot])) << slot;
  EXPECT_EQ(mgr_->GetConnectedXInputPadCount(), 1);
  EXPECT_EQ(g_BindingInfoMgr->FindBindingInfo(Text(plugged[4])), nullptr);

  // A removal frees the slot and makes the keyboard current; the next arrival
  // enumerates again and the waiting controller takes the slot.
  pad::SetControllerButton(plugged[2], 0, true);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindDirectInput);
  pad::UnplugController(plugged[2]);
  Pump();
  Frame();
  Frame();
  EXPECT_FALSE(mgr_->GetDirectInputPad(2)->IsOpen());
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindKeyboard);
  EXPECT_EQ(g_BindingInfoMgr->FindBindingInfo(Text(plugged[2])), nullptr);
  pad::ReplugController(plugged[2]);
  pad::UnplugController(plugged[2]);
  pad::PlugController(Controller(0x99, false));
  Pump();
  Frame();
  Frame();
  EXPECT_EQ(mgr_->GetDirectInputPad(2)->GetInstanceGuid(), Text(plugged[4]));
}

TEST_F(PcInputMgrTest, OnlyDeviceInterfaceEventsAreQueued) {
  os::DeviceBroadcastHeader header;
  const auto address = static_cast<int64_t>(reinterpret_cast<intptr_t>(&header));
  struct Case {
    uint64_t wparam;
    uint32_t type;
    bool withHeader;
  } cases[] = {
      {0x0007, 5, true},  // a configuration change
      {0x8001, 5, true},  // a query to remove
      {0x8000, 2, true},  // a volume
      {0x8004, 3, true},  // a port
      {0x8000, 5, false}, // no header
  };
  for (const Case& c : cases) {
    header.deviceType = c.type;
    mgr_->OnDeviceArrival(c.wparam, c.withHeader ? address : 0);
    mgr_->OnDeviceRemoval(c.wparam, c.withHeader ? address : 0);
    EXPECT_EQ(mgr_->GetQueuedDeviceEventCount(), 0u) << c.wparam << " " << c.type;
  }
  header.deviceType = 5;
  mgr_->OnDeviceArrival(0x8000, address);
  mgr_->OnDeviceRemoval(0x8000, address);
  EXPECT_EQ(mgr_->GetQueuedDeviceEventCount(), 1u);
}

TEST_F(PcInputMgrTest, APadPulledDuringAnEditEndsTheEdit) {
  Attach();
  const pad::Guid first = pad::PlugController(Controller(0x40, false));
  Pump();
  Frame();
  Frame();
  QBindingInfo* keyboard = &g_BindingInfoMgr->GetBindingInfo(0);
  g_BindingInfoMgr->BeginEdit(keyboard, {});
  // Another set arriving keeps the edited one where it is.
  pad::PlugController(Controller(0x41, false));
  Pump();
  Frame();
  Frame();
  EXPECT_EQ(keyboard, &g_BindingInfoMgr->GetBindingInfo(0));
  pad::UnplugController(first);
  Pump();
  Frame();
  Frame();
  EXPECT_EQ(g_BindingInfoMgr->FindBindingInfo(Text(first)), nullptr);
  EXPECT_FALSE(g_BindingInfoMgr->CheckConflict(0, QBinding{'W', kNoInput}, 0, kActionCount));
}

TEST_F(PcInputMgrTest, KeyPressesAndListedModelsOfTheCurrentDevice) {
  Attach();
  pad::ControllerDesc listed;
  listed.vendorId = 0x054C;
  listed.productId = 0x05C4;
  const pad::Guid joy = pad::PlugController(listed);
  Pump();
  Frame();
  Frame();
  EXPECT_FALSE(mgr_->WasKeyPressedOnCurrentDevice());
  EXPECT_FALSE(mgr_->IsCurrentDeviceListedModel()) << "the keyboard is current";
  pad::SetControllerButton(joy, 1, true);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindDirectInput);
  EXPECT_TRUE(mgr_->IsCurrentDeviceListedModel());
  EXPECT_TRUE(mgr_->WasKeyPressedOnCurrentDevice());
  EXPECT_EQ(mgr_->GetCurrentPadInstanceGuid(), Text(joy));
  pad::SetControllerButton(joy, 1, false);
  // Mouse movement makes the mouse current but is no key press.
  pad::MoveMouse(0, 40, 0);
  mgr_->Update(nullptr);
  EXPECT_EQ(mgr_->GetCurrentDeviceKind(), kDeviceKindMouse);
  EXPECT_FALSE(mgr_->WasKeyPressedOnCurrentDevice());
  EXPECT_FALSE(mgr_->IsCurrentDeviceListedModel());
  pad::SetMouseButton(0, true);
  mgr_->Update(nullptr);
  EXPECT_TRUE(mgr_->WasKeyPressedOnCurrentDevice());
  EXPECT_TRUE(mgr_->IsLeftButtonDown());
  EXPECT_FALSE(mgr_->IsMouseKeyDown(kNoInput));
  pad::SetMouseButton(0, false);
}

TEST_F(PcInputMgrTest, TheOverlayTogglesInputEnabled) {
  ASSERT_TRUE(platform::steam::SteamInit());
  mgr_->Update(nullptr);
  mgr_->Update(nullptr);
  EXPECT_TRUE(mgr_->IsInputEnabled());
  const uint8_t on = 1;
  const uint8_t off = 0;
  platform::steam::PostSteamCallback(kGameOverlayActivatedCallback, &on, 1);
  platform::steam::RunSteamCallbacks();
  EXPECT_FALSE(mgr_->IsInputEnabled());
  EXPECT_TRUE(mgr_->IsOverlayActive());
  platform::steam::PostSteamCallback(kGameOverlayActivatedCallback, &off, 1);
  platform::steam::RunSteamCallbacks();
  EXPECT_TRUE(mgr_->IsInputEnabled());
  platform::steam::SteamShutdown();
}

TEST_F(PcInputMgrTest, KeysAreCastIntoTheActionCells) {
  // Action 0 (forward, analog value 2) is bound to W by default.
  pad::SetKeyDown('W', true);
  mgr_->Update(nullptr);
  EXPECT_FLOAT_EQ(Cell(0), 1.0f);
  pad::SetKeyDown('W', false);
  mgr_->Update(nullptr);
  EXPECT_EQ(g_ActionCells[0], 0u);
}

// A flood of device notifications from the window's thread while the main
// thread updates: the handlers only queue, the main thread applies.
TEST_F(PcInputMgrTest, DeviceChangeFloodsFromTheWindowThread) {
  std::atomic<bool> ready{false};
  std::atomic<bool> plugged{false};
  std::atomic<bool> done{false};
  std::atomic<bool> finished{false};
  std::thread windowThread([&] {
    os::WindowCreateDesc create;
    create.className = u"PCMGRTEST";
    create.style = os::kWsPopup;
    create.width = 64;
    create.height = 64;
    const os::WindowHandle own = os::CreateWindow(create);
    mgr_->AttachWindow(own);
    ready.store(true);
    os::DeviceBroadcastHeader header;
    const auto address = static_cast<int64_t>(reinterpret_cast<intptr_t>(&header));
    for (int i = 0; i < 2000; ++i) {
      os::PostWindowMessage(own, os::kWmDeviceChange, i % 2 == 0 ? os::kDbtDeviceArrival : os::kDbtDeviceRemoveComplete,
                            address);
      Pump();
    }
    // The flood may end before the main thread plugs the pad in; its
    // notification still reaches this window.
    while (!plugged.load())
      std::this_thread::yield();
    Pump();
    done.store(true);
    // Pads open against a live window.
    while (!finished.load())
      std::this_thread::yield();
    os::DestroyWindow(own);
  });
  while (!ready.load())
    std::this_thread::yield();
  const pad::Guid joy = pad::PlugController(Controller(0x50, false));
  plugged.store(true);
  int frames = 0;
  while (!done.load() || frames < 3) {
    mgr_->Update(nullptr);
    ++frames;
  }
  // The arrival is applied two platform ticks after it was raised.
  for (int i = 0; i < 2; ++i) {
    os::RunFrameTick();
    mgr_->Update(nullptr);
  }
  finished.store(true);
  windowThread.join();
  EXPECT_EQ(mgr_->GetDirectInputPad(0)->GetInstanceGuid(), Text(joy));
  EXPECT_EQ(mgr_->GetDirectInputPad(1)->IsOpen(), false);
}

// --- casts and hooks ---

template <int32_t N> class FakeDevice : public QInputDevice<N> {
public:
  explicit FakeDevice(int32_t kind) : QInputDevice<N>(kind, {1, 1, 0}) {}
  void Initialize() override {}
  void Finalize() override {}
  bool Update(void*) override { return false; }
  void Set(int32_t index, int32_t kind, uint8_t state, int32_t value) {
    QKeyRecord& key = this->keys_[static_cast<size_t>(index)];
    key.kind = kind;
    key.state = state;
    key.value = value;
  }
};

class PcInputCastTest : public test::UserRootTest {
protected:
  void SetUp() override {
    UserRootTest::SetUp();
    CreatePcInputGlobals(nullptr);
    ClearActionCells(*g_ActionTable);
  }
  void TearDown() override {
    DestroyPcInputGlobals();
    UserRootTest::TearDown();
  }
  void Bind(int32_t set, int32_t action, int32_t code) {
    g_BindingInfoMgr->GetBindingInfo(set).bindings[static_cast<size_t>(action)] = {code, kNoInput};
  }
};

TEST_F(PcInputCastTest, AnXInputStickAtFullBoundToANegativeActionGivesMinusOne) {
  g_BindingInfoMgr->AddXInputBindingInfo();
  const int32_t set = g_BindingInfoMgr->IndexOfFirstBindingInfoOfKind(kBindingKindXInput);
  for (int32_t a = 0; a < kActionCount; ++a)
    Bind(set, a, kNoInput);
  Bind(set, 1, 5);
  FakeDevice<24> device(kDeviceKindXInput);
  device.Set(5, kKeyKindAxis, 0, 32767);
  QInputCastXInputHelperVelmora helper(&device, g_ActionTable);
  EXPECT_TRUE(helper.Cast(0, kActionCount));
  EXPECT_NEAR(Cell(1), -0.99998f, 1e-5f);
  EXPECT_FLOAT_EQ(Cell(1), -32767.0f * kXInputCastScale);
}

TEST_F(PcInputCastTest, MouseMovementIsCastInRawUnits) {
  for (int32_t a = 0; a < kActionCount; ++a) {
    Bind(0, a, kNoInput);
    Bind(1, a, kNoInput);
  }
  Bind(0, 0, kMouseCodeBase + 9); // action 0 has the value 2
  FakeDevice<kMouseKeyCount> mouse(kDeviceKindMouse);
  mouse.Set(9, kKeyKindRelative, 0, -12);
  QInputCastMouseHelperVelmora helper(&mouse, g_ActionTable);
  helper.Cast(0, kActionCount);
  EXPECT_FLOAT_EQ(Cell(0), 12.0f);
}

TEST_F(PcInputCastTest, UnboundDisabledAndForeignCodesNeverTouchACell) {
  for (int32_t a = 0; a < kActionCount; ++a) {
    Bind(0, a, kNoInput);
    Bind(1, a, kNoInput);
  }
  FakeDevice<256> keyboard(kDeviceKindKeyboard);
  for (int32_t k = 0; k < 256; ++k)
    keyboard.Set(k, kKeyKindDigital, 1, 0);
  Bind(0, 2, 'D');
  g_BindingInfoMgr->SetActionDisabled(2, 0, true);
  Bind(0, 3, -7);   // a code from a damaged file
  Bind(1, 4, 5000); // neither a key nor a mouse code
  QInputCastKeyboardHelperVelmora helper(&keyboard, g_ActionTable);
  helper.Cast(0, kActionCount);
  for (int32_t a = 0; a < kActionCount; ++a)
    EXPECT_EQ(g_ActionCells[a], 0u) << a;
  FakeDevice<kMouseKeyCount> mouse(kDeviceKindMouse);
  Bind(1, 5, kMouseCodeBase + 20); // past the mouse's 14 keys
  QInputCastMouseHelperVelmora mouseHelper(&mouse, g_ActionTable);
  mouseHelper.Cast(0, kActionCount);
  EXPECT_EQ(g_ActionCells[5], 0u);
}

TEST_F(PcInputCastTest, ADirectInputPadWithoutItsSetCastsNothing) {
  FakeDevice<32> device(kDeviceKindDirectInput);
  device.Set(0, kKeyKindDigital, 1, 0);
  const std::string guid = "{00000000-0000-0000-0000-000000000001}";
  QInputCastDirectInputHelperVelmora helper(&device, g_ActionTable, &guid);
  EXPECT_FALSE(helper.Cast(0, kActionCount));
  g_BindingInfoMgr->AddDirectInputBindingInfo(guid, "{00010001-0000-0000-0000-504944564944}", "joy");
  EXPECT_TRUE(helper.Cast(0, kActionCount));
  g_BindingInfoMgr->RemoveBindingInfo(guid);
  EXPECT_FALSE(helper.Cast(0, kActionCount));
}

TEST(PcInputHookTest, WithoutTheGlobalsNothingIsHandled) {
  ASSERT_EQ(g_ActionTable, nullptr);
  bool handled = true;
  EXPECT_EQ(QueryPadAnalog(16, &handled), 0.0f);
  EXPECT_FALSE(handled);
  handled = true;
  EXPECT_FALSE(QueryPadDigital(150, &handled));
  EXPECT_FALSE(handled);
}

TEST(PcInputHookTest, AutoRepeatAnswersOnItsPeriods) {
  std::vector<int32_t> on;
  for (int32_t h = 0; h <= 126; ++h)
    if (IsAutoRepeatFrame(h)) on.push_back(h);
  const std::vector<int32_t> expected = {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 122, 124, 126};
  EXPECT_EQ(on, expected);
}

// The binding manager's view of the devices, scripted.
class ScriptedInput : public PcInputState {
public:
  int32_t GetCurrentKind() const override { return kDeviceKindKeyboard; }
  std::string GetCurrentPadInstanceGuid() const override { return {}; }
  int32_t GetConnectedXInputPadCount() const override { return 0; }
  void SetCurrentKind(int32_t) override {}
  PcKeyState GetKeyState(int32_t kind, int32_t code) const override {
    if (kind == kDeviceKindKeyboard && code == key) return {hold > 0, hold == 1, false, hold};
    return {};
  }
  int32_t key = 0;
  int32_t hold = 0;
};

TEST_F(PcInputCastTest, HooksAnswerFromTheBindings) {
  ScriptedInput input;
  g_BindingInfoMgr->SetInputState(&input);
  Bind(0, 25, 'U');
  input.key = 'U';
  bool handled = false;
  // Key 134 repeats action 25.
  input.hold = 19;
  EXPECT_FALSE(QueryPadDigital(134, &handled));
  EXPECT_TRUE(handled);
  input.hold = 20;
  EXPECT_TRUE(QueryPadDigital(134, &handled));
  // Key 146 is action 25 held.
  EXPECT_TRUE(QueryPadDigital(146, &handled));
  // A key without an action is the engine's.
  EXPECT_FALSE(QueryPadDigital(0, &handled));
  EXPECT_FALSE(handled);
  // Analog key 18 reads action 6, then 7.
  const float right = 0.75f;
  std::memcpy(&g_ActionCells[7], &right, sizeof(right));
  EXPECT_FLOAT_EQ(QueryPadAnalog(18, &handled), 0.75f);
  EXPECT_TRUE(handled);
  g_BindingInfoMgr->SetInputState(nullptr);
}

} // namespace

} // namespace pc_input_mgr_test
} // namespace NS_PYRN
