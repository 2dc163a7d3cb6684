#include <gtest/gtest.h>

#include <cstring>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/engine/compression/support/ScriptedSource.h"
#include "tests/support/TestAllocator.h"

namespace simple_decompression_utility_test {

namespace {

using namespace dcxtest;
using KSCM::KSSimpleDecompressionUtility;

constexpr char kDeflate9[] = "algorithm=deflate;level=9";

// Remembers the size of every block it hands out.
class SizeRecordingAllocator : public TestAllocator {
public:
  std::vector<size_t> sizes;
  void* AllocateAligned(size_t size, size_t alignment) override {
    sizes.push_back(size);
    return TestAllocator::AllocateAligned(size, alignment);
  }
};

TEST(KSSimpleDecompressionUtilityTest, StepsWithoutAnOpenOrWithoutATarget) {
  KSSimpleDecompressionUtility utility;
  EXPECT_EQ(utility.DecodeStep(0), 1);
  const Bytes container = Compose(Text(1000), kDeflate9);
  KSIO::KSMemoryInputStream source(container.data(), container.size());
  ASSERT_TRUE(utility.OpenStream(&source, nullptr));
  EXPECT_EQ(utility.GetUncompressedSize(), 1000u);
  EXPECT_EQ(utility.DecodeStep(0), KSCM::KS_CM_RESULT_NO_TARGET);
  Bytes out(1000);
  ASSERT_TRUE(utility.SetTargetBuffer(out.data(), 1000));
  EXPECT_FALSE(utility.SetTargetBuffer(out.data(), 1000));
  EXPECT_EQ(utility.DecodeStep(0), 1);
  EXPECT_TRUE(out == Text(1000));
  EXPECT_FALSE(utility.IsOpen());
  utility.Reset();
  utility.Reset();
}

TEST(KSSimpleDecompressionUtilityTest, ABufferFinishesWhenFullWhateverItsSize) {
  const Bytes plain = Text(200000);
  const Bytes container = Compose(plain, kDeflate9);
  for (size_t size : {plain.size(), size_t{1000}}) {
    KSSimpleDecompressionUtility utility;
    Bytes out(size);
    ASSERT_TRUE(utility.OpenMemoryToBuffer(container.data(), static_cast<uint32_t>(container.size()), out.data(),
                                           static_cast<uint32_t>(size), nullptr));
    EXPECT_EQ(utility.DecodeStep(0), 1) << size;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << size;
    EXPECT_FALSE(utility.IsOpen());
  }
}

TEST(KSSimpleDecompressionUtilityTest, SingleStepsReadOnceEachUntilTheEnd) {
  const Bytes plain = Text(5000);
  const Bytes container = Compose(plain, kDeflate9);
  KSSimpleDecompressionUtility utility;
  // More room than data: the end is found by the decoder.
  Bytes out(8000);
  ASSERT_TRUE(utility.OpenMemoryToBuffer(container.data(), static_cast<uint32_t>(container.size()), out.data(),
                                         static_cast<uint32_t>(out.size()), nullptr));
  int steps = 0;
  int32_t result;
  while ((result = utility.DecodeStep(1)) == 0)
    ++steps;
  EXPECT_EQ(result, 1);
  EXPECT_GE(steps, 1);
  EXPECT_LE(steps, 3);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  EXPECT_EQ(utility.GetDecodedSize(), 5000u);
}

TEST(KSSimpleDecompressionUtilityTest, AStreamTargetGetsEverythingThroughTheDefaultWorkBuffer) {
  const Bytes plain = Text(300000);
  const Bytes container = Compose(plain, kDeflate9);
  SizeRecordingAllocator heap;
  KSSimpleDecompressionUtility utility;
  utility.SetAllocator(&heap);
  KSIO::KSMemoryOutputStream output(nullptr, 1024, true);
  ASSERT_TRUE(
      utility.OpenMemoryToStream(container.data(), static_cast<uint32_t>(container.size()), &output, 0, nullptr));
  EXPECT_NE(std::find(heap.sizes.begin(), heap.sizes.end(), 65536u), heap.sizes.end());
  EXPECT_EQ(utility.DecodeStep(0), 1);
  ASSERT_EQ(output.Tell(), plain.size());
  EXPECT_EQ(std::memcmp(output.GetData(), plain.data(), plain.size()), 0);
  utility.Finalize();
  EXPECT_EQ(heap.liveBlocks, 0u);
}

TEST(KSSimpleDecompressionUtilityTest, AFailingTargetOrAMisSizedContainerFailsTheDecode) {
  const Bytes plain = Text(100000);
  // A fixed output too small for the plain bytes.
  {
    const Bytes container = Compose(plain, kDeflate9);
    Bytes room(500);
    KSIO::KSMemoryOutputStream output(room.data(), room.size());
    KSSimpleDecompressionUtility utility;
    ASSERT_TRUE(
        utility.OpenMemoryToStream(container.data(), static_cast<uint32_t>(container.size()), &output, 4096, nullptr));
    EXPECT_EQ(utility.DecodeStep(0), KSCM::KS_CM_RESULT_FAILURE);
    EXPECT_FALSE(utility.IsOpen());
  }
  // A head that declares one byte more or less than the data holds.
  for (int delta : {-1, 1}) {
    Bytes container = Compose(plain, kDeflate9);
    KSCM::StoreBE32(container.data() + 28, static_cast<uint32_t>(plain.size() + delta));
    KSSimpleDecompressionUtility utility;
    Bytes out(plain.size() + 10);
    ASSERT_TRUE(utility.OpenMemoryToBuffer(container.data(), static_cast<uint32_t>(container.size()), out.data(),
                                           static_cast<uint32_t>(out.size()), nullptr));
    EXPECT_EQ(utility.DecodeStep(0), KSCM::KS_CM_RESULT_FAILURE) << delta;
  }
}

TEST(KSSimpleDecompressionUtilityTest, AFedSourceDecodesAsItsBytesArrive) {
  const Bytes plain = Text(120000);
  const Bytes container = Compose(plain, kDeflate9);
  // The head arrives first, then the data in pieces; in between the source
  // has nothing (0) and the step answers 0.
  ScriptedSource source(container);
  source.available = 100;
  KSSimpleDecompressionUtility utility;
  Bytes out(plain.size());
  ASSERT_TRUE(utility.OpenStreamToBuffer(&source, out.data(), static_cast<uint32_t>(out.size()), nullptr));
  int32_t result = 0;
  while (source.available < container.size()) {
    source.available += 3000;
    result = utility.DecodeStep(0);
    if (result != 0) break;
  }
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(out == plain);
}

TEST(KSSimpleDecompressionUtilityTest, RefusedOpensLeaveTheUtilityClosed) {
  KSSimpleDecompressionUtility utility;
  const Bytes container = Compose(Text(100), kDeflate9);
  Bytes out(100);
  EXPECT_FALSE(utility.OpenMemory(nullptr, 10, nullptr));
  EXPECT_FALSE(utility.OpenMemory(container.data(), 0, nullptr));
  EXPECT_EQ(utility.GetStream().GetStatus(), 0);
  EXPECT_FALSE(utility.OpenMemoryToBuffer(container.data(), 10, out.data(), 100, nullptr));
  EXPECT_EQ(utility.GetStream().GetStatus(), KSCM::KS_CM_STATUS_DECODE_ERROR);
  EXPECT_FALSE(utility.IsOpen());
  // The memory source was given back: the next open works.
  ASSERT_TRUE(
      utility.OpenMemoryToBuffer(container.data(), static_cast<uint32_t>(container.size()), out.data(), 100, nullptr));
  EXPECT_EQ(utility.DecodeStep(0), 1);
  EXPECT_TRUE(out == Text(100));
  TestAllocator heap;
  heap.budget = 0;
  utility.SetAllocator(&heap);
  KSIO::KSMemoryOutputStream output(nullptr, 64, true);
  EXPECT_FALSE(
      utility.OpenMemoryToStream(container.data(), static_cast<uint32_t>(container.size()), &output, 0, nullptr));
  EXPECT_FALSE(utility.IsOpen());
}

} // namespace

namespace {

// The parameter bundle decodes with exactly one step and takes anything but 1
// as a failure, also when the data ends on a work-buffer boundary.
TEST(KSSimpleDecompressionUtilityTest, OneStepFinishesDataThatEndsOnAWorkBufferBoundary) {
  for (size_t size : {size_t{0}, size_t{65536}, size_t{3 * 65536}}) {
    const Bytes plain = Text(size);
    const Bytes container = Compose(plain, kDeflate9);
    KSSimpleDecompressionUtility utility;
    utility.SetAllocator(nullptr);
    KSIO::KSMemoryOutputStream output(nullptr, 1024, true);
    ASSERT_TRUE(
        utility.OpenMemoryToStream(container.data(), static_cast<uint32_t>(container.size()), &output, 0, nullptr));
    EXPECT_EQ(utility.DecodeStep(0), 1) << size;
    EXPECT_EQ(output.Tell(), size);
    utility.Reset();
  }
}

} // namespace

} // namespace simple_decompression_utility_test
