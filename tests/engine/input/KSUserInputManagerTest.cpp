// Tests of the input manager under both threading policies: identity
// claims, device creation by id and by type byte, controller identification,
// the optional pad library and the singleton's lifetime.
#include <memory>
#include <string>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "engine/runtime/user/KSUserPreferenceService.h"
#include "platform/os/sysinfo/SystemInfo.h"
#include "tests/engine/input/InputFakes.h"
#include "tests/support/ScopedPanicMode.h"

namespace ks_user_input_manager_test {

namespace {

namespace pad = platform::pad;
namespace os = platform::os;
using KSUID::Guid;

// A device made by the fake makers: remembers how and releases what it took.
template <class Policy> class MadeDevice : public FakeDevice<Policy> {
public:
  MadeDevice(KSKR::KSAllocator* allocator, int32_t kind, int32_t id, const Guid& identity, pad::InputDevice* di)
      : FakeDevice<Policy>(allocator), kind_(kind), id_(id), identity_(identity), di_(di) {}
  ~MadeDevice() override {
    if (di_) di_->Release();
  }
  int32_t GetDeviceKind() override { return kind_; }
  int32_t kind_;
  int32_t id_;
  Guid identity_;
  pad::InputDevice* di_;
};

template <class Policy> struct FakeMakers {
  using Device = KSUI::KSUserInputDevice<Policy>;
  static Device* Make(KSKR::KSAllocator* a, int32_t kind, int32_t id, const Guid& identity, pad::InputDevice* di) {
    void* block = KSAllocateFrom(sizeof(MadeDevice<Policy>), 8, a);
    return new (block) MadeDevice<Policy>(a, kind, id, identity, di);
  }
  static Device* Pad(KSUID::KSUserInputManagerImpl<Policy>*, KSKR::KSAllocator* a, int32_t id, const Guid& identity,
                     pad::InputDevice* di, os::WindowHandle) {
    return Make(a, 0, id, identity, di);
  }
  static Device* Keyboard(KSUID::KSUserInputManagerImpl<Policy>*, KSKR::KSAllocator* a, int32_t id,
                          pad::InputDevice* di, os::WindowHandle) {
    return Make(a, 1, id, Guid(), di);
  }
  static Device* Mouse(KSUID::KSUserInputManagerImpl<Policy>*, KSKR::KSAllocator* a, int32_t id, pad::InputDevice* di,
                       os::WindowHandle) {
    return Make(a, 2, id, Guid(), di);
  }
  static KSUID::KSUserInputDeviceMakers<Policy> All() {
    KSUID::KSUserInputDeviceMakers<Policy> m;
    m.pad = &Pad;
    m.keyboard = &Keyboard;
    m.mouse = &Mouse;
    return m;
  }
};

template <class Policy> class ManagerTest : public testing::Test {
protected:
  using Manager = KSUID::KSUserInputManagerImpl<Policy>;
  void SetUp() override {
    pad::ResetPadHub();
    manager = std::make_unique<Manager>();
  }
  void TearDown() override {
    manager.reset();
    Manager::SetDeviceMakers(KSUID::KSUserInputDeviceMakers<Policy>());
    EXPECT_EQ(pad::LiveDeviceObjectCount(), 0u);
    EXPECT_EQ(os::WmiLiveObjectCount(), 0u);
    os::SetWmiFailure(os::WmiStep::None);
    pad::RegisterPadLibraryProvider(KSUID::kPadLibraryName, nullptr);
    pad::ResetPadHub();
  }
  MadeDevice<Policy>* Made(KSUI::KSUserInputDevice<Policy>* d) { return static_cast<MadeDevice<Policy>*>(d); }
  std::unique_ptr<Manager> manager;
};
TYPED_TEST_SUITE(ManagerTest, Policies);

Guid Id(uint32_t n) {
  Guid g;
  g.data1 = 0xC0DE0000u + n;
  return g;
}

TYPED_TEST(ManagerTest, PadsClaimAttachedControllersInListOrderWhateverOrderTheyAsk) {
  auto& m = *this->manager;
  const Guid a = Id(1), b = Id(2);
  m.AddAttached(a);
  m.AddAttached(b);
  EXPECT_EQ(m.GetDeviceGuid(4), b);
  EXPECT_EQ(m.GetDeviceGuid(3), a);
  m.ClearDeviceList();
  EXPECT_EQ(m.GetDeviceGuid(4), b); // claims survive the list
  EXPECT_EQ(m.GetDeviceGuid(3), a);
  EXPECT_TRUE(m.GetDeviceGuid(5).IsZero());
  m.ReleaseDeviceGuid(Id(9)); // no claim holds it
  m.ReleaseDeviceGuid(Guid());
  m.ReleaseDeviceGuid(pad::kGuidSysKeyboard);
  EXPECT_EQ(m.GetDeviceGuid(3), a);
  m.ReleaseDeviceGuid(a);
  EXPECT_TRUE(m.GetDeviceGuid(3).IsZero());
  EXPECT_EQ(m.GetDeviceGuid(1), pad::kGuidSysKeyboard);
  EXPECT_EQ(m.GetDeviceGuid(2), pad::kGuidSysMouse);
  for (int32_t id : {-1, 0, 7, 8, 1000})
    EXPECT_TRUE(m.GetDeviceGuid(id).IsZero()) << id;
}

TYPED_TEST(ManagerTest, OnlyIdsOneToSevenMakeDevicesAndTheStandbyDeviceIsNeverFreed) {
  auto& m = *this->manager;
  for (int32_t id : {-1, 0, 8, 1000})
    EXPECT_EQ(m.CreateDevice(id), nullptr) << id;
  EXPECT_EQ(m.GetDeviceCount(), 0);
  // Without device makers only the virtual multi-device can be made.
  for (int32_t id = 1; id <= 6; ++id)
    EXPECT_EQ(m.CreateDevice(id), nullptr) << id;
  auto* multi = m.CreateDevice(7);
  ASSERT_NE(multi, nullptr);
  EXPECT_NE(dynamic_cast<KSUID::VirtualMultiDevice<TypeParam>*>(multi), nullptr);
  EXPECT_EQ(m.GetDeviceCount(), 1);
  m.DestroyDevice(m.GetStandbyDevice());
  EXPECT_EQ(m.GetStandbyDevice()->GetStatus(), -2);
  m.DestroyDevice(multi);
  m.DestroyDevice(nullptr);
  EXPECT_EQ(m.GetDeviceCount(), 0);
}

TYPED_TEST(ManagerTest, TheTypeByteDecidesTheDeviceAndAnObjectNoDeviceTakesIsReleased) {
  KSUID::KSUserInputManagerImpl<TypeParam>::SetDeviceMakers(FakeMakers<TypeParam>::All());
  auto& m = *this->manager;
  const struct {
    uint8_t type;
    int32_t kind; // -1: matches nothing
  } cases[] = {{0x12, 2}, {0x13, 1}, {0x14, 0}, {0x15, 0}, {0x16, 0},  {0x17, 0}, {0x18, 0},
               {0x19, 0}, {0x1A, 0}, {0x1B, 0}, {0x1C, 0}, {0x10, -1}, {0x11, -1}};
  for (const auto& c : cases) {
    pad::ControllerDesc desc;
    desc.type = c.type;
    const Guid controller = pad::PlugController(desc);
    m.LockAndClearDeviceList();
    m.AddAttached(controller);
    auto* device = m.CreateDevice(3);
    m.Unlock();
    ASSERT_NE(device, nullptr);
    auto* made = this->Made(device);
    if (c.kind >= 0) {
      EXPECT_EQ(made->kind_, c.kind) << int(c.type);
      EXPECT_NE(made->di_, nullptr);
      EXPECT_EQ(made->identity_ == controller, c.kind == 0);
    } else {
      // Made by id instead: a pad without identity or device object.
      EXPECT_EQ(made->kind_, 0);
      EXPECT_EQ(made->di_, nullptr);
      EXPECT_TRUE(made->identity_.IsZero());
    }
    EXPECT_EQ(made->id_, 3);
    m.DestroyDevice(device);
    m.ReleaseDeviceGuid(controller);
    EXPECT_EQ(pad::LiveDeviceObjectCount(), 1u) << int(c.type); // the manager's input system
  }
  auto* keyboard = m.CreateDevice(1);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(this->Made(keyboard)->kind_, 1);
  EXPECT_NE(this->Made(keyboard)->di_, nullptr);
  pad::FailDeviceCreation(pad::kGuidSysMouse, true);
  auto* mouse = m.CreateDevice(2);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(this->Made(mouse)->di_, nullptr); // made by id when the input system refuses
  EXPECT_EQ(m.GetDeviceCount(), 2);
  m.SetWindowsKeyAllowed(false);
  EXPECT_FALSE(m.IsWindowsKeyAllowed());
  EXPECT_EQ(this->Made(keyboard)->cooperativeRequests, 1);
  EXPECT_EQ(this->Made(mouse)->cooperativeRequests, 1);
  m.DestroyDevice(keyboard);
  m.DestroyDevice(mouse);
}

TYPED_TEST(ManagerTest, DevicesForUsersGoThroughTheirUserIndex) {
  KSUID::KSUserInputManagerImpl<TypeParam>::SetDeviceMakers(FakeMakers<TypeParam>::All());
  auto& m = *this->manager;
  KSUP::KSUserPreferenceService* service = KSUP::KSUserPreferenceService::GetInstance();
  // Five users: the fifth has no pad slot (user index -1).
  KSUP::KSUserID users[5];
  int32_t indices[5];
  for (int i = 0; i < 5; ++i) {
    service->CreateUser(users[i]);
    uint64_t size = 4;
    ASSERT_TRUE(service->GetRegistry(users[i])->GetValue(KSTX::KSString("User.UserIndex"), 1, &indices[i], &size));
  }
  ASSERT_EQ(indices[4], -1);
  for (int i = 0; i < 5; ++i) {
    auto* p = m.CreateDeviceForUser(users[i], 0);
    if (indices[i] < 0) {
      EXPECT_EQ(p, nullptr); // not the mouse that id 3 - 1 would name
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(this->Made(p)->id_, 3 + indices[i]);
    m.DestroyDevice(p);
  }
  auto* k = m.CreateDeviceForUser(users[4], 1);
  auto* mo = m.CreateDeviceForUser(users[4], 2);
  ASSERT_NE(k, nullptr);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(this->Made(k)->id_, 1);
  EXPECT_EQ(this->Made(mo)->id_, 2);
  EXPECT_EQ(m.CreateDeviceForUser(users[0], 3), nullptr);
  EXPECT_EQ(m.CreateDeviceForUser(KSUP::KSUserID(), 1), nullptr);
  m.DestroyDevice(k);
  m.DestroyDevice(mo);
  for (const auto& user : users)
    service->RemoveUser(user);
}

TYPED_TEST(ManagerTest, XInputUsersScanInOrderAndTagsTurnBackIntoIndices) {
  auto& m = *this->manager;
  pad::SetPadSlotConnected(3, true);
  pad::SetPadSlotConnected(1, true);
  m.LockAndClearDeviceList();
  m.ScanXInputPads();
  ASSERT_EQ(m.GetAttached().size(), 2u);
  EXPECT_EQ(m.GetAttached()[0], KSUID::kXInputTags[1]);
  EXPECT_EQ(m.GetAttached()[1], KSUID::kXInputTags[3]);
  const Guid claimed = m.GetDeviceGuid(3);
  m.Unlock();
  EXPECT_EQ(m.GetXInputIndex(claimed), 1);
  EXPECT_EQ(m.GetXInputIndex(Id(1)), -1);
  EXPECT_EQ(m.GetXInputIndex(KSUID::kPadLibraryTags[1]), -1);
  EXPECT_EQ(m.GetPadLibraryHandle(KSUID::kXInputTags[1]), -1);
}

int g_opens = 0;
int g_closes = 0;
int32_t PadInit() { return 0; }
int32_t PadOpen(int32_t userId, int32_t, int32_t, void*) {
  ++g_opens;
  return 100 + userId;
}
int32_t PadClose(int32_t) {
  ++g_closes;
  return 0;
}
int32_t PadRead(int32_t, void*) { return 0; }
int32_t PadReset(int32_t) { return 0; }
int32_t PadFlag(int32_t, bool) { return 0; }
int32_t PadVibration(int32_t, const uint8_t*) { return 0; }
int32_t PadInformation(int32_t handle, void* information) {
  static_cast<uint8_t*>(information)[KSUID::kPadInformationConnectedOffset] = handle == 102 ? 1 : 0;
  return 0;
}

pad::PadLibraryProvider FullProvider() {
  pad::PadLibraryProvider p;
  p.init = &PadInit;
  p.open = &PadOpen;
  p.close = &PadClose;
  p.readState = &PadRead;
  p.resetOrientation = &PadReset;
  p.setAngularVelocityDeadband = &PadFlag;
  p.setTiltCorrection = &PadFlag;
  p.setVibration = &PadVibration;
  p.getControllerInformation = &PadInformation;
  return p;
}

TYPED_TEST(ManagerTest, APadLibraryLackingAFunctionIsNotLoadedButTheFlagStillTurnsOn) {
  auto& m = *this->manager;
  m.Configure(nullptr, true, true); // no provider at all
  EXPECT_TRUE(m.IsPadLibraryEnabled());
  EXPECT_FALSE(m.IsPadLibraryLoaded());
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(m.GetPadHandle(i), 0);
  auto fresh = std::make_unique<KSUID::KSUserInputManagerImpl<TypeParam>>();
  pad::PadLibraryProvider partial = FullProvider();
  partial.getControllerInformation = nullptr;
  pad::RegisterPadLibraryProvider(KSUID::kPadLibraryName, &partial);
  g_opens = 0;
  fresh->Configure(nullptr, false, true);
  EXPECT_FALSE(fresh->IsPadLibraryLoaded());
  EXPECT_EQ(g_opens, 0);
  fresh->ScanPadLibraryPads();
  EXPECT_TRUE(fresh->GetAttached().empty());
}

TYPED_TEST(ManagerTest, ACompletePadLibraryOpensFourPadsListsTheConnectedOnesAndClosesThem) {
  pad::PadLibraryProvider full = FullProvider();
  pad::RegisterPadLibraryProvider(KSUID::kPadLibraryName, &full);
  g_opens = g_closes = 0;
  {
    KSUID::KSUserInputManagerImpl<TypeParam> m;
    m.Configure(nullptr, false, true);
    ASSERT_TRUE(m.IsPadLibraryLoaded());
    EXPECT_EQ(g_opens, 4);
    EXPECT_EQ(m.GetPadHandle(1), 102);
    m.Lock();
    m.ScanPadLibraryPads();
    ASSERT_EQ(m.GetAttached().size(), 1u);
    EXPECT_EQ(m.GetAttached()[0], KSUID::kPadLibraryTags[1]);
    EXPECT_EQ(m.GetPadLibraryHandle(m.GetDeviceGuid(3)), 102);
    m.Unlock();
    EXPECT_NE(m.GetPadVibrationFunction(), nullptr);
    m.Configure(nullptr, false, false); // turning it off closes nothing
    EXPECT_EQ(g_closes, 0);
  }
  EXPECT_EQ(g_closes, 4);
}

TYPED_TEST(ManagerTest, XInputControllersAreRecognisedThroughTheDeviceListAndAnyFailedStepSaysNo) {
  auto& m = *this->manager;
  ASSERT_TRUE(m.IsComInitialized());
  pad::SetPadSlotConnected(0, true);
  const Guid joystick = pad::PlugController(pad::ControllerDesc());
  std::vector<pad::DeviceInstance> controllers;
  m.GetInputSystem()->EnumDevices(
      pad::DeviceClass::GameController,
      [](const pad::DeviceInstance& d, void* c) {
        static_cast<std::vector<pad::DeviceInstance>*>(c)->push_back(d);
        return true;
      },
      &controllers);
  ASSERT_EQ(controllers.size(), 2u);
  const int32_t slotPad = static_cast<int32_t>(controllers[0].instance == joystick ? controllers[1].product.data1
                                                                                   : controllers[0].product.data1);
  const int32_t other = static_cast<int32_t>(pad::MakeProductGuid(0x1234, 0x0001).data1);
  EXPECT_TRUE(m.IsXInputController(slotPad));
  EXPECT_FALSE(m.IsXInputController(other));
  for (os::WmiStep step : {os::WmiStep::CreateLocator, os::WmiStep::ConnectServer, os::WmiStep::SetProxyBlanket,
                           os::WmiStep::ExecQuery, os::WmiStep::Next, os::WmiStep::GetProperty}) {
    os::SetWmiFailure(step);
    EXPECT_FALSE(m.IsXInputController(slotPad)) << static_cast<int>(step);
    EXPECT_EQ(os::WmiLiveObjectCount(), 0u);
  }
  os::SetWmiFailure(os::WmiStep::None);

  // The enumeration callback in its three modes.
  const struct {
    bool xinput, library;
    size_t listed;
  } modes[] = {{false, false, 2}, {true, false, 1}, {false, true, 0}};
  for (const auto& mode : modes) {
    KSUID::KSUserInputManagerImpl<TypeParam> fresh;
    fresh.Configure(nullptr, mode.xinput, mode.library);
    fresh.GetInputSystem()->EnumDevices(pad::DeviceClass::All, &fresh.OnDirectInputDeviceFound, &fresh);
    EXPECT_EQ(fresh.GetAttached().size(), mode.listed);
    if (mode.listed == 1) {
      EXPECT_EQ(fresh.GetAttached()[0], joystick);
    }
  }
}

TYPED_TEST(ManagerTest, ConfigureReadsTheForegroundSettingsAndTheActiveWindow) {
  auto& m = *this->manager;
  KSSY::KSPropertyTable* table = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
  table->SetString(u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", u"yes");
  m.Configure(reinterpret_cast<os::WindowHandle>(0x1234), true, false);
  table->SetString(u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", u"false");
  EXPECT_TRUE(m.IsXInputEnabled());
  EXPECT_TRUE(m.IsKeyboardForeground());
  EXPECT_FALSE(m.IsPadForeground());
  EXPECT_FALSE(m.IsApplicationActive()); // the window is not this thread's active one
  m.SetApplicationActive(true);
  EXPECT_TRUE(m.IsApplicationActive());
  auto* mapper = m.CreateMapper();
  auto* set = m.CreateMapperSet();
  auto* traits = m.CreateTraits();
  ASSERT_TRUE(mapper && set && traits);
  set->Add(mapper, traits, true);
  EXPECT_EQ(set->GetCount(), 1);
  m.DestroyMapperSet(set);
  m.DestroyTraits(traits);
  m.DestroyMapper(mapper);
  m.DestroyMapper(nullptr);
}

TEST(ManagerLifetimeTest, NoInputSystemStopsTheConstruction) {
  pad::FailNextInputSystem(true);
  EXPECT_EQ(PanicMessageOf([] { KSUID::KSUserInputManagerImpl<KSKR::KSMultiThreadingPolicy> m; }),
            "Failed to initialize DirectInput");
  pad::FailNextInputSystem(false);
}

TEST(ManagerLifetimeTest, TheSingletonIsRefusedAfterRuntimeShutdown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const char16_t* arguments[] = {u"/opt/game/game.bin"};
        KSStartRuntime(1, arguments);
        auto* manager = KSUID::GetInputManager();
        if (!manager || KSUID::GetInputManager() != manager) std::_Exit(1);
        KSShutdownRuntime();
        const std::string message = PanicMessageOf([] { KSUID::GetInputManager(); });
        std::_Exit(message == "Dead Reference Detected." ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InputClassesTest, TheModuleRegistersItsBaseAndOutputClasses) {
  int count = 0;
  for (auto it = KSRF::KSRuntimeClass::BeginClasses(); it != KSRF::KSRuntimeClass::EndClasses(); ++it) {
    const std::string name = (*it)->GetName() ? (*it)->GetName() : "";
    if (name.rfind("UserInput", 0) == 0 || name.rfind("KSUserInput", 0) == 0) ++count;
  }
  // The bases, the two output interfaces and every extension with its setting.
  EXPECT_EQ(count, 4 + 2 * 12);
  EXPECT_NE(KSRF::KSRuntimeClass::FindByName("UserInputExtension"), nullptr);
  EXPECT_NE(KSRF::KSRuntimeClass::FindByName("UserInputExtensionSetting"), nullptr);
  const KSRF::KSRuntimeClass* output = KSRF::KSRuntimeClass::FindByName("KSUserInputDeviceOutputInterface");
  const KSRF::KSRuntimeClass* rumble = KSRF::KSRuntimeClass::FindByName("KSUserInputDeviceRumbleInterface");
  ASSERT_NE(output, nullptr);
  ASSERT_NE(rumble, nullptr);
  EXPECT_TRUE(rumble->IsDerivedFrom(output));
  EXPECT_FALSE(output->IsDerivedFrom(rumble));
}

} // namespace

} // namespace ks_user_input_manager_test
