// Tests of the display-mode lists: rounding, format codes, the windowed list
// and the enumeration of the GPU stand-in's output.
#include "game/main/PyrnDisplayModes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gpu/GpuConfig.h"

namespace {

using namespace NS_PYRN;
namespace gpu = platform::gpu;

PyrnDisplayMode Mode(uint32_t w, uint32_t h, uint32_t refresh = 60) {
  return PyrnDisplayMode{w, h, refresh, refresh, 1, kPixelFormatR8G8B8A8, 0};
}

TEST(PyrnDisplayModes, RefreshRationalsRoundToTheNearestHertzAndAZeroDenominatorGivesZero) {
  struct Case {
    uint32_t numerator, denominator, hertz;
  } cases[] = {{60, 1, 60},
               {60000, 1001, 60},
               {59940, 1000, 60},
               {119880, 1000, 120},
               {1, 2, 1},
               {149, 2, 75},
               {60, 0, 0},
               {0, 0, 0},
               {0, 1, 0},
               {UINT32_MAX, 1, UINT32_MAX},
               {UINT32_MAX, UINT32_MAX, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(RoundRefreshRate(c.numerator, c.denominator), c.hertz) << c.numerator << "/" << c.denominator;
}

TEST(PyrnDisplayModes, PixelFormatCodesOfTheThreeFormatsAndEveryOther) {
  EXPECT_EQ(PixelFormatCode(gpu::Format::R8G8B8A8Unorm), 6);
  EXPECT_EQ(PixelFormatCode(gpu::Format::R10G10B10A2Unorm), 8);
  EXPECT_EQ(PixelFormatCode(gpu::Format::R16G16B16A16Unorm), 16);
  EXPECT_EQ(PixelFormatCode(gpu::Format::B8G8R8A8Unorm), 0x7FFFFFFF);
  EXPECT_EQ(PixelFormatCode(gpu::Format::Unknown), 0x7FFFFFFF);
}

TEST(PyrnDisplayModes, WindowedListHoldsEachFittingSizeOnceAscending) {
  PyrnDisplayModeList full;
  for (uint32_t rate : {60u, 59u})
    for (int format = 0; format < 3; ++format)
      full.push_back(Mode(1280, 720, rate));
  full.push_back(Mode(640, 480));
  full.push_back(Mode(1920, 1080));
  full.push_back(Mode(2560, 1440));
  full.push_back(Mode(1920, 1200)); // taller than the desktop
  RemoveSmallModes(full);
  ASSERT_EQ(full.size(), 9u);
  for (const PyrnDisplayMode& m : full)
    EXPECT_FALSE(m.width == 640) << "640 x 480 is never listed";

  const PyrnDisplayModeList windowed = BuildWindowedList(full, 1920, 1080);
  ASSERT_EQ(windowed.size(), 2u);
  EXPECT_EQ(windowed[0], (PyrnDisplayMode{1280, 720, 0, 0, 0, kPixelFormatListed, kListedModeLastWord}));
  EXPECT_EQ(windowed[1], (PyrnDisplayMode{1920, 1080, 0, 0, 0, 7, 0x90010}));
  EXPECT_EQ(InitialDisplayMode(windowed), windowed[1]);
}

TEST(PyrnDisplayModes, WindowedListSortsByWidthThenHeight) {
  PyrnDisplayModeList full{Mode(1600, 900), Mode(1280, 1024), Mode(800, 600), Mode(1280, 720), Mode(1600, 900)};
  const PyrnDisplayModeList windowed = BuildWindowedList(full, 1920, 1080);
  ASSERT_EQ(windowed.size(), 4u);
  const uint32_t expected[][2] = {{800, 600}, {1280, 720}, {1280, 1024}, {1600, 900}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(windowed[i].width, expected[i][0]) << i;
    EXPECT_EQ(windowed[i].height, expected[i][1]) << i;
  }
}

TEST(PyrnDisplayModes, NoFittingModeGivesAnEmptyListAndThe1280x720Fallback) {
  PyrnDisplayModeList none;
  EXPECT_TRUE(BuildWindowedList(none, 1920, 1080).empty());
  PyrnDisplayModeList tooLarge{Mode(2560, 1440), Mode(3840, 2160)};
  const PyrnDisplayModeList windowed = BuildWindowedList(tooLarge, 1920, 1080);
  EXPECT_TRUE(windowed.empty());
  EXPECT_EQ(InitialDisplayMode(windowed), (PyrnDisplayMode{1280, 720, 0, 0, 0, 7, 0x90010}));
}

class Enumeration : public testing::Test {
protected:
  void TearDown() override { gpu::SetGpuConfig(gpu::GpuConfig()); }
};

TEST_F(Enumeration, ListsTheThreeFormatsInOrderWithRoundedRefreshes) {
  gpu::GpuConfig config;
  config.displaySizeCount = 3;
  config.displaySizes[0] = gpu::DisplaySize{1280, 720, 60000, 1001};
  config.displaySizes[1] = gpu::DisplaySize{1920, 1080, 60, 0};
  config.displaySizes[2] = gpu::DisplaySize{2560, 1440, 0, 0, gpu::Format::R16G16B16A16Unorm};
  gpu::SetGpuConfig(config);
  PyrnDisplayModeList list;
  EnumerateDisplayModes(0, list);
  // R8G8B8A8 lists the two displayable modes, R16G16B16A16 only the one
  // named for it, R10G10B10A2 the two again.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], (PyrnDisplayMode{1280, 720, 60, 60000, 1001, 6, 0}));
  EXPECT_EQ(list[1], (PyrnDisplayMode{1920, 1080, 0, 60, 0, 6, 0}));
  EXPECT_EQ(list[2], (PyrnDisplayMode{2560, 1440, 60, 60, 1, 16, 0}));
  EXPECT_EQ(list[3].surfaceKind, 8);
  EXPECT_EQ(list[4].surfaceKind, 8);
}

TEST_F(Enumeration, AMissingAdapterOrAFailedListAddsNothingForThatFormat) {
  gpu::GpuConfig config;
  config.deviceAvailable = false;
  gpu::SetGpuConfig(config);
  PyrnDisplayModeList list;
  EnumerateDisplayModes(0, list);
  EXPECT_TRUE(list.empty());
  gpu::SetGpuConfig(gpu::GpuConfig());
  EnumerateDisplayModes(1, list);
  EXPECT_TRUE(list.empty()) << "no second adapter";
  gpu::InjectFailure(gpu::CallKind::ListDisplayModes, 0, 1);
  EnumerateDisplayModes(0, list);
  EXPECT_EQ(list.size(), 7u) << "the first format's list failed; the third lists the seven default modes";
  EXPECT_EQ(list[0].surfaceKind, 8);
}

TEST(PyrnDisplayModes, ListsAreExchangedAsWholeCopies) {
  PyrnDisplayModeLists lists;
  lists.desktop.push_back(ListedMode(1920, 1080));
  lists.windowed.push_back(ListedMode(1280, 720));
  SetDisplayModeLists(lists);
  PyrnDisplayModeLists copy = GetDisplayModeLists();
  copy.windowed.clear();
  EXPECT_EQ(GetDisplayModeLists().windowed.size(), 1u) << "a reader's copy never changes the shared lists";
  EXPECT_EQ(GetDisplayModeLists().desktop[0].width, 1920u);
  SetDisplayModeLists(PyrnDisplayModeLists());
  EXPECT_TRUE(GetDisplayModeLists().desktop.empty());
}

} // namespace
