// Tests of selectors, collectors and factories: camera slots, entry blocks,
// matching by stage, group and camera, culling state, the arenas and their
// exhaustion, the three collectors' orders and what the factories make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGDrawEntityCollector.h"
#include "engine/graphics/draw/HGFactoryEntity.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/engine/graphics/draw/DrawTestSupport.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace hg_selector_collector_test {

namespace {

using namespace KSHG;
using draw_test::BoxEntity;
using draw_test::DrawTest;
using KSMT::KS_VECTOR4AL;

template <class T> bool IsA(const HGDrawEntityCollector* collector) {
  return collector && collector->GetRuntimeClass() == KSRF::KSRuntimeClassImpl<T>::GetInstance();
}

// A collector maker that never makes one.
class NullCollectorFactory : public HGDrawEntityCollectorFactoryEntity {
public:
  using HGDrawEntityCollectorFactoryEntity::HGDrawEntityCollectorFactoryEntity;
  HGDrawEntityCollector* CreateCollector(HGDrawEntityItemBuffer*) override { return nullptr; }
};

class NullCollectorFactorySeed : public HGEntitySeed {
public:
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<NullCollectorFactory>(system, handle);
  }
};

class SelectorTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    // Camera A looks along +z from the origin, camera B along -z.
    cameraA = CreateCameraEntity(&System());
    cameraB = CreateCameraEntity(&System());
    RecordCameraLookAt(System().GetCommandBuffer(), cameraB, {0, 0, 0, 1}, {0, 0, -1, 1}, {0, 1, 0, 0});
    Replay();
    buffer.emplace(System().GetAllocator());
    itemMemory.assign(64u << 10, 0);
    items.emplace(itemMemory.data(), itemMemory.size());
    selector = HGDrawEntitySelector::Create(&System(), *buffer);
    ASSERT_NE(selector, nullptr);
  }
  void TearDown() override {
    HGDrawEntitySelector::Destroy(selector);
    buffer.reset();
    Release(cameraA);
    Release(cameraB);
    Replay();
    DrawTest::TearDown();
  }
  HGDrawEntityCollector* Add(uint32_t required, uint32_t stages = 1, uint32_t groups = ~0u, uint32_t maker = 0) {
    return selector->AddCollector(maker, &*items, &*buffer, required, stages, groups);
  }
  // An entity ahead of camera A (z > 0) or of camera B (z < 0).
  BoxEntity Ahead(uint32_t handle, float z, uint32_t stages = 1) {
    return BoxEntity(&System(), handle, stages, {-1, -1, z - 1, 0}, {1, 1, z + 1, 0});
  }
  uint32_t Offer(BoxEntity& entity) {
    selector->ResetCulling();
    entity.Collect(*selector);
    return entity.lastMatch;
  }

  uint32_t cameraA = 0, cameraB = 0;
  std::optional<HGDrawEntitySelectorBuffer> buffer;
  std::vector<uint8_t> itemMemory;
  std::optional<HGDrawEntityItemBuffer> items;
  HGDrawEntitySelector* selector = nullptr;
};

TEST_F(SelectorTest, CamerasTakeOneSlotEachAndTheThirtyThirdNone) {
  EXPECT_EQ(selector->AddRegion(cameraA), 1u);
  EXPECT_EQ(selector->AddCullingRegion(cameraA), 1u) << "the same camera, the same bit";
  EXPECT_EQ(selector->AddRegion(0x80000000u | 0x3D), 0u) << "a dead handle takes no slot";
  EXPECT_EQ(selector->AddRegion(cameraB), 2u);
  std::vector<uint32_t> more;
  for (int i = 0; i < 31; ++i)
    more.push_back(CreateCameraEntity(&System()));
  Replay();
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(selector->AddRegion(more[i]), 1u << (i + 2));
  EXPECT_EQ(selector->AddRegion(more[30]), 0u);
  EXPECT_EQ(selector->GetActiveMask(), 0xFFFFFFFFu);
  EXPECT_EQ(selector->GetRegion(1), &Find<HGCameraEntity>(cameraB)->GetWorldFrustum());
  for (uint32_t camera : more)
    Release(camera);
}

TEST_F(SelectorTest, EntriesMatchByStageGroupAndTheCamerasThatSeeTheEntity) {
  const uint32_t a = selector->AddRegion(cameraA), b = selector->AddRegion(cameraB);
  Add(a | b);     // entry 0: both cameras
  Add(a);         // entry 1: camera A
  Add(0);         // entry 2: no camera required
  Add(0, 2);      // entry 3: stage 1 only
  Add(0, 1, 0x4); // entry 4: group 2 only
  Add(b);         // entry 5: camera B
  BoxEntity front = Ahead(0x80000001u, 10);
  BoxEntity back = Ahead(0x80000002u, -10);
  BoxEntity hidden = Ahead(0x80000003u, 10, 0);
  BoxEntity across = BoxEntity(&System(), 0x80000004u, 3, {-1, -1, -1, 0}, {1, 1, 1, 0});
  EXPECT_EQ(Offer(front), 0b10110u);
  EXPECT_EQ(Offer(back), 0b110100u);
  EXPECT_EQ(Offer(hidden), 0u) << "stage mask 0 draws nowhere";
  // Straddling both near planes: partly seen by both cameras; stage 1 and
  // every group match every entry.
  EXPECT_EQ(Offer(across), 0b111111u);
}

TEST_F(SelectorTest, ALoneAddOrderEntryMatchesAsItWouldBehindAnother) {
  const uint32_t a = selector->AddRegion(cameraA), b = selector->AddRegion(cameraB);
  struct Case {
    uint32_t required, stages, groups;
    uint32_t front, back, across; // expected of the lone entry
  };
  const Case cases[] = {
      {a, 1, ~0u, 1, 0, 1}, {b, 1, ~0u, 0, 1, 1}, {a | b, 1, ~0u, 0, 0, 1},
      {0, 2, ~0u, 0, 0, 1}, {0, 1, 0, 0, 0, 0},   {0, 3, 1, 1, 1, 1},
  };
  BoxEntity front = Ahead(0x80000001u, 10);
  BoxEntity back = Ahead(0x80000002u, -10);
  BoxEntity across = BoxEntity(&System(), 0x80000004u, 3, {-1, -1, -1, 0}, {1, 1, 1, 0});
  for (const Case& c : cases) {
    HGDrawEntitySelector* lone = HGDrawEntitySelector::Create(&System(), *buffer);
    HGDrawEntitySelector* behind = HGDrawEntitySelector::Create(&System(), *buffer);
    for (HGDrawEntitySelector* s : {lone, behind}) {
      s->AddRegion(cameraA);
      s->AddRegion(cameraB);
    }
    lone->AddCollector(0, &*items, &*buffer, c.required, c.stages, c.groups);
    // Behind an entry that takes nothing, the same entry answers on bit 1.
    behind->AddCollector(0, &*items, &*buffer, 0, 0, ~0u);
    behind->AddCollector(0, &*items, &*buffer, c.required, c.stages, c.groups);
    uint32_t expected[] = {c.front, c.back, c.across};
    BoxEntity* entities[] = {&front, &back, &across};
    for (int e = 0; e < 3; ++e) {
      lone->ResetCulling();
      entities[e]->Collect(*lone);
      const uint32_t alone = entities[e]->lastMatch;
      behind->ResetCulling();
      entities[e]->Collect(*behind);
      EXPECT_EQ(alone, expected[e]) << "required " << c.required << " stages " << c.stages << " entity " << e;
      EXPECT_EQ(alone << 1, entities[e]->lastMatch) << "required " << c.required << " entity " << e;
    }
    HGDrawEntitySelector::Destroy(lone);
    HGDrawEntitySelector::Destroy(behind);
  }
  // A lone list whose items ran out answers 0.
  const size_t chunk = HGDrawEntityItemChunks::kItemsPerChunk * sizeof(HGDrawEntityItem);
  std::vector<uint8_t> one(chunk);
  HGDrawEntityItemBuffer small(one.data(), one.size());
  HGDrawEntitySelector* lone = HGDrawEntitySelector::Create(&System(), *buffer);
  lone->AddCollector(0, &small, &*buffer, 0, 1, ~0u);
  for (uint32_t i = 0; i < HGDrawEntityItemChunks::kItemsPerChunk; ++i) {
    EXPECT_EQ(MatchDrawEntitySelectors(*lone, &front, i), 1u) << i;
  }
  EXPECT_EQ(MatchDrawEntitySelectors(*lone, &front, 8), 0u);
  EXPECT_EQ(small.GetRefusedCount(), 1u);
  HGDrawEntitySelector::Destroy(lone);
}

TEST_F(SelectorTest, CullByShapeMovesTheRegionBeforeTestingIt) {
  const uint32_t bit = selector->AddCullingRegion(cameraA);
  ASSERT_NE(Add(bit), nullptr);
  BoxEntity behind = Ahead(0x80000001u, -5.0f);
  selector->Reset();
  selector->CullByRegion(behind.GetRegion());
  EXPECT_EQ(MatchDrawEntitySelectors(*selector, &behind, 0), 0u) << "behind camera A";
  selector->Reset();
  selector->CullByShape(behind.GetRegion(), KSMT::MakeTranslationMatrix44(0, 0, 20));
  EXPECT_EQ(selector->GetInsideMask(), bit);
  EXPECT_EQ(MatchDrawEntitySelectors(*selector, &behind, 0), 1u) << "moved 20 ahead";
  EXPECT_EQ(static_cast<const HGAabb&>(behind.GetRegion()).GetBox().max.z, -4.0f) << "the entity's box is untouched";
}

TEST_F(SelectorTest, CullingDecidesEachCameraOnceUntilReset) {
  const uint32_t a = selector->AddRegion(cameraA);
  const uint32_t b = selector->AddRegion(cameraB);
  selector->ResetCulling();
  EXPECT_EQ(selector->GetIntersectingMask(), a | b);
  selector->Cull(HGAabb({-1, -1, 9, 0}, {1, 1, 11, 0}));
  EXPECT_EQ(selector->GetInsideMask(), a);
  EXPECT_EQ(selector->GetIntersectingMask(), 0u) << "inside A, outside B: both decided";
  // A later test cannot undo a decided camera.
  selector->Cull(HGAabb({-1, -1, -11, 0}, {1, 1, -9, 0}));
  EXPECT_EQ(selector->GetInsideMask(), a);
  selector->ResetCulling();
  EXPECT_EQ(selector->GetInsideMask(), 0u);
  // A box at the origin moved ahead of camera B.
  selector->CullTransformed(HGAabb({-1, -1, -1, 0}, {1, 1, 1, 0}), KSMT::MakeTranslationMatrix44(0, 0, -50));
  EXPECT_EQ(selector->GetInsideMask(), b);
}

// A game region larger than any the framework knows.
class alignas(16) WideRegion : public HGRegion {
public:
  size_t GetSize() const override { return sizeof(WideRegion); }
  HGRegion* CopyTo(void* memory) const override { return new (memory) WideRegion(*this); }
  unsigned char extra[256] = {};
};

TEST_F(SelectorTest, ARegionTooLargeForTheCullingCopyStops) {
  selector->AddRegion(cameraA);
  selector->ResetCulling();
  EXPECT_NE(PanicMessageOf([&] { selector->CullTransformed(WideRegion(), KSMT::MakeTranslationMatrix44(0, 0, 1)); }),
            "");
}

TEST_F(SelectorTest, TheThirtyThirdEntryLivesInASecondBlockAndReportsBitZero) {
  std::vector<HGDrawEntityCollector*> collectors;
  for (int i = 0; i < 33; ++i)
    collectors.push_back(Add(0, i == 0 || i == 32 ? 1 : 2));
  EXPECT_EQ(selector->GetEntryCount(), 33u);
  ASSERT_NE(selector->GetFirstBlock().next, nullptr);
  EXPECT_EQ(selector->GetFirstBlock().next->entries[0].collector, collectors[32]);
  BoxEntity entity = Ahead(0x80000001u, 10);
  EXPECT_EQ(Offer(entity), 1u);
  // Entries 0 and 32 share bit 0; each collector got its own push.
  auto* first = static_cast<HGDrawEntityAddOrderCollector*>(collectors[0]);
  auto* last = static_cast<HGDrawEntityAddOrderCollector*>(collectors[32]);
  std::vector<uint64_t> drawn;
  entity.drawLog = &drawn;
  HGDrawContext* context = HGNewDrawContext(&System(), device);
  first->Draw(*context);
  last->Draw(*context);
  collectors[1]->Draw(*context);
  HGDestroyDrawContext(context);
  EXPECT_EQ(drawn, (std::vector<uint64_t>{0x80000001u, 0x80000001u}));
}

TEST_F(SelectorTest, FactoriesMakeOwnedCollectorsAndFallBackToAddOrder) {
  const uint32_t ordering = CreateOrderingTableCollectorFactoryEntity(&System(), 4, 0, 10);
  const uint32_t regionTree = CreateRegionTreeCollectorFactoryEntity(&System());
  const uint32_t addOrder = CreateAddOrderCollectorFactoryEntity(&System());
  const uint32_t bare = HGRecordCreate<HGDrawEntityCollectorFactoryEntitySeed>(&System(), {});
  const uint32_t null = HGRecordCreate<NullCollectorFactorySeed>(&System(), {});
  Replay();
  const size_t before = heap.LiveBlocks();
  HGDrawEntityCollector* made[] = {Add(0, 1, ~0u, ordering), Add(0, 1, ~0u, regionTree), Add(0, 1, ~0u, addOrder),
                                   Add(0, 1, ~0u, bare),     Add(0, 1, ~0u, null),       Add(0, 1, ~0u, cameraA),
                                   Add(0, 1, ~0u, ordering)};
  EXPECT_TRUE(IsA<HGDrawEntityOrderingTableCollector>(made[0]));
  EXPECT_TRUE(IsA<HGDrawEntityRegionTreeCollector>(made[1]));
  for (int i = 2; i < 6; ++i)
    EXPECT_TRUE(IsA<HGDrawEntityAddOrderCollector>(made[i])) << i;
  EXPECT_NE(made[0], made[6]) << "one collector per entry";
  EXPECT_EQ(selector->GetFirstBlock().ownedMask, 0b1000111u);
  EXPECT_GT(heap.LiveBlocks(), before);
  HGDrawEntitySelector::Destroy(selector);
  EXPECT_EQ(heap.LiveBlocks(), before) << "owned collectors went back to their heap";
  selector = HGDrawEntitySelector::Create(&System(), *buffer);
  for (uint32_t handle : {ordering, regionTree, addOrder, bare, null})
    Release(handle);
}

TEST_F(SelectorTest, OwnedCollectorsOnEitherSideOfABlockEndGoBackToTheirHeap) {
  const uint32_t ordering = CreateOrderingTableCollectorFactoryEntity(&System(), 4, 0, 10);
  Replay();
  const size_t before = heap.LiveBlocks();
  for (int i = 0; i < 31; ++i)
    Add(0, 1);
  for (int i = 0; i < 3; ++i)
    Add(0, 1, ~0u, ordering);
  EXPECT_EQ(selector->GetFirstBlock().next->ownedMask, 0b11u);
  HGDrawEntitySelector::Destroy(selector);
  EXPECT_EQ(heap.LiveBlocks(), before);
  selector = HGDrawEntitySelector::Create(&System(), *buffer);
  Release(ordering);
}

TEST_F(SelectorTest, RegionsReachOnlyTheEntriesWhoseCamerasStillSeeTheEntity) {
  const uint32_t maker = CreateRegionTreeCollectorFactoryEntity(&System());
  Replay();
  const uint32_t a = selector->AddRegion(cameraA), b = selector->AddRegion(cameraB);
  auto* seenByA = static_cast<HGDrawEntityRegionTreeCollector*>(Add(a, 1, ~0u, maker));
  auto* seenByB = static_cast<HGDrawEntityRegionTreeCollector*>(Add(b, 1, ~0u, maker));
  selector->ResetCulling();
  selector->Cull(HGAabb({-1, -1, 9, 0}, {1, 1, 11, 0}));
  selector->BeginRegion(HGAabb({0, 0, 0, 0}, {1, 1, 1, 0}));
  EXPECT_NE(seenByA->GetRoot()->firstChild, nullptr);
  EXPECT_EQ(seenByB->GetRoot()->firstChild, nullptr);
  selector->EndRegion();
  Release(maker);
}

TEST_F(SelectorTest, ARequestAboveTheChunkSizeStops) {
  EXPECT_NE(PanicMessageOf([&] { buffer->Allocate(HGDrawEntitySelectorBuffer::kChunkSize + 1); }), "");
  EXPECT_NE(buffer->Allocate(HGDrawEntitySelectorBuffer::kChunkSize), nullptr) << "a whole chunk is fine";
}

TEST(HGDrawEntityBuffersTest, SelectorBufferPlacesOn128AndChainsChunks) {
  TestAllocator allocator;
  {
    HGDrawEntitySelectorBuffer buffer(&allocator);
    EXPECT_EQ(buffer.GetChunkCount(), 1u);
    uint8_t* first = static_cast<uint8_t*>(buffer.Allocate(1));
    uint8_t* second = static_cast<uint8_t*>(buffer.Allocate(200));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 128, 0u);
    EXPECT_EQ(second - first, 128);
    EXPECT_NE(buffer.Allocate(16100), nullptr);
    EXPECT_EQ(buffer.GetChunkCount(), 2u);
    allocator.budget = 0;
    EXPECT_NE(buffer.Allocate(100), nullptr) << "room left in the current chunk";
    EXPECT_EQ(buffer.Allocate(16000), nullptr) << "no chunk to be had";
  }
  EXPECT_EQ(allocator.liveBlocks, 0u);
}

TEST(HGDrawEntityBuffersTest, ExhaustedItemsAreRefusedAndNothingIsWrittenBeyond) {
  // Room for exactly one chunk of items, then a guard.
  alignas(8) uint8_t memory[8 * sizeof(HGDrawEntityItem) + 64];
  std::memset(memory, 0xAB, sizeof memory);
  HGDrawEntityItemBuffer items(memory, 8 * sizeof(HGDrawEntityItem));
  HGDrawEntityAddOrderCollector collector(&items);
  HGDrawEntity entity(nullptr, 0x80000001u, 1);
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(collector.Push(&entity, i)) << i;
  EXPECT_FALSE(collector.Push(&entity, 8));
  EXPECT_FALSE(collector.Add(&entity, 9));
  EXPECT_EQ(items.GetRefusedCount(), 2u);
  for (size_t i = 8 * sizeof(HGDrawEntityItem); i < sizeof memory; ++i)
    ASSERT_EQ(memory[i], 0xAB) << i;
  // A collector made on an exhausted buffer refuses from the start.
  HGDrawEntityRegionTreeCollector tree(&items, nullptr);
  EXPECT_FALSE(tree.Push(&entity, 0));
  tree.BeginRegion(HGRegion::GetDefault());
  tree.EndRegion();
  tree.EndRegion();
}

TEST(HGDrawEntityBuffersTest, CarvingSeveralPiecesTakesWhatCarvingEachWouldAndGivesBackTheEnd) {
  alignas(8) uint8_t memory[1000];
  struct Case {
    size_t lead, size, count;
    size_t carved; // 0: refused
  };
  const Case cases[] = {
      {0, 192, 3, 3},   {5, 192, 3, 3},   {0, 192, 9, 5}, {3, 192, 9, 5},
      {809, 192, 1, 0}, {808, 192, 4, 1}, {999, 8, 2, 0},
  };
  for (const Case& c : cases) {
    HGDrawEntityItemBuffer bulk(memory, sizeof memory), each(memory, sizeof memory);
    if (c.lead) {
      bulk.Carve(c.lead);
      each.Carve(c.lead);
    }
    size_t carved = 99;
    uint8_t* at = static_cast<uint8_t*>(bulk.CarveUpTo(c.size, c.count, carved));
    EXPECT_EQ(carved, c.carved) << c.lead << " + " << c.count << " x " << c.size;
    EXPECT_EQ(at == nullptr, c.carved == 0) << c.lead;
    for (size_t i = 0; i < c.carved; ++i)
      EXPECT_EQ(each.Carve(c.size), at + i * c.size) << c.lead << ", piece " << i;
    EXPECT_EQ(bulk.GetUsedBytes(), each.GetUsedBytes()) << c.lead;
    EXPECT_EQ(bulk.GetRefusedCount(), c.carved ? 0u : 1u) << c.lead;
  }
  HGDrawEntityItemBuffer items(memory, sizeof memory);
  size_t carved = 0;
  items.Carve(3);
  uint8_t* at = static_cast<uint8_t*>(items.CarveUpTo(100, 4, carved));
  items.GiveBack(200);
  EXPECT_EQ(items.GetUsedBytes(), 208u);
  EXPECT_EQ(items.Carve(1), at + 200) << "what was given back is carved again";
  items.GiveBack(5000);
  EXPECT_EQ(items.GetUsedBytes(), 0u) << "no further back than the start";
}

class CollectorTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    itemMemory.assign(16u << 10, 0);
    items.emplace(itemMemory.data(), itemMemory.size());
    context = HGNewDrawContext(&System(), device);
  }
  void TearDown() override {
    HGDestroyDrawContext(context);
    DrawTest::TearDown();
  }
  BoxEntity& Box(float z) {
    entities.push_back(std::make_unique<BoxEntity>(&System(), 0x80000000u + static_cast<uint32_t>(entities.size()), 1,
                                                   KS_VECTOR4AL{0, 0, z, 0}, KS_VECTOR4AL{0, 0, z, 0}));
    entities.back()->drawLog = &drawn;
    return *entities.back();
  }
  template <class C> C* Make(uint32_t factoryHandle) {
    auto* maker = Find<HGDrawEntityCollectorFactoryEntity>(factoryHandle);
    return static_cast<C*>(maker->CreateCollector(&*items));
  }

  std::vector<uint8_t> itemMemory;
  std::optional<HGDrawEntityItemBuffer> items;
  std::vector<std::unique_ptr<BoxEntity>> entities;
  std::vector<uint64_t> drawn;
  HGDrawContext* context = nullptr;
};

TEST_F(CollectorTest, OrderingTableBucketsByScaledDepth) {
  const uint32_t eight = CreateOrderingTableCollectorFactoryEntity(&System(), 8, 0, 56);
  const uint32_t sixteen = CreateOrderingTableCollectorFactoryEntity(&System(), 16, 0, 200);
  const uint32_t empty = CreateOrderingTableCollectorFactoryEntity(&System(), 5, 5, 5);
  const uint32_t none = CreateOrderingTableCollectorFactoryEntity(&System(), 0, 0, 1);
  Replay();
  struct Case {
    uint32_t maker;
    float depth;
    int32_t bucket;
  };
  const Case cases[] = {{eight, 0, 0},    {eight, 20, 3}, {eight, 56, 7},    {eight, 1000, 7},   {eight, -5, 0},
                        {eight, NAN, 7},  {eight, 52, 7}, {sixteen, 100, 8}, {sixteen, 200, 15}, {sixteen, 300, 15},
                        {sixteen, -1, 0}, {empty, 7, 0},  {empty, 3, 0},     {none, 0.7f, 0},    {eight, INFINITY, 7}};
  for (const Case& c : cases) {
    auto* collector = Make<HGDrawEntityOrderingTableCollector>(c.maker);
    EXPECT_EQ(collector->BucketOf(c.depth), c.bucket) << c.depth;
    EXPECT_LT(collector->BucketOf(c.depth), collector->GetBucketCount());
    KSDeleteObject<HGDrawEntityCollector>(collector);
  }
  for (uint32_t handle : {eight, sixteen, empty, none})
    Release(handle);
}

TEST_F(CollectorTest, FourBucketsFromZeroToAHundred) {
  const uint32_t maker = CreateOrderingTableCollectorFactoryEntity(&System(), 4, 0.0f, 100.0f);
  const uint32_t camera = CreateCameraEntity(&System()); // view depth is z
  Replay();
  auto* collector = Make<HGDrawEntityOrderingTableCollector>(maker);
  collector->Begin(Find<HGCameraEntity>(camera));
  const float keys[] = {0, 12, 13, 60, 1000};
  const int32_t buckets[] = {0, 0, 1, 2, 3};
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(collector->BucketOf(keys[i]), buckets[i]) << keys[i];
    EXPECT_TRUE(collector->Add(&Box(keys[i]), i));
  }
  collector->Draw(*context);
  EXPECT_EQ(drawn, (std::vector<uint64_t>{1, 0, 2, 3, 4})) << "the newest first within bucket 0";
  KSDeleteObject<HGDrawEntityCollector>(collector);
  Release(maker);
  Release(camera);
}

TEST_F(CollectorTest, OrderingTableDrawsNearBucketsFirstAndTheLastPushedFirstWithin) {
  const uint32_t maker = CreateOrderingTableCollectorFactoryEntity(&System(), 8, 0, 56);
  const uint32_t camera = CreateCameraEntity(&System());
  RecordCameraPosition(System().GetCommandBuffer(), camera, {0, 0, -10, 1});
  Replay();
  auto* collector = Make<HGDrawEntityOrderingTableCollector>(maker);
  collector->Begin(Find<HGCameraEntity>(camera));
  // View depths 40, 0, 41 and 10: buckets 6, 0, 6, 1.
  uint64_t index = 0;
  for (float z : {30.0f, -10.0f, 31.0f, 0.0f})
    EXPECT_TRUE(collector->Push(&Box(z), index++));
  collector->Draw(*context);
  EXPECT_EQ(drawn, (std::vector<uint64_t>{1, 3, 2, 0}));
  KSDeleteObject<HGDrawEntityCollector>(collector);
  Release(maker);
  Release(camera);
}

TEST_F(CollectorTest, AddOrderDrawsInArrivalOrder) {
  HGDrawEntityAddOrderCollector collector(&*items);
  for (uint64_t i = 0; i < 20; ++i)
    EXPECT_TRUE(collector.Push(&Box(0), i));
  collector.Draw(*context);
  ASSERT_EQ(drawn.size(), 20u);
  for (uint64_t i = 0; i < 20; ++i)
    EXPECT_EQ(drawn[i], i);
}

TEST_F(CollectorTest, RegionTreeDrawsNodesBeforeChildrenAndChildrenInOrderBegun) {
  const uint32_t maker = CreateRegionTreeCollectorFactoryEntity(&System());
  Replay();
  const size_t before = heap.LiveBlocks();
  auto* tree = Make<HGDrawEntityRegionTreeCollector>(maker);
  const HGAabb region({0, 0, 0, 0}, {1, 1, 1, 0});
  BoxEntity& e = Box(0);
  tree->Add(&e, 'a');
  tree->PushNode(region);
  tree->Add(&e, 'b');
  tree->Add(&e, 'c');
  tree->PopNode();
  tree->BeginRegion(region);
  tree->Add(&e, 'd');
  for (int i = 0; i < 5; ++i) { // more nodes than one chunk holds
    tree->BeginRegion(region);
    tree->Add(&e, '0' + i);
  }
  for (int i = 0; i < 5; ++i)
    tree->EndRegion();
  tree->EndRegion();
  tree->EndRegion(); // at the root: ignored
  tree->Add(&e, 'f');
  tree->Draw(*context);
  EXPECT_EQ(std::string(drawn.begin(), drawn.end()), "facbd01234");
  ASSERT_NE(tree->GetRoot()->firstChild, nullptr);
  EXPECT_NE(tree->GetRoot()->firstChild->region, &region) << "nodes hold clones";
  KSDeleteObject<HGDrawEntityCollector>(tree);
  EXPECT_EQ(heap.LiveBlocks(), before) << "the clones went back with the collector";
  Release(maker);
}

TEST_F(CollectorTest, RegionTreeWithoutRegionsDrawsInReversePushOrder) {
  HGDrawEntityRegionTreeCollector tree(&*items, System().GetAllocator());
  for (uint64_t i = 0; i < 10; ++i)
    EXPECT_TRUE(tree.Push(&Box(0), i));
  tree.Draw(*context);
  EXPECT_EQ(drawn, (std::vector<uint64_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST_F(CollectorTest, BaseCollectorTakesNothing) {
  HGDrawEntityCollector base;
  EXPECT_FALSE(base.Push(&Box(0), 0));
  base.Draw(*context);
  EXPECT_TRUE(drawn.empty());
}

// Appending a run of candidates at once against Append one candidate at a
// time: two buffers over equal memory, filled each way, must hold the same
// items in the same places with the same links, refuse the same number of
// requests and leave the collector's chunk in the same state.
class HGDrawEntityAppendMatchingTest : public CollectorTest {
protected:
  static constexpr size_t kChunk = HGDrawEntityItemChunks::kItemsPerChunk * sizeof(HGDrawEntityItem);
  static constexpr int kCandidates = 41;

  struct Run {
    int first, last;
    uint32_t stageMask, groupMask;
  };
  struct Scenario {
    size_t capacity;
    // Bytes carved before the collectors exist, so the first chunk may
    // start off the 8-byte grid.
    size_t lead;
    // Items another collector on the same buffer appends after each run;
    // its chunks come between this list's.
    int between;
    std::vector<Run> runs;
  };
  // One buffer and its collectors, filled either way.
  struct Side {
    explicit Side(const Scenario& s) : memory(s.capacity + 64, 0), buffer(memory.data(), s.capacity) {
      if (s.lead) buffer.Carve(s.lead);
      list.emplace(&buffer);
      if (s.between) other.emplace(&buffer);
    }
    std::vector<uint8_t> memory;
    HGDrawEntityItemBuffer buffer;
    std::optional<HGDrawEntityAddOrderCollector> other;
    std::optional<HGDrawEntityAddOrderCollector> list;
  };

  void SetUp() override {
    CollectorTest::SetUp();
    for (int i = 0; i < kCandidates; ++i) {
      // Stages 1..3 and groups 1..2 cut the runs, most of them into
      // stretches of equal masks that a bulk append matches once; two
      // candidates are in no stage at all.
      const int stretch = i < 20 ? i : i / 5;
      const uint32_t stages = i == 7 || i == 8 ? 0u : static_cast<uint32_t>(stretch % 3 + 1);
      candidates.push_back(
          {&Box(0), stages, static_cast<uint32_t>(stretch / 3 % 2 + 1), 1000u + static_cast<uint32_t>(i), 0, 0});
      candidates.back().FollowOn(i ? &candidates[i - 1] : nullptr, true);
    }
  }

  void Fill(Side& side, const Scenario& s, bool atOnce) {
    for (const Run& run : s.runs) {
      if (atOnce) {
        side.list->AppendMatching(&candidates[run.first], &candidates[run.last], run.stageMask, run.groupMask);
      } else {
        for (int i = run.last; i-- > run.first;) {
          const HGDrawEntityCandidate& c = candidates[i];
          if ((c.stageMask & run.stageMask) && (c.groupMask & run.groupMask)) side.list->Append(c.entity, c.user);
        }
      }
      for (int k = 0; k < s.between; ++k)
        side.other->Append(candidates[0].entity, 1);
    }
  }
  // Each 8-byte word of the memory, with pointers into it as offsets.
  static std::vector<uint64_t> Words(const Side& side) {
    std::vector<uint64_t> words(side.memory.size() / 8);
    const auto base = reinterpret_cast<uintptr_t>(side.memory.data());
    for (size_t i = 0; i < words.size(); ++i) {
      uint64_t word;
      std::memcpy(&word, side.memory.data() + 8 * i, 8);
      if (word >= base && word <= base + side.memory.size()) word = (word - base) | uint64_t{1} << 63;
      words[i] = word;
    }
    return words;
  }
  std::vector<uint64_t> Drawn(HGDrawEntityCollector& collector) {
    drawn.clear();
    collector.Draw(*context);
    return drawn;
  }
  void Compare(const Scenario& s, const std::string& label) {
    Side one(s), bulk(s);
    Fill(one, s, false);
    Fill(bulk, s, true);
    EXPECT_EQ(bulk.buffer.GetUsedBytes(), one.buffer.GetUsedBytes()) << label;
    EXPECT_EQ(bulk.buffer.GetRefusedCount(), one.buffer.GetRefusedCount()) << label;
    EXPECT_EQ(Words(bulk), Words(one)) << label;
    EXPECT_EQ(Drawn(*bulk.list), Drawn(*one.list)) << label;
    // The items appended afterwards land where they would have: the list
    // goes on from the same chunk and asks for the next at the same time.
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(bulk.list->Append(candidates[1].entity, 2000 + k), one.list->Append(candidates[1].entity, 2000 + k))
          << label << ", item " << k << " after";
      EXPECT_EQ(bulk.buffer.GetUsedBytes(), one.buffer.GetUsedBytes()) << label << ", item " << k << " after";
    }
    EXPECT_EQ(Words(bulk), Words(one)) << label << ", after";
    EXPECT_EQ(Drawn(*bulk.list), Drawn(*one.list)) << label << ", after";
  }

  std::vector<HGDrawEntityCandidate> candidates;
};

TEST_F(HGDrawEntityAppendMatchingTest, GivesWhatAppendingOneByOneGivesWhereverTheBufferRunsOut) {
  const std::vector<std::vector<Run>> runs = {
      {{0, kCandidates, ~0u, ~0u}},
      {{0, kCandidates, 1, ~0u}},
      {{2, 39, 2, 1}},
      {{0, kCandidates, 4, ~0u}},
      // A second run joins the first list: one that takes all, one that
      // takes some of the same candidates again, an empty one, one that
      // matches none.
      {{5, kCandidates, ~0u, ~0u}, {0, 20, 1, 2}, {3, 3, ~0u, ~0u}, {9, 30, 4, ~0u}, {0, 12, ~0u, 1}},
      // Runs that start and end inside stretches of equal masks.
      {{22, 37, ~0u, ~0u}, {27, 33, 2, ~0u}, {31, 34, 1, 1}},
  };
  const size_t capacities[] = {0,          kChunk / 2, kChunk,           kChunk + 8, 2 * kChunk + kChunk / 2,
                               3 * kChunk, 5 * kChunk, 7 * kChunk + 100, 64 * kChunk};
  for (size_t r = 0; r < runs.size(); ++r)
    for (size_t capacity : capacities)
      for (size_t lead : {size_t{0}, size_t{5}})
        for (int between : {0, 5}) {
          Compare({capacity, lead, between, runs[r]}, "runs " + std::to_string(r) + ", " + std::to_string(capacity) +
                                                          " bytes, lead " + std::to_string(lead) + ", between " +
                                                          std::to_string(between));
        }
}

TEST_F(HGDrawEntityAppendMatchingTest, ARunThatFitsIsOneListNewestFirst) {
  Scenario s{64 * kChunk, 0, 5, {{0, kCandidates, 1, ~0u}, {0, 4, ~0u, ~0u}}};
  Side side(s);
  Fill(side, s, true);
  std::vector<uint64_t> expected;
  for (int i = kCandidates; i-- > 0;)
    if (candidates[i].stageMask & 1) expected.push_back(candidates[i].user);
  for (int i = 4; i-- > 0;)
    expected.push_back(candidates[i].user);
  EXPECT_EQ(Drawn(*side.list), expected);
  EXPECT_EQ(side.buffer.GetRefusedCount(), 0u);
  // Stage 1 takes 23 of the 41: the list's first chunk and two more after
  // the other collector's first; the second run's four items fill the
  // list's last chunk and take one more, and the other collector's ninth
  // item takes its second.
  EXPECT_EQ(side.buffer.GetUsedBytes(), 6 * kChunk);
}

TEST(HGDrawEntityCandidateTest, RunsCountCandidatesThatCollectByMasksAndStretchesOfEqualMasks) {
  using C = HGDrawEntityCandidate;
  struct Case {
    C previous;
    bool hasPrevious, byMasks;
    uint32_t stages, groups;
    uint16_t maskRun, sameMasks;
  };
  const Case cases[] = {
      {{}, false, true, 1, 1, 1, 1},
      {{}, false, false, 1, 1, 0, 0},
      {{nullptr, 1, 1, 0, 4, 2}, true, true, 1, 1, 5, 3},
      {{nullptr, 1, 1, 0, 4, 2}, true, true, 1, 2, 5, 1},
      {{nullptr, 1, 1, 0, 4, 2}, true, true, 2, 1, 5, 1},
      {{nullptr, 1, 1, 0, 4, 2}, true, false, 1, 1, 0, 0},
      // After one that collects through its own Collect, a run starts.
      {{nullptr, 1, 1, 0, 0, 0}, true, true, 1, 1, 1, 1},
      // The longest run ends and the next starts again.
      {{nullptr, 1, 1, 0, C::kMaxRun, C::kMaxRun}, true, true, 1, 1, 1, 1},
      {{nullptr, 1, 1, 0, C::kMaxRun, 3}, true, true, 1, 1, 1, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    C candidate{nullptr, c.stages, c.groups, 0, 7, 7};
    candidate.FollowOn(c.hasPrevious ? &c.previous : nullptr, c.byMasks);
    EXPECT_EQ(candidate.maskRun, c.maskRun) << "case " << i;
    EXPECT_EQ(candidate.sameMasks, c.sameMasks) << "case " << i;
  }
}

TEST(HGFactoryEntityTest, ExhaustedMemoryMakesNoCollectorAndLeaksNothing) {
  graphics_test::TestHeap heap;
  TestAllocator allocator;
  HGSystem system(&allocator, 16, 4096);
  HGDrawEntityOrderingTableCollectorFactoryEntity ordering(&system, 0x80000001u, 4, 0, 1);
  HGDrawEntityAddOrderCollectorFactoryEntity addOrder(&system, 0x80000002u);
  HGDrawEntityRegionTreeCollectorFactoryEntity regionTree(&system, 0x80000003u);
  HGDrawContextFactoryEntity contexts(&system, 0x80000004u);
  alignas(8) uint8_t memory[1024];
  HGDrawEntityItemBuffer items(memory, sizeof memory);
  const size_t live = allocator.liveBlocks;
  // The bucket array fits, the collector does not.
  allocator.budget = 4 * sizeof(void*);
  EXPECT_EQ(ordering.CreateCollector(&items), nullptr);
  EXPECT_EQ(allocator.liveBlocks, live) << "the bucket array was given back";
  allocator.budget = 0;
  EXPECT_EQ(ordering.CreateCollector(&items), nullptr);
  EXPECT_EQ(addOrder.CreateCollector(&items), nullptr);
  EXPECT_EQ(regionTree.CreateCollector(&items), nullptr);
  EXPECT_EQ(contexts.CreateDrawContext(nullptr), nullptr);
  EXPECT_EQ(allocator.liveBlocks, live);
  allocator.budget = SIZE_MAX;
}

} // namespace

} // namespace hg_selector_collector_test
