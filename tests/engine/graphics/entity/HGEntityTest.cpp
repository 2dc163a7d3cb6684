// The entity base: routing of kinds, the basic command set as replayed from
// a recorded frame, reference counting and its thread rule.
#include "engine/graphics/entity/HGEntity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "engine/graphics/entity/HGBasicCommands.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using namespace KSHG;
using graphics_test::ProbeLog;
using graphics_test::SystemFixture;

// Writes one probe command and positions a reader on its payload.
struct DirectReader {
  alignas(64) uint8_t bytes[256] = {};
  HGCommandBuffer reader;

  explicit DirectReader(uint32_t payloadBytes) {
    HGCommandBuffer buffer(bytes, sizeof bytes);
    buffer.BeginCommand(0x8000, 0x80000000);
    buffer.Reserve(payloadBytes, 4);
    buffer.EndCommand();
    reader.SetMemory(bytes, sizeof bytes);
    reader.NextCommand();
  }
};

TEST(HGEntityTest, KindsRouteByGroup) {
  SystemFixture f;
  HGEntity entity(&f.system, 0x80000000);
  DirectReader r(16);
  struct Case {
    uint32_t kind;
    bool handled;
  };
  const Case cases[] = {{0, false},      {1, false},      {14, true},      {18, true},
                        {19, false},     {0x1FFF, false}, {0x2000, false}, {0x4000, false},
                        {0x6000, false}, {0x7FFF, false}, {0x8000, false}, {0xFFFF, false}};
  for (const Case& c : cases) {
    const uint8_t* at = r.reader.GetPayloadPosition();
    EXPECT_EQ(entity.ExecuteCommand(c.kind, r.reader), c.handled) << std::hex << c.kind;
    EXPECT_EQ(r.reader.GetPayloadPosition(), at) << std::hex << c.kind;
  }
}

TEST(HGEntityTest, Skip2AlignsTo4ThenSkipsTwoBytes) {
  SystemFixture f;
  HGEntity entity(&f.system, 0x80000000);
  for (ptrdiff_t start : {0, 1, 3}) {
    DirectReader r(16);
    const uint8_t* base = r.reader.GetPayloadPosition();
    r.reader.SetPayloadPosition(base + start);
    EXPECT_TRUE(entity.ExecuteBasicCommand(kHGCommandSkip2, r.reader));
    EXPECT_EQ(r.reader.GetPayloadPosition() - base, start == 0 ? 2 : 6) << start;
  }
}

TEST(HGEntityTest, SetU8LeavesTheReaderUnalignedAndTheNextCommandIntact) {
  SystemFixture f;
  HGEntity entity(&f.system, 0x80000000);
  uint8_t target = 0;
  alignas(64) static uint8_t bytes[256];
  HGCommandBuffer buffer(bytes, sizeof bytes);
  RecordSet(buffer, 0x80000000, &target, uint8_t{0x42});
  RecordSet(buffer, 0x80000000, &target, uint8_t{0x43});
  buffer.Terminate();
  HGCommandBuffer reader(bytes, sizeof bytes);
  ASSERT_TRUE(reader.NextCommand());
  EXPECT_TRUE(entity.ExecuteCommand(reader.GetKind(), reader));
  EXPECT_EQ(reader.GetPayloadPosition() - bytes, 9);
  EXPECT_EQ(target, 0x42);
  ASSERT_TRUE(reader.NextCommand());
  EXPECT_EQ(reader.GetPayloadPosition() - bytes, 12);
  EXPECT_TRUE(entity.ExecuteCommand(reader.GetKind(), reader));
  EXPECT_EQ(target, 0x43);
}

TEST(HGEntityTest, EmptySetBlockEndsAlignedAfterItsSize) {
  SystemFixture f;
  HGEntity entity(&f.system, 0x80000000);
  uint8_t target[4] = {9, 9, 9, 9};
  alignas(64) static uint8_t bytes[256];
  HGCommandBuffer buffer(bytes + 4, sizeof bytes - 4);
  RecordSetBlock(buffer, 0x80000000, target, "xyz", 0);
  buffer.Terminate();
  HGCommandBuffer reader(bytes + 4, sizeof bytes - 4);
  ASSERT_TRUE(reader.NextCommand());
  EXPECT_TRUE(entity.ExecuteCommand(reader.GetKind(), reader));
  EXPECT_EQ(reader.GetPayloadPosition() - bytes, 24); // 4 padding, 8 address, 8 size
  EXPECT_THAT(target, testing::ElementsAre(9, 9, 9, 9));
}

// Each basic kind recorded through its recorder reaches its destination in
// one replay.
TEST(HGEntityTest, BasicCommandsTakeEffectAtReplay) {
  SystemFixture f;
  const uint32_t handle = HGRecordCreate<HGEntitySeed>(&f.system, {});
  alignas(16) static uint8_t source[32];
  for (int i = 0; i < 32; ++i)
    source[i] = static_cast<uint8_t>(0xA0 + i);
  struct Targets {
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    std::array<uint32_t, 2> x2{};
    std::array<uint32_t, 4> x4{};
    uint8_t block[11] = {};
    uint8_t set8 = 0;
    uint16_t set16 = 0;
    uint32_t set32 = 0;
    uint32_t setx2[2] = {};
    uint32_t setx4[4] = {};
    char inlined[7] = {};
  } t;
  HGCommandBuffer& b = f.Recording();
  RecordCopy(b, handle, &t.u8, source);
  RecordCopy(b, handle, &t.u16, reinterpret_cast<const uint16_t*>(source));
  RecordCopy(b, handle, &t.u32, reinterpret_cast<const uint32_t*>(source));
  RecordCopy(b, handle, &t.x2, reinterpret_cast<const std::array<uint32_t, 2>*>(source + 8));
  RecordCopy(b, handle, &t.x4, reinterpret_cast<const std::array<uint32_t, 4>*>(source + 16));
  RecordCopyBlock(b, handle, t.block, source + 1, sizeof t.block);
  RecordSet(b, handle, &t.set8, uint8_t{0x81});
  RecordSet(b, handle, &t.set16, uint16_t{0x8281});
  RecordSet(b, handle, &t.set32, 0x84838281u);
  RecordSetU32x2(b, handle, t.setx2, 5, 6);
  RecordSetU32x4(b, handle, t.setx4, 7, 8, 9, 10);
  RecordSetBlock(b, handle, t.inlined, "inline", 7);
  HGRecordCommand<kHGCommandNop14>(b, handle);
  HGRecordCommand<kHGCommandSkip2>(b, handle, uint16_t{0});
  HGRecordCommand<kHGCommandNop18>(b, handle);
  RecordRelease(b, handle);

  const HGReplayCounts counts = f.system.SubmitFrame();
  EXPECT_EQ(counts.created, 1u);
  EXPECT_EQ(counts.executed, 16u);
  EXPECT_EQ(counts.skipped, 0u);
  EXPECT_EQ(t.u8, 0xA0);
  EXPECT_EQ(t.u16, 0xA1A0);
  EXPECT_EQ(t.u32, 0xA3A2A1A0u);
  EXPECT_EQ(std::memcmp(t.x2.data(), source + 8, 8), 0);
  EXPECT_EQ(std::memcmp(t.x4.data(), source + 16, 16), 0);
  EXPECT_EQ(std::memcmp(t.block, source + 1, sizeof t.block), 0);
  EXPECT_EQ(t.set8, 0x81);
  EXPECT_EQ(t.set16, 0x8281);
  EXPECT_EQ(t.set32, 0x84838281u);
  EXPECT_THAT(t.setx2, testing::ElementsAre(5u, 6u));
  EXPECT_THAT(t.setx4, testing::ElementsAre(7u, 8u, 9u, 10u));
  EXPECT_STREQ(t.inlined, "inline");
  EXPECT_EQ(f.Table().GetSlotState(handle), HGSlotState::Invalid); // freed, generation moved on
  EXPECT_EQ(f.Table().GetAllocatedCount(), 0u);
}

TEST(HGEntityTest, AnOversizedSetBlockIsRefused) {
  SystemFixture f;
  const uint32_t handle = HGRecordCreate<HGEntitySeed>(&f.system, {});
  uint8_t target[8] = {};
  HGCommandBuffer& b = f.Recording();
  b.BeginCommand(kHGCommandSetBlock, handle);
  HGAddressField<void*>::Write(b, target);
  b.Write<uint64_t>(4096, 8); // far more than the 4 bytes that follow
  b.Write<uint32_t>(0xFFFFFFFF, 4);
  b.EndCommand();
  uint32_t after = 0;
  RecordSet(b, handle, &after, 1u);
  f.system.SubmitFrame();
  EXPECT_THAT(target, testing::Each(0));
  EXPECT_EQ(after, 1u); // the stream goes on at the next header
  f.system.ReleaseReference(handle);
}

TEST(HGEntityTest, AddRefThenReleaseKeepsTheEntity) {
  SystemFixture f;
  ProbeLog log;
  const uint32_t handle = graphics_test::CreateProbe(f.system, &log);
  RecordAddRef(f.Recording(), handle);
  RecordAddRef(f.Recording(), handle);
  RecordRelease(f.Recording(), handle);
  f.system.SubmitFrame();
  HGEntity* entity = f.system.GetEntity(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetReferenceCount(), 2);
  EXPECT_EQ(log.destroyed, 0);
  RecordRelease(f.Recording(), handle);
  RecordRelease(f.Recording(), handle);
  f.system.SubmitFrame();
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(f.system.GetEntity(handle), nullptr);
}

TEST(HGEntityTest, CreateCommandsAndReleaseRunInRecordingOrder) {
  SystemFixture f;
  ProbeLog log;
  const uint32_t handle = graphics_test::CreateProbe(f.system, &log);
  RecordAddRef(f.Recording(), handle);
  HGRecordCommand<kHGCommandNop14>(f.Recording(), handle);
  RecordRelease(f.Recording(), handle);
  RecordRelease(f.Recording(), handle);
  HGRecordCommand<kHGCommandNop18>(f.Recording(), handle); // after the last release: never delivered
  const HGReplayCounts counts = f.system.SubmitFrame();
  EXPECT_THAT(log.kinds, testing::ElementsAre(kHGCommandAddRef, kHGCommandNop14, kHGCommandRelease, kHGCommandRelease));
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(counts.skipped, 1u);
  const uint64_t slot = f.Table().GetSlotWord(HGHandleIndex(handle));
  EXPECT_EQ(slot, HGSlotMarker(1, kHGSlotFree));
}

TEST(HGEntityTest, AReferenceChangeOffTheRenderThreadStops) {
  SystemFixture f;
  const uint32_t handle = HGRecordCreate<HGEntitySeed>(&f.system, {});
  f.system.SubmitFrame();
  HGEntity* entity = f.system.GetEntity(handle);
  ASSERT_NE(entity, nullptr);
  std::string addMessage, releaseMessage;
  std::thread worker([&] {
    addMessage = PanicMessageOf([&] { entity->AddRef(); });
    releaseMessage = PanicMessageOf([&] { entity->Release(); });
  });
  worker.join();
  EXPECT_THAT(addMessage, testing::HasSubstr("outside the render thread"));
  EXPECT_THAT(releaseMessage, testing::HasSubstr("outside the render thread"));
  EXPECT_EQ(entity->GetReferenceCount(), 1);
  f.system.ReleaseReference(handle);
}

} // namespace
