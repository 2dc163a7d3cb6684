// Tests of the virtual input data and the bit set under it.
#include "engine/input/VirtualInputData.h"

#include <gtest/gtest.h>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace virtual_input_data_test {

namespace {

TEST(DynamicBitsetTest, LengthIsWholeWordsAndTheDefaultConstructorStops) {
  TestAllocator allocator;
  for (auto [bits, bytes] : {std::pair<uint64_t, uint64_t>{1, 4}, {32, 4}, {33, 8}, {256, 32}, {0, 0}}) {
    KSUID::DynamicBitset set(bits, &allocator);
    EXPECT_EQ(set.GetByteLength(), bytes) << bits;
  }
  EXPECT_EQ(allocator.liveBlocks, 0u);
  EXPECT_EQ(PanicMessageOf([] { KSUID::DynamicBitset never; }),
            "DynamicBitsetのデフォルトコンストラクタが呼ばれています。UserInputのロジックに問題があります。");
}

TEST(DynamicBitsetTest, CopiesOwnTheirWordsOnTheSameAllocator) {
  TestAllocator allocator;
  KSUID::DynamicBitset a(256, &allocator);
  a.Clear();
  a.Set(200, true);
  KSUID::DynamicBitset b(a);
  a.Set(200, false);
  EXPECT_TRUE(b.Test(200));
  EXPECT_EQ(b.GetAllocator(), &allocator);
  EXPECT_EQ(allocator.liveBlocks, 2u);
}

TEST(VirtualInputDataTest, KeysMapToWordsAndClearAndCopyReproduceThem) {
  KSUID::VirtualInputData data(KSGetRuntimeHeapAllocator());
  data.Clear();
  data.GetDigital().Set(37, true);
  EXPECT_EQ(data.GetDigital().GetWords()[1], 1u << 5);
  data.GetDigital().Set(255, true);
  EXPECT_EQ(data.GetDigital().GetWords()[7], 1u << 31);
  data.GetAnalog()[3] = -0.5f;
  data.GetDigital().Set(200, true);
  KSUID::VirtualInputData copy(KSGetRuntimeHeapAllocator());
  copy.Clear();
  copy.CopyFrom(data);
  EXPECT_TRUE(copy.GetDigital().Test(200));
  EXPECT_TRUE(copy.GetDigital().Test(37));
  EXPECT_EQ(copy.GetAnalog()[3], -0.5f);
  EXPECT_EQ(copy.GetAnalog().size(), 128u);
  copy.Clear();
  for (float v : copy.GetAnalog())
    EXPECT_EQ(v, 0.0f);
  for (int w = 0; w < 8; ++w)
    EXPECT_EQ(copy.GetDigital().GetWords()[w], 0u);
  copy.CopyDigitalFrom(data.GetDigital());
  EXPECT_TRUE(copy.GetDigital().Test(255));
  EXPECT_EQ(copy.GetAnalog()[3], 0.0f);
}

TEST(VirtualInputDataTest, AHeapThatCannotHoldContainersStops) {
  TestAllocator noContainers(7001, 0x03);
  EXPECT_EQ(PanicMessageOf([&] { KSUID::VirtualInputData data(&noContainers); }),
            "Tried to create container with incompatible heap.");
}

} // namespace

} // namespace virtual_input_data_test
