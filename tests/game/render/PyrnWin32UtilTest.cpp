// Tests of the display-mode entity (ring record, mouse buttons from the key
// state, display-mode requests through the window) and the flip-wait scene
// entity.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "game/render/PyrnWin32Util.h"
#include "platform/pad/Pad.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnWin32UtilTest_test {
namespace {

using namespace NS_PYRN;

class RecordingWindow : public PyrnGameWindow {
public:
  void ApplyDisplayMode(KSGR::KSDrawDevice* device, int32_t kind, const KSGR::KSDisplayMode& mode) override {
    devices.push_back(device);
    kinds.push_back(kind);
    modes.push_back(mode);
  }
  DisplayRequest GetDisplayRequest() const override { return {}; }
  void ClearDisplayRequest() override {}
  std::vector<KSGR::KSDrawDevice*> devices;
  std::vector<int32_t> kinds;
  std::vector<KSGR::KSDisplayMode> modes;
};

class Win32UtilTest : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    platform::pad::ResetPadHub();
    handle = factory->CreatePyrnWin32UtilEntity(&window);
    Replay();
    entity = Find<PyrnWin32UtilEntity>(handle);
    ASSERT_NE(entity, nullptr);
  }
  void TearDown() override {
    KSHG::RecordRelease(Recording(), handle);
    platform::pad::ResetPadHub();
    RenderFixture::TearDown();
  }

  RecordingWindow window;
  uint32_t handle = 0;
  PyrnWin32UtilEntity* entity = nullptr;
};

TEST_F(Win32UtilTest, ButtonsAreSampledIntoTheHandedRecordOnly) {
  platform::pad::SetKeyDown(kVirtualKeyLeftButton, true);
  RecordSampleMouseButtons(Recording(), handle);
  Replay();
  EXPECT_EQ(entity->GetCurrentRecord(), nullptr) << "0x8096 without 0x8095 does nothing";

  PyrnWin32Util record{1, 1, 1};
  RecordSetWin32Util(Recording(), handle, &record);
  Replay();
  EXPECT_EQ(entity->GetCurrentRecord(), &record);
  EXPECT_EQ(record.left + record.right + record.middle, 0) << "handing a record over clears it";

  struct Case {
    bool left, right, middle;
  };
  for (const Case& c : {Case{true, false, false}, Case{false, true, true}, Case{false, false, false}}) {
    platform::pad::SetKeyDown(kVirtualKeyLeftButton, c.left);
    platform::pad::SetKeyDown(kVirtualKeyRightButton, c.right);
    platform::pad::SetKeyDown(kVirtualKeyMiddleButton, c.middle);
    RecordSampleMouseButtons(Recording(), handle);
    Replay();
    EXPECT_EQ(record.left, c.left ? 1 : 0);
    EXPECT_EQ(record.right, c.right ? 1 : 0);
    EXPECT_EQ(record.middle, c.middle ? 1 : 0);
  }
}

TEST_F(Win32UtilTest, DisplayModeGoesToTheWindowWithTheSystemsDevice) {
  const KSGR::KSDisplayMode mode{1280, 720, 60, 60, 1, 6, 0};
  RecordSetDisplayMode(Recording(), handle, 2, mode);
  Replay();
  ASSERT_EQ(window.kinds.size(), 1u);
  EXPECT_EQ(window.kinds[0], 2);
  EXPECT_EQ(window.modes[0], mode);
  EXPECT_EQ(window.devices[0], device);
  // A truncated payload is consumed and applies nothing.
  Recording().BeginCommand(kPyrnCommandSetDisplayMode, handle);
  Recording().Write<int32_t>(1, 4);
  Recording().EndCommand();
  // An unknown custom kind is left to the base.
  Recording().BeginCommand(0x8098, handle);
  Recording().EndCommand();
  Replay();
  EXPECT_EQ(window.kinds.size(), 1u);
}

TEST_F(Win32UtilTest, FlipWaitSceneKeepsItsByteAndCollectsItself) {
  const uint32_t scene = factory->CreateDbgDisableFlipWaitSceneEntity();
  Replay();
  auto* flipWait = Find<DbgDisableFlipWaitSceneEntity>(scene);
  ASSERT_NE(flipWait, nullptr);
  EXPECT_EQ(flipWait->GetDisableFlipWait(), 0);
  EXPECT_EQ(flipWait->GetDrawStageMask(), kFlipWaitStageMask);
  EXPECT_EQ(flipWait->GetEnvironment(), Environment());
  RecordSetDisableFlipWait(Recording(), scene, 1);
  Replay();
  EXPECT_EQ(flipWait->GetDisableFlipWait(), 1);
  KSHG::RecordRelease(Recording(), scene);
}

} // namespace
} // namespace PyrnWin32UtilTest_test
