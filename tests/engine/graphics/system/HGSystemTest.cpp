// The system core: the replay's handle checks and counts, creation through
// seeds and its failure, the buffer swap and its statistics, entity names,
// and the allocation-free paths.
#include "engine/graphics/system/HGSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/debug/HGDebugSystemEntity.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"

namespace {

using namespace KSHG;
using graphics_test::CountedDeviceObject;
using graphics_test::CreateProbe;
using graphics_test::ProbeLog;
using graphics_test::SystemFixture;

TEST(HGSystemTest, AnEmptyFrameHoldsOnlyTheTerminator) {
  SystemFixture f;
  const HGReplayCounts counts = f.system.SubmitFrame();
  EXPECT_EQ(counts.created + counts.executed + counts.skipped, 0u);
  const HGBufferStatistics& s = f.system.GetBufferStatistics();
  EXPECT_EQ(s.headerBytes[0], 8u);
  EXPECT_EQ(s.payloadBytes[0], 0u);
  EXPECT_EQ(s.current, 1u);
}

TEST(HGSystemTest, SwapExchangesTheBlocksAndKeepsStatisticsOfTwoFrames) {
  SystemFixture f;
  void* first = f.Recording().GetBase();
  void* second = f.system.GetExecutingCommandBuffer().GetBase();
  const uint32_t handle = HGRecordCreate<HGEntitySeed>(&f.system, {});
  f.system.SwapCommandBuffers();
  EXPECT_EQ(f.Recording().GetBase(), second);
  EXPECT_EQ(f.system.GetExecutingCommandBuffer().GetBase(), first);
  EXPECT_EQ(f.Recording().GetUsedPayloadBytes(), 0u);
  EXPECT_EQ(f.system.ReplayCommands().created, 1u);
  EXPECT_EQ(f.system.ReplayCommands().created, 0u); // a frame replays once

  RecordRelease(f.Recording(), handle);
  f.system.SubmitFrame();
  const HGBufferStatistics& s = f.system.GetBufferStatistics();
  EXPECT_EQ(s.payloadBytes[0], 8u + sizeof(HGEntitySeed)); // alignment word, seed
  EXPECT_EQ(s.headerBytes[0], 16u);                        // header, handle, terminator
  EXPECT_EQ(s.payloadBytes[1], 0u);
  EXPECT_EQ(s.headerBytes[1], 16u);
  EXPECT_EQ(s.current, 0u);
  EXPECT_EQ(f.Recording().GetBase(), first);
}

TEST(HGSystemTest, CommandsToHandlesThatNameNoEntityAreSkippedAndCounted) {
  SystemFixture f;
  ProbeLog log;
  const uint32_t live = CreateProbe(f.system, &log);
  const uint32_t failed = CreateProbe(f.system, &log, nullptr, true);
  const uint32_t released = CreateProbe(f.system, &log);
  RecordRelease(f.Recording(), released);
  f.system.SubmitFrame();
  const uint32_t reused = CreateProbe(f.system, &log); // the released slot, next generation
  ASSERT_EQ(HGHandleIndex(reused), HGHandleIndex(released));
  const uint32_t reserved = f.Table().AllocateHandle(); // no create command recorded

  uint32_t target = 0;
  const uint32_t bad[] = {0, released, live & ~kHGHandleValidBit, 0x80000000u | 63, 0x80FFFFFFu, failed, reserved};
  for (uint32_t handle : bad) {
    RecordSet(f.Recording(), handle, &target, 1u);
    RecordAddRef(f.Recording(), handle);
  }
  RecordRelease(f.Recording(), released); // a second release by the same owner
  const HGReplayCounts counts = f.system.SubmitFrame();
  EXPECT_EQ(counts.skipped, 2 * std::size(bad) + 1);
  EXPECT_EQ(counts.executed, 0u);
  EXPECT_EQ(target, 0u);
  EXPECT_EQ(f.system.GetSkippedCommandCount(), 2 * std::size(bad) + 1);
  EXPECT_EQ(f.system.GetLastSkippedCommand().kind, uint32_t{kHGCommandRelease}) << "the double release is named";
  EXPECT_EQ(f.system.GetLastSkippedCommand().handle, released);
  EXPECT_EQ(f.system.GetEntity(reused)->GetReferenceCount(), 1);
  EXPECT_EQ(f.system.GetEntity(live)->GetReferenceCount(), 1);

  f.Table().ReleaseHandle(reserved);
  RecordRelease(f.Recording(), live);
  RecordRelease(f.Recording(), reused);
  f.system.SubmitFrame();
  EXPECT_EQ(log.destroyed, 3);
}

TEST(HGSystemTest, AFailedCreationDropsTheSeedsReferencesAndItsReleaseFreesTheSlot) {
  SystemFixture f;
  CountedDeviceObject device;
  const uint32_t handle = CreateProbe(f.system, nullptr, &device, true);
  EXPECT_EQ(device.references, 2); // taken before recording
  HGRecordCommand<kHGCommandNop14>(f.Recording(), handle);
  RecordRelease(f.Recording(), handle);
  const HGReplayCounts counts = f.system.SubmitFrame();
  EXPECT_EQ(device.references, 1);
  EXPECT_EQ(counts.created, 1u);
  EXPECT_EQ(counts.skipped, 1u);
  EXPECT_EQ(f.Table().GetAllocatedCount(), 0u);
  EXPECT_EQ(f.Table().GetSlotWord(HGHandleIndex(handle)), HGSlotMarker(1, kHGSlotFree));
}

TEST(HGSystemTest, ACreatedEntityTakesTheSeedsReferenceOver) {
  SystemFixture f;
  CountedDeviceObject device;
  ProbeLog log;
  const uint32_t handle = CreateProbe(f.system, &log, &device);
  f.system.SubmitFrame();
  EXPECT_EQ(device.references, 2);
  RecordRelease(f.Recording(), handle);
  f.system.SubmitFrame();
  EXPECT_EQ(device.references, 1);
}

// A seed class that keeps its base's CreateEntity.
class InheritingSeed : public HGDebugSystemEntitySeed {
public:
  explicit InheritingSeed(uint32_t v) : value(v) {}
  uint32_t value;
};

TEST(HGSystemTest, SeedsWithoutTheirOwnCreationMakeTheirBasesEntity) {
  SystemFixture f;
  const uint32_t plain = HGRecordCreate<HGEntitySeed>(&f.system, {});
  const uint32_t debug = HGRecordCreate<InheritingSeed>(&f.system, {}, 7u);
  f.system.SubmitFrame();
  ASSERT_NE(f.system.GetEntity(plain), nullptr);
  EXPECT_STREQ(f.system.GetEntityName(plain), "HGEntity");
  EXPECT_STREQ(f.system.GetEntityName(debug), "HGDebugSystemEntity");
  EXPECT_EQ(std::u16string(f.system.GetEntityWideName(debug)), u"HGDebugSystemEntity");
  EXPECT_STREQ(f.system.GetEntityName(0), "INVALID");
  EXPECT_EQ(std::u16string(f.system.GetEntityWideName(0)), u"INVALID");
  EXPECT_TRUE(f.system.ReleaseReference(plain));
  EXPECT_STREQ(f.system.GetEntityName(plain), "INVALID"); // stale
  EXPECT_FALSE(f.system.ReleaseReference(plain));
  EXPECT_FALSE(f.system.AddReference(0));
  EXPECT_TRUE(f.system.ReleaseEntity(debug));
}

TEST(HGSystemTest, ReplayedMemoryIsOverwrittenInSanitizerBuilds) {
#ifndef KS_SANITIZE
  GTEST_SKIP() << "the pattern is written in sanitizer builds only";
#else
  SystemFixture f;
  const uint32_t handle = HGRecordCreate<HGEntitySeed>(&f.system, {});
  RecordRelease(f.Recording(), handle);
  f.system.SwapCommandBuffers();
  const uint8_t* replayed = static_cast<const uint8_t*>(f.system.GetExecutingCommandBuffer().GetBase());
  f.system.ReplayCommands();
  EXPECT_EQ(replayed[0], 0xA5);
  EXPECT_EQ(replayed[f.system.GetCommandBufferSize() - 9], 0xA5);
#endif
}

TEST(HGSystemTest, RecordingACreateAndReplayingBasicCommandsAllocateNothing) {
  SystemFixture f;
  // Warm up: the first use of the runtime classes and thread ids may allocate.
  const uint32_t warm = HGRecordCreate<HGEntitySeed>(&f.system, {});
  RecordRelease(f.Recording(), warm);
  f.system.SubmitFrame();

  const uint64_t newBefore = graphics_test::ThreadHeapAllocations();
  const size_t blocksBefore = f.heap.LiveBlocks();
  const uint32_t handle = HGRecordCreate<HGEntitySeed>(&f.system, {});
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), newBefore);
  EXPECT_EQ(f.heap.LiveBlocks(), blocksBefore);
  f.system.SubmitFrame(); // the entity itself is the one heap block
  EXPECT_EQ(f.heap.LiveBlocks(), blocksBefore + 1);

  uint32_t target = 0;
  for (int i = 0; i < 100; ++i) {
    RecordSet(f.Recording(), handle, &target, static_cast<uint32_t>(i));
    RecordAddRef(f.Recording(), handle);
    RecordRelease(f.Recording(), handle);
  }
  const uint64_t replayBefore = graphics_test::ThreadHeapAllocations();
  EXPECT_EQ(f.system.SubmitFrame().executed, 300u);
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), replayBefore);
  EXPECT_EQ(f.heap.LiveBlocks(), blocksBefore + 1);
  EXPECT_EQ(target, 99u);
  f.system.ReleaseReference(handle);
}

TEST(HGSystemTest, HandleZeroInACreateIsSkipped) {
  SystemFixture f;
  CountedDeviceObject device;
  struct DeviceSeed : HGEntitySeed {
    explicit DeviceSeed(HGDeviceObject* d) : device(d) {}
    void ReleaseDeviceReferences() const override { device->ReleaseDeviceReference(); }
    HGDeviceObject* device;
  };
  device.AddDeviceReference();
  new (f.Recording().AllocateSeed<DeviceSeed>(0)) DeviceSeed(&device);
  const HGReplayCounts counts = f.system.SubmitFrame();
  EXPECT_EQ(counts.created, 0u);
  EXPECT_EQ(counts.skipped, 1u);
  EXPECT_EQ(device.references, 1);
}

} // namespace
