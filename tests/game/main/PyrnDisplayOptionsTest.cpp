// Tests of the display options' request: the record per display kind, the
// fallbacks for options that name no known size or mode, the window's
// pending request and its own kind, and the request reaching the window
// through the display-mode entity.
#include <gtest/gtest.h>

#include <vector>

#include "game/main/PyrnDisplayModes.h"
#include "game/main/PyrnDisplayOptions.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "game/render/PyrnWin32Util.h"
#include "game/sys/PcOptionData.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnDisplayOptionsTest_test {
namespace {

using namespace NS_PYRN;
using KSGR::KSDisplayMode;

class OptionsWindow : public PyrnGameWindow {
public:
  void ApplyDisplayMode(KSGR::KSDrawDevice*, int32_t kind, const KSDisplayMode& mode) override {
    applied.push_back({kind, mode});
  }
  DisplayRequest GetDisplayRequest() const override { return request; }
  void ClearDisplayRequest() override { request.pending = false; }
  struct Applied {
    int32_t kind;
    KSDisplayMode mode;
  };
  std::vector<Applied> applied;
  DisplayRequest request;
};

const KSDisplayMode kFullHd60{1920, 1080, 60, 60, 1, kPixelFormatR8G8B8A8, 0};

class DisplayOptionsTest : public testing::Test {
public:
  void SetUp() override {
    GetPcOptionData()->LoadDefaults();
    PyrnDisplayModeLists lists;
    lists.fullScreen.push_back(kFullHd60);
    lists.fullScreen.push_back(KSDisplayMode{1280, 720, 60, 60000, 1001, kPixelFormatR8G8B8A8, 0});
    lists.windowed.push_back(ListedMode(1280, 720));
    lists.windowed.push_back(ListedMode(1600, 900));
    lists.desktop.push_back(ListedMode(2560, 1440));
    SetDisplayModeLists(std::move(lists));
    window.request.currentKind = kDisplayWindowed;
    window.request.current = ListedMode(1280, 720);
  }
  void TearDown() override {
    SetDisplayModeLists(PyrnDisplayModeLists{});
    GetPcOptionData()->LoadDefaults();
  }
  void Options(int32_t kind, int32_t width, int32_t height) {
    GetPcOptionData()->SetPcOption(kPcOptionWindowMode, kind);
    GetPcOptionData()->SetPcOption(kPcOptionWindowWidth, width);
    GetPcOptionData()->SetPcOption(kPcOptionWindowHeight, height);
    window.request.currentKind = kind;
  }
  void FullScreen(int32_t width, int32_t height, int32_t refresh) {
    Options(kDisplayFullScreen, 0, 0);
    GetPcOptionData()->SetPcOption(kPcOptionFullScreenWidth, width);
    GetPcOptionData()->SetPcOption(kPcOptionFullScreenHeight, height);
    GetPcOptionData()->SetPcOption(kPcOptionRefreshRate, refresh);
  }

  OptionsWindow window;
};

KSDisplayMode Windowed(uint32_t width, uint32_t height) { return KSDisplayMode{width, height, 60, 60, 1, 6, 0}; }

TEST_F(DisplayOptionsTest, RecordPerKindAndFallbacks) {
  struct Case {
    const char* what;
    void (*set)(DisplayOptionsTest&);
    int32_t kind;
    KSDisplayMode mode;
  };
  const Case cases[] = {
      {"windowed, a known size", [](DisplayOptionsTest& t) { t.Options(1, 1600, 900); }, 1, Windowed(1600, 900)},
      {"windowed, an unknown size", [](DisplayOptionsTest& t) { t.Options(1, 1000, 700); }, 1, Windowed(1280, 720)},
      {"windowed, zero sizes", [](DisplayOptionsTest& t) { t.Options(1, 0, 0); }, 1, Windowed(1280, 720)},
      {"borderless: the desktop", [](DisplayOptionsTest& t) { t.Options(2, 0, 0); }, 2, Windowed(2560, 1440)},
      {"window mode 7", [](DisplayOptionsTest& t) { t.Options(7, 1600, 900); }, 1, Windowed(1280, 720)},
      {"full screen, listed", [](DisplayOptionsTest& t) { t.FullScreen(1920, 1080, 60); }, 0, kFullHd60},
      {"full screen, 59.94 rounds to 60",
       [](DisplayOptionsTest& t) { t.FullScreen(1280, 720, 60); },
       0,
       {1280, 720, 60, 60000, 1001, 6, 0}},
      {"full screen, refresh 0", [](DisplayOptionsTest& t) { t.FullScreen(1920, 1080, 0); }, 1, Windowed(1280, 720)},
      {"full screen, not listed", [](DisplayOptionsTest& t) { t.FullScreen(3840, 2160, 60); }, 1, Windowed(1280, 720)},
  };
  for (const Case& c : cases) {
    c.set(*this);
    const PyrnDisplayRequestResult result = ApplyDisplayOptions(&window);
    EXPECT_EQ(result.kind, c.kind) << c.what;
    EXPECT_EQ(result.mode, c.mode) << c.what;
    EXPECT_FALSE(result.recorded) << "no draw environment, no command";
  }
}

TEST_F(DisplayOptionsTest, WithoutAWindowTheFallbackIsFullHdAt60) {
  Options(1, 1000, 700);
  const PyrnDisplayRequestResult result = ApplyDisplayOptions(nullptr);
  EXPECT_EQ(result.kind, 1);
  EXPECT_EQ(result.mode, Windowed(1920, 1080));
  EXPECT_EQ(result.mode.surfaceKind, 6);
  EXPECT_EQ(result.mode.reserved, 0u);
}

TEST_F(DisplayOptionsTest, ThePendingRequestAndTheWindowsKindGoIntoTheOptions) {
  Options(1, 1280, 720);
  window.request.pending = true;
  window.request.pendingKind = kDisplayWindowed;
  window.request.pendingWidth = 1600;
  window.request.pendingHeight = 900;
  PyrnDisplayRequestResult result = ApplyDisplayOptions(&window);
  EXPECT_FALSE(window.request.pending) << "the request is taken once";
  EXPECT_EQ(GetPcOptionData()->GetPcOption(kPcOptionWindowWidth), 1600);
  EXPECT_EQ(result.mode, Windowed(1600, 900));
  // Without a request, the window's own kind overrides the option.
  Options(1, 1280, 720);
  window.request.currentKind = kDisplayBorderless;
  result = ApplyDisplayOptions(&window);
  EXPECT_EQ(result.kind, kDisplayBorderless);
  EXPECT_EQ(GetPcOptionData()->GetPcOption(kPcOptionWindowMode), kDisplayBorderless);
}

class DisplayOptionsEntityTest : public render_test::RenderFixture {};

TEST_F(DisplayOptionsEntityTest, TheRequestReachesTheWindowThroughSlotFive) {
  GetPcOptionData()->LoadDefaults();
  OptionsWindow window;
  window.request.current = ListedMode(800, 600);
  window.request.currentKind = GetPcOptionData()->GetPcOption(kPcOptionWindowMode);
  const uint32_t entity = factory->CreatePyrnWin32UtilEntity(&window);
  environment->RegisterEntity(kDrawEnvSlotWin32Util, entity);
  const PyrnDisplayRequestResult result = ApplyDisplayOptions(&window);
  EXPECT_TRUE(result.recorded);
  Replay();
  ASSERT_EQ(window.applied.size(), 1u);
  EXPECT_EQ(window.applied[0].kind, result.kind);
  EXPECT_EQ(window.applied[0].mode, result.mode);
  environment->UnregisterEntity(kDrawEnvSlotWin32Util);
  KSHG::RecordRelease(Recording(), entity);
  GetPcOptionData()->LoadDefaults();
}

} // namespace
} // namespace PyrnDisplayOptionsTest_test
