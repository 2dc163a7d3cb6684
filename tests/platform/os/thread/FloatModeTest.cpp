#include <gtest/gtest.h>

#include <cfloat>

#include "platform/os/thread/FloatMode.h"
#include "platform/os/thread/Thread.h"

namespace {
uint32_t FlushOnThread(void*) {
  platform::os::EnableFlushDenormals();
  volatile float tiny = FLT_MIN;
  volatile float half = tiny / 2.0f;
  return platform::os::FlushDenormalsEnabled() && half == 0.0f ? 1 : 0;
}
} // namespace

TEST(PlatformFloatMode, FlushToZeroAppliesToTheCallingThreadOnly) {
  platform::os::Thread t;
  ASSERT_TRUE(t.Create(FlushOnThread, nullptr, 0, false));
  t.Join(platform::os::kInfinite);
  EXPECT_EQ(t.ExitCode(), 1u);
  volatile float tiny = FLT_MIN;
  volatile float half = tiny / 2.0f;
  EXPECT_GT(half, 0.0f);
}
