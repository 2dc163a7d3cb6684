// Tests of the scene path: packed area-and-block ids, the draw-group word's
// text, the timing record and its entity, block and area scene collection,
// the game draw-entity bases and the draw command buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "game/render/PyrnSceneEntity.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnSceneEntityTest_test {
namespace {

using namespace NS_PYRN;

TEST(AreaBlockIdTest, PackingAndItsParts) {
  EXPECT_EQ(MakeAreaBlockId(10, 2), 0x0A02);
  EXPECT_EQ(MakeAreaBlockId16(10, 2), 0x0A02);
  EXPECT_EQ(MakeAreaBlockId(-1, 2), -1);
  EXPECT_EQ(MakeAreaBlockId(10, -1), -1);
  EXPECT_EQ(MakeAreaBlockId(200, 0), 0x48 << 8) << "only the low seven bits of the area";
  EXPECT_EQ(MakeAreaBlockId(1, 300), 0x0100 | (300 & 0xFF));
  EXPECT_EQ(AreaBlockId::None().GetArea(), -1);
  EXPECT_EQ(AreaBlockId::None().GetBlock(), -1);
  EXPECT_EQ(AreaBlockId16::None().GetArea(), -1);
  EXPECT_EQ(AreaBlockId16::None().GetBlock(), -1);
  const AreaBlockId16 small = AreaBlockId16::Make(127, 255);
  EXPECT_EQ(small.GetArea(), 127);
  EXPECT_EQ(small.GetBlock(), 255);
  EXPECT_TRUE(AreaBlockId16{static_cast<int16_t>(0x8000)}.GetArea() == -1) << "bit 15 set reads as none";
  EXPECT_EQ(Widen(AreaBlockId16::None()).id, -1) << "sign extension";
  EXPECT_EQ(Narrow(AreaBlockId::Make(3, 4)).id, 0x0304);
  EXPECT_TRUE(AreaBlockId::None().IsNone());
  EXPECT_TRUE(AreaBlockId::Make(0, 0).IsValid());
  EXPECT_LT(AreaBlockId::None(), AreaBlockId::Make(0, 0)) << "signed ordering";
  EXPECT_TRUE(AreaBlockId::Make(3, 4) == AreaBlockId16::Make(3, 4));
  EXPECT_TRUE(AreaBlockId::Make(3, 5) > AreaBlockId16::Make(3, 4));
}

TEST(DrawGroupWordTest, SquaresWithBlanksEveryEightBits) {
  const DrawGroupMask mask{{1, 0x80000000u, 0, 0}};
  const KSTX::KSWString low = FormatDrawGroupWord(mask, 0);
  ASSERT_EQ(low.size(), 35u);
  EXPECT_EQ(std::u16string(low.end() - 9, low.end()), u" \u25A1\u25A1\u25A1\u25A1\u25A1\u25A1\u25A1\u25A0");
  const KSTX::KSWString high = FormatDrawGroupWord(mask, 1);
  EXPECT_EQ(high[0], u'\u25A0');
  EXPECT_EQ(high[8], u' ');
  const KSTX::KSWString outside = FormatDrawGroupWord(mask, 4);
  ASSERT_EQ(outside.size(), 35u);
  int32_t clear = 0, blanks = 0;
  for (char16_t c : outside) {
    clear += c == u'\u25A1';
    blanks += c == u' ';
  }
  EXPECT_EQ(clear, 32);
  EXPECT_EQ(blanks, 3);
}

TEST(PyrnHgInfoTest, GpuElapsedWrapsAndIgnoresOtherIndexes) {
  PyrnHgInfo info;
  info.SetGpuElapsed(0, 10, 25);
  EXPECT_EQ(info.GetGpuElapsed(0), 15u);
  info.SetGpuElapsed(1, 25, 10);
  EXPECT_EQ(info.GetGpuElapsed(1), (uint64_t{1} << 32) - 16);
  info.SetGpuElapsed(2, 0, 5);
  info.SetGpuElapsed(-1, 0, 5);
  EXPECT_EQ(info.GetGpuElapsed(2), 0u);
  EXPECT_EQ(info.GetGpuElapsed(0), 15u);
  info.sections[3].first = 9;
  info.Clear();
  EXPECT_EQ(info.sections[3].first, 0u);
  EXPECT_EQ(info.GetGpuElapsed(0), 0u);
}

// A game draw entity that notes each collection.
class CountingEntity : public PyrnDrawEntity {
public:
  CountingEntity(KSHG::HGSystem* system, uint32_t handle, std::vector<uint32_t>* log)
      : PyrnDrawEntity(system, handle, 0, KSHG::kHGAllDrawGroups, 0, PyrnDrawProperties{}), log_(log) {}
  void Collect(KSHG::HGDrawEntitySelector&) override { log_->push_back(GetHandle()); }

private:
  std::vector<uint32_t>* log_;
};

class CountingSeed : public KSHG::HGEntitySeed {
public:
  explicit CountingSeed(std::vector<uint32_t>* l) : log(l) {}
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<CountingEntity>(system, handle, log);
  }
  std::vector<uint32_t>* log;
};

class SceneTest : public render_test::RenderFixture {
protected:
  uint32_t Counting() {
    const uint32_t handle = KSHG::HGRecordCreate<CountingSeed>(system, {}, &log);
    made.push_back(handle);
    return handle;
  }
  void TearDown() override {
    for (uint32_t handle : made)
      KSHG::RecordRelease(Recording(), handle);
    RenderFixture::TearDown();
  }
  std::vector<uint32_t> CollectOnce(uint32_t scene) {
    log.clear();
    KSHG::HGDrawEntitySelector selector(system);
    Find<KSHG::HGSceneEntity>(scene)->Collect(selector);
    return log;
  }

  std::vector<uint32_t> log;
  std::vector<uint32_t> made;
};

TEST_F(SceneTest, BlockScenesCollectTheMembersWhoseGroupsMeetTheirMask) {
  const uint32_t block = factory->CreatePyrnBlockSceneEntity(100, 100);
  made.push_back(block);
  const uint32_t a = Counting(), b = Counting(), hidden = Counting();
  for (uint32_t member : {a, b, hidden})
    KSHG::RecordSceneAddEntity(Recording(), block, member);
  RecordSetDrawGroupMask(Recording(), hidden, DrawGroupMask::None());
  Replay();
  // All groups on both sides: every member but the one in no group, in the
  // framework's add order.
  std::vector<uint32_t> expected;
  for (KSHG::HGDrawEntity* member : Find<PyrnBlockSceneEntity>(block)->GetMembers())
    if (member->GetHandle() != hidden) expected.push_back(member->GetHandle());
  EXPECT_EQ(CollectOnce(block), expected);
  // A mask meeting only b's group.
  RecordSetDrawGroupMask(Recording(), a, DrawGroupMask{{1, 0, 0, 0}});
  RecordSetDrawGroupMask(Recording(), b, DrawGroupMask{{0, 0, 0, 4}});
  RecordSetBlockSceneMask(Recording(), block, DrawGroupMask{{0, 0, 0, 6}});
  Replay();
  EXPECT_EQ(CollectOnce(block), std::vector<uint32_t>{b});
  EXPECT_EQ(Find<PyrnBlockSceneEntity>(block)->GetSceneMask().words[3], 6u);
  // No group: nothing.
  RecordSetBlockSceneMask(Recording(), block, DrawGroupMask::None());
  Replay();
  EXPECT_TRUE(CollectOnce(block).empty());
}

TEST_F(SceneTest, AreaScenesCollectMembersThenTheLinkedScene) {
  const uint32_t linked = factory->CreatePyrnBlockSceneEntity(1, 1);
  made.push_back(linked);
  const uint32_t effect = Counting();
  KSHG::RecordSceneAddEntity(Recording(), linked, effect);
  Replay();
  const uint32_t area = factory->CreatePyrnAreaSceneEntity(linked);
  const uint32_t alone = factory->CreatePyrnAreaSceneEntity(0);
  made.push_back(area);
  made.push_back(alone);
  const uint32_t member = Counting();
  KSHG::RecordSceneAddEntity(Recording(), area, member);
  KSHG::RecordSceneAddEntity(Recording(), alone, member);
  KSHG::RecordSceneAddEntity(Recording(), alone, member);
  Replay();
  EXPECT_EQ(CollectOnce(area), (std::vector<uint32_t>{member, effect}));
  EXPECT_EQ(CollectOnce(alone), (std::vector<uint32_t>{member, member})) << "added twice, collected twice";
  EXPECT_EQ(system->GetEntity(member)->GetReferenceCount(), 4);
  EXPECT_EQ(Find<PyrnAreaSceneEntity>(alone)->GetLinkedScene(), nullptr);
}

TEST_F(SceneTest, GameDrawEntityDefaultsCommandsAndProperties) {
  const uint8_t flags[5] = {0, 0, 1, 0, 0};
  const uint32_t handle = factory->CreatePyrnDrawEntity(flags);
  const uint32_t pass = factory->CreatePyrnDrawSceneEntity();
  made.push_back(handle);
  made.push_back(pass);
  Replay();
  PyrnDrawEntity* entity = Find<PyrnDrawEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetDrawGroupMask(), DrawGroupMask::All());
  const KSMT::KS_MATRIX44 view{};
  EXPECT_EQ(entity->GetSortDepth(view), 0.0f);
  EXPECT_EQ(entity->GetNearSortDepth(view), 0.0f);
  EXPECT_EQ(entity->GetCenterSortDepth(view), 0.0f);
  EXPECT_EQ(entity->GetFarSortDepth(view), 0.0f);
  EXPECT_FALSE(entity->GetCollectorFlag());
  PyrnDrawProperties out;
  out.bytes[2] = 0xFE;
  entity->GetDrawProperties(out);
  EXPECT_EQ(out.bytes[2], 0xFF) << "bit 0 merged, the caller's other bits kept";
  RecordSetDrawGroupMask(Recording(), handle, DrawGroupMask{{1, 2, 3, 4}});
  RecordSetModelCategory(Recording(), handle, 132);
  // The scene pass takes neither, and accepts a scene add without members.
  RecordSetDrawGroupMask(Recording(), pass, DrawGroupMask::None());
  KSHG::RecordSceneAddEntity(Recording(), pass, handle);
  const uint64_t skippedBefore = system->GetSkippedCommandCount();
  Replay();
  EXPECT_EQ(entity->GetDrawGroupMask(), (DrawGroupMask{{1, 2, 3, 4}}));
  EXPECT_EQ(entity->GetModelCategory(), 132u);
  EXPECT_EQ(system->GetSkippedCommandCount(), skippedBefore);
  EXPECT_EQ(system->GetEntity(handle)->GetReferenceCount(), 1) << "the pass keeps no members";
  EXPECT_FALSE(Find<PyrnDrawSceneEntity>(pass)->ExecuteCustomCommand(kPyrnCommandSetDrawGroupMask, Recording()));
}

TEST_F(SceneTest, HgInfoEntityTakesItsTargetAndClearsIt) {
  const uint32_t handle = factory->CreatePyrnHgInfoEntity();
  made.push_back(handle);
  PyrnHgInfo first;
  first.gpuElapsed[0] = 7;
  RecordSetHgInfoTarget(Recording(), handle, &first);
  RecordBeginHgInfoSection(Recording(), handle, 0);
  RecordEndHgInfoSection(Recording(), handle, 0);
  Replay();
  PyrnHgInfoEntity* entity = Find<PyrnHgInfoEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetTarget(), &first);
  EXPECT_EQ(first.gpuElapsed[0], 0u) << "a record handed over is cleared";
  PyrnHgInfo second;
  RecordSetHgInfoTarget(Recording(), handle, &second);
  Replay();
  EXPECT_EQ(entity->GetTarget(), &second);
}

TEST(PyrnDrawCommandBufferTest, AttachBorrowsOrOwns) {
  graphics_test::TestHeap heap(1u << 20);
  PyrnDrawCommandBuffer buffer(3, 64, heap.Get());
  EXPECT_EQ(buffer.GetMode(), 3);
  EXPECT_TRUE(buffer.OwnsMemory());
  EXPECT_EQ(buffer.GetCursor(), buffer.GetBase());
  uint8_t memory[32];
  buffer.Attach(32, memory, nullptr);
  EXPECT_FALSE(buffer.OwnsMemory());
  EXPECT_EQ(buffer.GetBase(), memory);
  EXPECT_EQ(buffer.GetCursor(), memory);
  EXPECT_EQ(heap.LiveBlocks(), 0u) << "the owned memory went back";
  buffer.Attach(32, memory, memory + 5);
  EXPECT_EQ(buffer.GetCursor(), memory + 5);
  buffer.Attach(16, nullptr, nullptr);
  EXPECT_TRUE(buffer.OwnsMemory());
  EXPECT_EQ(buffer.GetCapacity(), 16u);
  buffer.Attach(0, memory, memory);
  EXPECT_EQ(buffer.GetBase(), nullptr);
  EXPECT_EQ(buffer.GetCursor(), nullptr);
  EXPECT_EQ(buffer.GetCapacity(), 0u);
  EXPECT_EQ(heap.LiveBlocks(), 0u);
}

} // namespace
} // namespace PyrnSceneEntityTest_test
