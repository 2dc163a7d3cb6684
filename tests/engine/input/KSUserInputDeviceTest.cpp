// Tests of the input device base under both threading policies: the merge
// of analog halves, reconnection pacing, publishing, hooks, mapper slots and
// the order in which extensions run.
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/engine/input/InputFakes.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace input_device_test {

namespace {

template <class Policy> class DeviceTest : public testing::Test {
protected:
  TestAllocator allocator;
};
TYPED_TEST_SUITE(DeviceTest, Policies);

TYPED_TEST(DeviceTest, MergingKeepsTheLargestPositiveAndTheMostNegativeHalf) {
  FakeDevice<TypeParam> device(&this->allocator);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<float> values;
    float expect;
  } cases[] = {{{0.4f, 0.7f}, 0.7f},    {{0.7f, 0.4f}, 0.7f},        {{0.7f, -0.3f, -0.5f}, 0.7f + -0.5f},
               {{-0.5f, -0.3f}, -0.5f}, {{0.4f, nan}, 0.4f},         {{nan}, 0.0f},
               {{0.0f}, 0.0f},          {{-0.25f, 0.5f, nan}, 0.25f}};
  for (const auto& c : cases) {
    device.ClearWorkingData();
    for (float v : c.values)
      device.MergeVirtualAnalog(9, v);
    EXPECT_FLOAT_EQ(device.GetWorkingAnalog(9), c.expect);
    EXPECT_FLOAT_EQ(device.GetVirtualAnalogPositive(9) + device.GetVirtualAnalogNegative(9), c.expect);
  }
  device.ClearWorkingData();
  device.MergeVirtualAnalog(9, 0.7f);
  device.MergeVirtualAnalog(9, -0.3f);
  device.MergeVirtualAnalog(9, -0.5f);
  EXPECT_EQ(device.GetWorkingAnalog(9), -0.5f + 0.7f); // the float sum, as written
  device.SetVirtualAnalogNegative(9, -0.1f);
  EXPECT_EQ(device.GetWorkingAnalog(9), -0.1f + 0.7f);
  device.SetVirtualAnalogPositive(9, 0.2f);
  EXPECT_EQ(device.GetWorkingAnalog(9), 0.2f + -0.1f);
}

TYPED_TEST(DeviceTest, ADisconnectedDeviceTriesToConnectOnlyAfterTheIntervalHasPassed) {
  FakeDevice<TypeParam> device(&this->allocator);
  device.status = -1;
  const float dt = 1.0f / 60.0f;
  // The float sum of sixty frame times does not exceed 1.0; the 61st does.
  for (int i = 1; i <= 60; ++i) {
    EXPECT_FALSE(device.Update(dt));
    EXPECT_EQ(device.tryConnects, 0) << i;
  }
  EXPECT_FALSE(device.Update(dt));
  EXPECT_EQ(device.tryConnects, 1);
  EXPECT_EQ(device.GetElapsed(), 0.0f);
  EXPECT_EQ(device.clears, 61);
  EXPECT_EQ(device.reads, 0);
  device.connectOk = true;
  for (int i = 0; i < 61; ++i)
    device.Update(dt);
  EXPECT_EQ(device.tryConnects, 2);
  EXPECT_EQ(device.reads, 1);
}

TYPED_TEST(DeviceTest, AFailedReadPublishesZerosAndASuccessfulOneWhatWasRead) {
  FakeDevice<TypeParam> device(&this->allocator);
  device.digitalKey = 200;
  device.analogKey = 3;
  device.analogValue = -0.5f;
  ASSERT_TRUE(device.Update(1.0f / 60.0f));
  EXPECT_TRUE(device.IsVirtualDigitalDown(200));
  EXPECT_FALSE(device.IsVirtualDigitalDown(199));
  EXPECT_EQ(device.GetVirtualAnalog(3), -0.5f);
  device.readOk = false;
  EXPECT_FALSE(device.Update(1.0f / 60.0f));
  EXPECT_TRUE(AllZero(device.GetPublishedData()));
  EXPECT_GE(device.clears, 1);
  device.readOk = true;
  device.status = -1; // disconnected within the interval: no read at all
  device.SetElapsed(0.0f);
  EXPECT_FALSE(device.Update(1.0f / 60.0f));
  EXPECT_TRUE(AllZero(device.GetPublishedData()));
}

TYPED_TEST(DeviceTest, KeysOutsideTheRangesReadAsNothingAndSettersStop) {
  FakeDevice<TypeParam> device(&this->allocator);
  for (int32_t key : {-1, 256, 1000, 10000}) {
    EXPECT_FALSE(device.IsVirtualDigitalDown(key));
    EXPECT_FALSE(device.IsWorkingDigitalOn(key));
  }
  for (int32_t key : {-1, 128, 256, 10000}) {
    EXPECT_EQ(device.GetVirtualAnalog(key), 0.0f);
    EXPECT_EQ(device.GetWorkingAnalog(key), 0.0f);
  }
  EXPECT_NE(PanicMessageOf([&] { device.SetWorkingDigital(256, true); }), "");
  EXPECT_NE(PanicMessageOf([&] { device.MergeVirtualAnalog(128, 1.0f); }), "");
  EXPECT_NE(PanicMessageOf([&] { device.SetWorkingAnalog(-1, 1.0f); }), "");
  EXPECT_NE(PanicMessageOf([&] { device.GetMapperSlot(-1); }), "");
}

bool g_hookDigital = false;
bool g_hookHandles = false;
bool DigitalHook(int32_t key, bool* handled) {
  *handled = g_hookHandles && key == 10;
  return g_hookDigital;
}
float AnalogHook(int32_t key, bool* handled) {
  *handled = key == 4;
  return 0.25f;
}

TYPED_TEST(DeviceTest, HooksDecideOnlyWhatTheyHandleAndTheMaskHidesHookedKeys) {
  FakeDevice<TypeParam> device(&this->allocator);
  device.digitalKey = 10;
  device.analogKey = 4;
  device.analogValue = 0.9f;
  device.Update(0.0f);
  device.SetDigitalHook(&DigitalHook);
  device.SetAnalogHook(&AnalogHook);
  g_hookHandles = false;
  EXPECT_TRUE(device.IsVirtualDigitalDown(10)); // not handled: published bit
  g_hookHandles = true;
  g_hookDigital = false;
  EXPECT_FALSE(device.IsVirtualDigitalDown(10)); // handled: the hook wins over the bit
  g_hookDigital = true;
  EXPECT_TRUE(device.IsVirtualDigitalDown(10));
  device.SetMaskHookedDigital(true);
  EXPECT_FALSE(device.IsVirtualDigitalDown(10));
  EXPECT_EQ(device.GetVirtualAnalog(4), 0.25f);
  EXPECT_EQ(device.GetVirtualAnalog(5), 0.0f);
}

TYPED_TEST(DeviceTest, MapperSlotsAreMadeOnDemandAndPopOnlyTheirTop) {
  FakeDevice<TypeParam> device(KSGetRuntimeHeapAllocator());
  ASSERT_NE(device.GetMapperSlot(5), nullptr);
  EXPECT_EQ(device.GetMapperSlotCount(), 6);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(device.PeekMapperSlot(i), nullptr);
  KSUI::KSUserInputMapperSet<TypeParam> a(KSGetRuntimeHeapAllocator()), b(KSGetRuntimeHeapAllocator());
  EXPECT_FALSE(device.PopMapperSet(1, nullptr)); // empty slot
  device.PushMapperSet(1, &a, true);
  device.PushMapperSet(1, &a, false);
  EXPECT_FALSE(device.PopMapperSet(1, &b));
  EXPECT_EQ(device.GetMapperSlot(1)->GetDepth(), 2);
  EXPECT_TRUE(device.PopMapperSet(1, &a));
  EXPECT_TRUE(device.PopMapperSet(1, nullptr));
  EXPECT_FALSE(device.PopMapperSet(1, nullptr));
  device.SuspendMapperSlot(2, false);
  device.SuspendMapperSlot(2, false);
  device.ResumeMapperSlot(2);
  EXPECT_TRUE(device.GetMapperSlot(2)->IsSuspended());
  device.ResumeMapperSlot(2);
  device.ResumeMapperSlot(2);
  EXPECT_EQ(device.GetMapperSlot(2)->GetSuspendCount(), -1);
}

TYPED_TEST(DeviceTest, RecorderAndPlayerRunEveryFrameOtherExtensionsOnlyWithMapperAndTraits) {
  FakeDevice<TypeParam> device(KSGetRuntimeHeapAllocator());
  CountingExtension* plain = AddCounting(device, KSUID::UserInputTypeKeyOf<CountingExtension>::Get());
  CountingExtension* recorder = AddCounting(device, KSUID::UserInputTypeKeyOf<KSUI::KSUserInputRecorder>::Get());
  CountingExtension* player = AddCounting(device, KSUID::UserInputTypeKeyOf<KSUI::KSUserInputPlayer>::Get());
  device.Update(1.0f / 60.0f);
  EXPECT_EQ(plain->updates, 0);
  EXPECT_EQ(recorder->updates, 1);
  EXPECT_EQ(player->updates, 1);
  KSUID::KSUserInputMapperImpl<TypeParam> mapper(KSGetRuntimeHeapAllocator());
  KSUID::KSUserInputTraitsImpl<TypeParam> traits(KSGetRuntimeHeapAllocator());
  device.SetMapper(&mapper);
  device.Update(1.0f / 60.0f);
  EXPECT_EQ(plain->updates, 0); // traits still missing
  device.SetTraits(&traits);
  device.Update(1.0f / 60.0f);
  EXPECT_EQ(plain->updates, 1);
  EXPECT_EQ(recorder->updates, 4); // once in the chain, once more after it
  EXPECT_EQ(player->updates, 4);
  device.readOk = false;
  device.Update(1.0f / 60.0f);
  EXPECT_EQ(recorder->updates, 4); // nothing runs without a read
  device.RemoveAllExtensions();
  EXPECT_EQ(device.GetExtensionCount(), 0);
}

TYPED_TEST(DeviceTest, ASteadyUpdateAllocatesNothing) {
  FakeDevice<TypeParam> device(&this->allocator);
  device.digitalKey = 7;
  device.analogKey = 1;
  device.analogValue = 0.5f;
  KSUI::KSUserInputMapperSet<TypeParam> set(&this->allocator);
  device.PushMapperSet(0, &set, false);
  AddCounting(device, KSUID::UserInputTypeKeyOf<KSUI::KSUserInputRecorder>::Get());
  device.Update(1.0f / 60.0f);
  const size_t before = this->allocator.allocations;
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(device.Update(1.0f / 60.0f));
  device.readOk = false;
  for (int i = 0; i < 10; ++i)
    device.Update(1.0f / 60.0f);
  EXPECT_EQ(this->allocator.allocations, before);
}

TEST(DeviceThreadsTest, ReadersSeeWholeKeysWhileTheOwnerUpdates) {
  FakeDevice<KSKR::KSMultiThreadingPolicy> device(KSGetRuntimeHeapAllocator());
  device.digitalKey = 100;
  device.analogKey = 2;
  device.analogValue = 0.75f;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const float v = device.GetVirtualAnalog(2);
      if (v != 0.0f && v != 0.75f) bad.fetch_add(1);
      device.IsVirtualDigitalDown(100);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    device.readOk = i % 3 != 0;
    device.Update(1.0f / 60.0f);
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

} // namespace

} // namespace input_device_test
