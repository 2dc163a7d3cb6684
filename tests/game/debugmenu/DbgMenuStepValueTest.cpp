#include "game/debugmenu/DbgMenuStepValue.h"

#include "game/debugmenu/DbgMenuCtrl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using NS_PYRN::DbgMenuStepValue;

constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDown = 0x8;
constexpr uint32_t kWrapUp = 0x40;
constexpr uint32_t kWrapDown = 0x80;
constexpr uint32_t kReset = 0x100;
constexpr uint32_t kX10 = 0x200;
constexpr uint32_t kX100 = 0x400;
constexpr uint32_t kFast = 0x800;

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

struct IntCase {
  const char* what;
  uint32_t input;
  int32_t start;
  int32_t expected;
  int32_t minimum = -1;
  int32_t maximum = 1000;
  int32_t step = 1;
  bool wrap = true;
  int32_t reset = 500;
};

const IntCase kIntCases[] = {
    {"reset", kReset, 7, 500},
    {"reset wins over both directions", kReset | kUp | kDown, 7, 500},
    {"reset wins over fast steps", kReset | kUp | kFast | kX100, 7, 500},
    {"no direction", 0, 7, 7},
    {"both directions", kUp | kDown, 7, 7},
    {"both directions and wrap", kUp | kDown | kWrapUp | kWrapDown, 1000, 1000},
    {"up", kUp, 7, 8},
    {"down", kDown, 7, 6},
    {"step of 5 up", kUp, 7, 12, -1, 1000, 5},
    {"x10 under fast", kUp | kFast | kX10, 7, 17},
    {"x100 under fast", kDown | kFast | kX100, 700, 600},
    {"x1000 under fast", kUp | kFast | kX100 | kX10, 0, 1000, -1, 5000},
    {"x10 without fast", kUp | kX10, 7, 8},
    {"x100 without fast", kDown | kX100, 7, 6},
    {"fast alone", kUp | kFast, 7, 8},
    {"lands on the maximum", kUp | kFast | kX10, 995, 1000},
    {"lands on the minimum", kDown | kFast | kX10, 5, -1},
    {"at the maximum without wrap bit", kUp, 1000, 1000},
    {"at the maximum with wrap bit", kUp | kWrapUp, 1000, -1},
    {"below the maximum with wrap bit", kUp | kWrapUp, 999, 1000},
    {"at the maximum, wrap not allowed", kUp | kWrapUp, 1000, 1000, -1, 1000, 1, false},
    {"at the maximum, wrong wrap bit", kUp | kWrapDown, 1000, 1000},
    {"at the minimum with wrap bit", kDown | kWrapDown, -1, 1000},
    {"at the minimum, wrong wrap bit", kDown | kWrapUp, -1, -1},
    {"at the minimum, wrap not allowed", kDown | kWrapDown, -1, -1, -1, 1000, 1, false},
    {"fast past the maximum, wrap bit", kUp | kFast | kX100 | kWrapUp, 950, 1000},
    {"overflow clamps", kUp | kFast | kX100 | kX10, kIntMax - 5, kIntMax, kIntMin, kIntMax},
    {"overflow at the end wraps", kUp | kWrapUp, kIntMax, kIntMin, kIntMin, kIntMax},
    {"underflow clamps", kDown | kFast | kX100, kIntMin + 5, kIntMin, kIntMin, kIntMax},
    {"underflow at the end wraps", kDown | kWrapDown, kIntMin, kIntMax, kIntMin, kIntMax},
    {"step times 1000 beyond the type", kUp | kFast | kX100 | kX10, 0, kIntMax, kIntMin, kIntMax, kIntMax / 2},
    {"above the range, up", kUp, 2000, 1000},
    {"above the range, down", kDown, 2000, 1999},
    {"negative step up counts as past the end", kUp, 7, 1000, -1, 1000, -1},
    {"negative step down counts as past the end", kDown, 7, -1, -1, 1000, -1},
};

TEST(DbgMenuStepValue, IntTable) {
  for (const IntCase& c : kIntCases) {
    int32_t value = c.start;
    DbgMenuStepValue<int32_t>(c.input, &value, c.minimum, c.maximum, c.step, c.reset, c.wrap);
    EXPECT_EQ(value, c.expected) << c.what;
  }
}

TEST(DbgMenuStepValue, TheControlStepsByItsInputWord) {
  NS_PYRN::DbgMenuCtrl ctrl;
  int32_t value = 4;
  ctrl.SetInput(kUp | kWrapUp);
  ctrl.DbgMenuStepValue<int32_t>(&value, 0, 4, 1, 0, true);
  EXPECT_EQ(value, 0);
  ctrl.ResetInput();
  EXPECT_EQ(ctrl.GetInput(), 0u);
  ctrl.DbgMenuStepValue<int32_t>(&value, 0, 4, 1, 3, true);
  EXPECT_EQ(value, 0);
}

TEST(DbgMenuStepValue, OtherWidthsCompareInTheirOwnSignedness) {
  uint32_t u = 0;
  DbgMenuStepValue<uint32_t>(kDown, &u, 0u, 100u, 1u, 0u, true);
  EXPECT_EQ(u, 0u) << "no underflow";
  DbgMenuStepValue<uint32_t>(kDown | kWrapDown, &u, 0u, 100u, 1u, 0u, true);
  EXPECT_EQ(u, 100u);

  uint8_t small = 10;
  DbgMenuStepValue<uint8_t>(kUp | kFast | kX100 | kX10, &small, 0, 255, 1, 0, false);
  EXPECT_EQ(small, 255);

  int64_t big = std::numeric_limits<int64_t>::max() - 1;
  DbgMenuStepValue<int64_t>(kUp | kFast | kX100, &big, 0, std::numeric_limits<int64_t>::max(), 1000, 0, false);
  EXPECT_EQ(big, std::numeric_limits<int64_t>::max());

  uint64_t huge = std::numeric_limits<uint64_t>::max() - 1;
  DbgMenuStepValue<uint64_t>(kUp | kFast | kX10, &huge, 0, std::numeric_limits<uint64_t>::max(), 7, 0, false);
  EXPECT_EQ(huge, std::numeric_limits<uint64_t>::max());
}

TEST(DbgMenuStepValue, FloatsStepInFloat) {
  float angle = 179.0f;
  DbgMenuStepValue<float>(kUp | kWrapUp, &angle, -180.0f, 180.0f, 2.0f, 0.0f, true);
  EXPECT_EQ(angle, 180.0f);
  DbgMenuStepValue<float>(kUp | kWrapUp, &angle, -180.0f, 180.0f, 2.0f, 0.0f, true);
  EXPECT_EQ(angle, -180.0f);
  float fine = 0.0f;
  DbgMenuStepValue<float>(kUp, &fine, -1.0f, 1.0f, 0.1f, 0.0f, false);
  EXPECT_EQ(fine, 0.1f);
}

} // namespace
