// Tests of scene entities: member order, references held per addition,
// removal, the abstract scene's seed and collection through a selector.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGDrawEntityCollector.h"
#include "engine/graphics/draw/HGFactoryEntity.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "tests/engine/graphics/draw/DrawTestSupport.h"

namespace hg_scene_entity_test {

namespace {

using namespace KSHG;
using draw_test::DrawTest;

// Notes its handle and the selector's culling masks when offered.
struct Offer {
  uint32_t handle;
  uint32_t intersecting;
};

class OfferLoggingEntity : public HGDrawEntity {
public:
  OfferLoggingEntity(HGSystem* system, uint32_t handle, std::vector<Offer>* log)
      : HGDrawEntity(system, handle, 1), log_(log) {}
  void Collect(HGDrawEntitySelector& selector) override {
    log_->push_back({GetHandle(), selector.GetIntersectingMask()});
    // Cull everything away, so the next member shows whether the scene
    // reset the masks.
    selector.Cull(HGAabb({0, 0, -100, 0}, {1, 1, -99, 0}));
  }

private:
  std::vector<Offer>* log_;
};

class OfferLoggingSeed : public HGEntitySeed {
public:
  explicit OfferLoggingSeed(std::vector<Offer>* l) : log(l) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<OfferLoggingEntity>(system, handle, log);
  }
  std::vector<Offer>* log;
};

class SceneTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    scene = CreateAddOrderSceneEntity(&System());
    for (uint32_t& member : members)
      member = HGRecordCreate<OfferLoggingSeed>(&System(), {}, &offers);
    camera = CreateCameraEntity(&System());
    Replay();
  }
  void TearDown() override {
    for (uint32_t handle : {scene, members[0], members[1], members[2], camera})
      if (System().GetEntity(handle)) Release(handle);
    Replay();
    DrawTest::TearDown();
  }
  int32_t Count(uint32_t handle) { return System().GetEntity(handle)->GetReferenceCount(); }
  HGAddOrderSceneEntity& Scene() { return *Find<HGAddOrderSceneEntity>(scene); }
  std::vector<uint32_t> CollectedOrder() {
    offers.clear();
    HGDrawEntitySelectorBuffer buffer(System().GetAllocator());
    HGDrawEntitySelector* selector = HGDrawEntitySelector::Create(&System(), buffer);
    selector->AddRegion(camera);
    Scene().Collect(*selector);
    std::vector<uint32_t> order;
    for (const Offer& offer : offers) {
      order.push_back(offer.handle);
      EXPECT_EQ(offer.intersecting, 1u) << "culling is reset before each member";
    }
    HGDrawEntitySelector::Destroy(selector);
    return order;
  }

  uint32_t scene = 0, camera = 0;
  uint32_t members[3] = {};
  std::vector<Offer> offers;
};

TEST_F(SceneTest, MembersAreOfferedNewestFirst) {
  for (uint32_t member : members)
    RecordSceneAddEntity(System().GetCommandBuffer(), scene, member);
  Replay();
  EXPECT_EQ(CollectedOrder(), (std::vector<uint32_t>{members[2], members[1], members[0]}));
  for (uint32_t member : members)
    EXPECT_EQ(Count(member), 2);
}

TEST_F(SceneTest, RemovingAMemberAddedTwiceGivesBackBothReferences) {
  RecordSceneAddEntity(System().GetCommandBuffer(), scene, members[0]);
  RecordSceneAddEntity(System().GetCommandBuffer(), scene, members[1]);
  RecordSceneAddEntity(System().GetCommandBuffer(), scene, members[0]);
  Replay();
  EXPECT_EQ(Count(members[0]), 3);
  EXPECT_EQ(Scene().GetMembers().size(), 3u);
  RecordSceneRemoveEntity(System().GetCommandBuffer(), scene, members[0]);
  RecordSceneRemoveEntity(System().GetCommandBuffer(), scene, members[2]); // not a member
  RecordSceneRemoveEntity(System().GetCommandBuffer(), scene, 0x80000000u | 0x3E);
  Replay();
  EXPECT_EQ(Count(members[0]), 1);
  EXPECT_EQ(Count(members[2]), 1) << "a non-member loses nothing";
  EXPECT_EQ(CollectedOrder(), (std::vector<uint32_t>{members[1]}));
  RecordSceneRemoveEntity(System().GetCommandBuffer(), scene, members[1]);
  Replay();
  EXPECT_TRUE(CollectedOrder().empty());
}

TEST_F(SceneTest, AMemberLivesAsLongAsTheSceneHoldsIt) {
  RecordSceneAddEntity(System().GetCommandBuffer(), scene, members[0]);
  Release(members[0]);
  Replay();
  ASSERT_NE(System().GetEntity(members[0]), nullptr);
  EXPECT_EQ(Count(members[0]), 1);
  Release(scene);
  Replay();
  EXPECT_EQ(System().GetEntity(members[0]), nullptr) << "the scene's death was the member's";
}

TEST_F(SceneTest, DeadAndNonDrawHandlesAreNotAdded) {
  RecordSceneAddEntity(System().GetCommandBuffer(), scene, camera);
  RecordSceneAddEntity(System().GetCommandBuffer(), scene, 0x80000000u | 0x3E);
  RecordSceneAddEntity(System().GetCommandBuffer(), scene, scene);
  Replay();
  EXPECT_TRUE(Scene().GetMembers().empty());
  EXPECT_EQ(Count(camera), 1);
  EXPECT_EQ(Count(scene), 1) << "a scene does not hold itself";
}

TEST_F(SceneTest, TheAbstractScenesSeedMakesAPlainRegionEntity) {
  const uint32_t plain = HGRecordCreate<HGSceneEntitySeed>(&System(), {}, 0x3u);
  Replay();
  HGEntity* entity = System().GetEntity(plain);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetRuntimeClass(), KSRF::KSRuntimeClassImpl<HGRegionEntity>::GetInstance());
  EXPECT_EQ(Find<HGRegionEntity>(plain)->GetDrawStageMask(), 0x3u);
  for (uint32_t kind : {kHGCommandSceneHook, kHGCommandSceneAddEntity, kHGCommandSceneRemoveEntity}) {
    uint8_t memory[128] = {};
    HGCommandBuffer buffer(memory, sizeof memory);
    HGRecordCommand<kHGCommandSceneAddEntity>(buffer, plain, members[0]);
    buffer.Terminate();
    buffer.Reset();
    ASSERT_TRUE(buffer.NextCommand());
    EXPECT_FALSE(entity->ExecuteCommand(kind, buffer)) << "unhandled kind " << kind;
  }
  uint8_t memory[64] = {};
  HGCommandBuffer empty(memory, sizeof memory);
  EXPECT_TRUE(Scene().ExecuteCommand(kHGCommandSceneHook, empty)) << "a real scene takes the hook kind";
  Release(plain);
}

// Members of the mixed scene below. A member either collects by its masks,
// or through its own Collect, which may first cull every camera away.
enum class Way { kMasks, kOwn, kOwnCulled };

class MixedEntity : public HGDrawEntity {
public:
  MixedEntity(HGSystem* system, uint32_t handle, uint32_t stages, uint32_t groups, Way way, std::vector<uint64_t>* log)
      : HGDrawEntity(system, handle, stages, groups), way_(way), log_(log) {
    if (way == Way::kMasks) SetCollectsByMasks();
  }
  void Collect(HGDrawEntitySelector& selector) override {
    if (way_ == Way::kMasks) return HGDrawEntity::Collect(selector);
    if (way_ == Way::kOwnCulled) selector.Cull(HGAabb({0, 0, -100, 0}, {1, 1, -99, 0}));
    MatchDrawEntitySelectors(selector, this, GetHandle() | uint64_t{1} << 40);
  }
  void Draw(HGDrawContext&, uint64_t user) override { log_->push_back(user); }

private:
  Way way_;
  std::vector<uint64_t>* log_;
};

class MixedSeed : public HGEntitySeed {
public:
  MixedSeed(uint32_t s, uint32_t g, Way w, std::vector<uint64_t>* l) : stages(s), groups(g), way(w), log(l) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<MixedEntity>(system, handle, stages, groups, way, log);
  }
  uint32_t stages, groups;
  Way way;
  std::vector<uint64_t>* log;
};

// Another selector class: the scene cannot know how it resets its culling,
// so it offers every member through Collect, the way all members went
// before scenes matched runs themselves.
class OfferEverySelector : public HGDrawEntitySelector {
public:
  using HGDrawEntitySelector::HGDrawEntitySelector;
};

struct EntrySpec {
  bool orderingTable;
  uint32_t requiredMask; // 1 is the camera's bit, 2 a camera never registered
  uint32_t stageMask;
  uint32_t groupMask;
};

// What one collection gave: each entry's draw list, and the culling masks
// it left.
struct Collected {
  std::vector<std::vector<uint64_t>> lists;
  uint32_t intersecting = 0;
  uint32_t inside = 0;
  uint32_t refused = 0;
  bool operator==(const Collected&) const = default;
};

class MixedSceneTest : public DrawTest {
protected:
  static constexpr int kMembers = 24;

  void SetUp() override {
    DrawTest::SetUp();
    scene = CreateAddOrderSceneEntity(&System());
    camera = CreateCameraEntity(&System());
    orderingTable = CreateOrderingTableCollectorFactoryEntity(&System(), 4, 0.0f, 100.0f);
    for (int i = 0; i < MemberCount(); ++i)
      AddMember(WayOf(i), i);
    Replay();
    context = HGNewDrawContext(&System(), device);
  }
  virtual int MemberCount() const { return kMembers; }
  virtual Way WayOf(int i) const { return i % 4 == 1 ? Way::kOwnCulled : i % 4 == 3 ? Way::kOwn : Way::kMasks; }
  // Stages i % 3 + 1 and groups i % 2 + 1, so masks cut every run.
  virtual uint32_t StagesOf(int i) const { return static_cast<uint32_t>(i % 3 + 1); }
  virtual uint32_t GroupsOf(int i) const { return static_cast<uint32_t>(i % 2 + 1); }
  void AddMember(Way way, int i) {
    const uint32_t member = HGRecordCreate<MixedSeed>(&System(), {}, StagesOf(i), GroupsOf(i), way, &drawn);
    handles.push_back(member);
    RecordSceneAddEntity(System().GetCommandBuffer(), scene, member);
    Release(member);
  }
  void TearDown() override {
    HGDestroyDrawContext(context);
    for (uint32_t handle : {scene, camera, orderingTable})
      Release(handle);
    Replay();
    DrawTest::TearDown();
  }

  // Collects the scene through the given selector into entries made from
  // the specs, with items bytes of draw lists, then draws each list.
  Collected Run(HGDrawEntitySelector& selector, const std::vector<EntrySpec>& specs, size_t items) {
    std::vector<uint8_t> memory(items);
    HGDrawEntityItemBuffer itemBuffer(memory.data(), memory.size());
    HGDrawEntitySelectorBuffer selectorBuffer(System().GetAllocator());
    selector.AddRegion(camera);
    std::vector<HGDrawEntityCollector*> collectors;
    for (const EntrySpec& spec : specs)
      collectors.push_back(selector.AddCollector(spec.orderingTable ? orderingTable : 0, &itemBuffer, &selectorBuffer,
                                                 spec.requiredMask, spec.stageMask, spec.groupMask));
    Find<HGAddOrderSceneEntity>(scene)->Collect(selector);
    Collected result;
    result.intersecting = selector.GetIntersectingMask();
    result.inside = selector.GetInsideMask();
    result.refused = itemBuffer.GetRefusedCount();
    for (HGDrawEntityCollector* collector : collectors) {
      drawn.clear();
      if (collector) collector->Draw(*context);
      result.lists.push_back(drawn);
    }
    selector.~HGDrawEntitySelector();
    return result;
  }
  Collected Matched(const std::vector<EntrySpec>& specs, size_t items = 16u << 10) {
    HGDrawEntitySelectorBuffer buffer(System().GetAllocator());
    HGDrawEntitySelector* selector = HGDrawEntitySelector::Create(&System(), buffer);
    return Run(*selector, specs, items);
  }
  Collected Offered(const std::vector<EntrySpec>& specs, size_t items = 16u << 10) {
    alignas(OfferEverySelector) unsigned char memory[sizeof(OfferEverySelector)];
    return Run(*new (memory) OfferEverySelector(&System()), specs, items);
  }
  uint64_t Own(int i) const { return handles[i] | uint64_t{1} << 40; }

  uint32_t scene = 0, camera = 0, orderingTable = 0;
  std::vector<uint32_t> handles;
  std::vector<uint64_t> drawn;
  HGDrawContext* context = nullptr;
};

TEST_F(MixedSceneTest, RunsMatchedByTheSceneGiveWhatCollectingEachMemberGives) {
  const std::vector<std::vector<EntrySpec>> cases = {
      {{false, 1, ~0u, ~0u}},
      {{false, 0, ~0u, ~0u}},
      {{false, 1, 1, ~0u}, {false, 0, 2, 2}},
      {{false, 2, ~0u, ~0u}, {false, 1, 1, 1}},
      {{true, 0, ~0u, ~0u}},
      {{false, 1, 4, ~0u}, {true, 1, 3, 1}, {false, 0, 2, ~0u}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    const Collected matched = Matched(cases[c]);
    EXPECT_EQ(matched, Offered(cases[c])) << "case " << c;
    EXPECT_EQ(matched.intersecting, 1u) << "culling is left reset, case " << c;
  }
  // Newest first; the members that cull are seen only by the entry that
  // needs no camera.
  std::vector<uint64_t> seen, all;
  for (int i = kMembers - 1; i >= 0; --i) {
    const uint64_t user = i % 4 == 0 || i % 4 == 2 ? handles[i] : Own(i);
    all.push_back(user);
    if (i % 4 != 1) seen.push_back(user);
  }
  EXPECT_EQ(Matched(cases[0]).lists[0], seen);
  EXPECT_EQ(Matched(cases[1]).lists[0], all);
  std::vector<uint64_t> stage2group2;
  for (int i = kMembers - 1; i >= 0; --i)
    if ((i % 3 + 1) & 2 && i % 2 == 1) stage2group2.push_back(i % 4 == 1 || i % 4 == 3 ? Own(i) : handles[i]);
  EXPECT_EQ(Matched(cases[2]).lists[1], stage2group2);
  EXPECT_TRUE(Matched(cases[3]).lists[0].empty()) << "an unregistered camera sees nothing";
}

TEST_F(MixedSceneTest, AnExhaustedItemBufferRefusesTheSameMembers) {
  // Each collector takes a chunk when made; a third chunk goes to the first
  // that fills its own, and then the buffer refuses.
  const size_t chunk = HGDrawEntityItemChunks::kItemsPerChunk * sizeof(HGDrawEntityItem);
  const std::vector<EntrySpec> two = {{false, 0, ~0u, ~0u}, {false, 0, 1, ~0u}};
  const Collected matched = Matched(two, 3 * chunk);
  EXPECT_EQ(matched, Offered(two, 3 * chunk));
  EXPECT_EQ(matched.lists[0].size(), 16u);
  EXPECT_GT(matched.refused, 0u);
  const std::vector<EntrySpec> one = {{false, 1, ~0u, ~0u}};
  EXPECT_EQ(Matched(one, chunk), Offered(one, chunk));
}

TEST_F(MixedSceneTest, RemovedMembersLeaveTheRuns) {
  for (int i = 0; i < kMembers; i += 2)
    RecordSceneRemoveEntity(System().GetCommandBuffer(), scene, handles[i]);
  Replay();
  std::vector<uint64_t> left;
  for (int i = kMembers - 1; i >= 0; i -= 2)
    left.push_back(Own(i));
  const std::vector<EntrySpec> any = {{false, 0, ~0u, ~0u}};
  EXPECT_EQ(Matched(any).lists[0], left);
  EXPECT_EQ(Find<HGAddOrderSceneEntity>(scene)->GetMembers().size(), static_cast<size_t>(kMembers / 2));
}

// Long runs of members that collect by their masks, cut by one member with
// its own Collect: runs cross item chunks, and a small buffer runs out in
// the middle of one.
class LongRunSceneTest : public MixedSceneTest {
protected:
  static constexpr int kLong = 41;
  int MemberCount() const override { return kLong; }
  Way WayOf(int i) const override { return i == 17 ? Way::kOwn : Way::kMasks; }
  // Stretches of equal masks, which the scene matches once, cut by the
  // member with its own Collect and by the removals below.
  uint32_t StagesOf(int i) const override { return static_cast<uint32_t>(i / 4 % 3 + 1); }
  uint32_t GroupsOf(int i) const override { return static_cast<uint32_t>(i / 6 % 2 + 1); }
  uint64_t User(int i) const { return i == 17 ? Own(i) : handles[i]; }
};

TEST_F(LongRunSceneTest, RunsGiveWhatCollectingEachMemberGivesWhereverTheBufferRunsOut) {
  const size_t chunk = HGDrawEntityItemChunks::kItemsPerChunk * sizeof(HGDrawEntityItem);
  const std::vector<std::vector<EntrySpec>> cases = {
      {{false, 1, ~0u, ~0u}},
      {{false, 0, 2, 1}},
      {{false, 2, ~0u, ~0u}},
      {{false, 0, 1, ~0u}, {false, 0, 2, 2}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    for (size_t items : {size_t{0}, chunk / 2, chunk, chunk + 8, 2 * chunk + chunk / 2, 3 * chunk, 16 * chunk}) {
      const Collected matched = Matched(cases[c], items);
      EXPECT_EQ(matched, Offered(cases[c], items)) << "case " << c << ", " << items << " bytes";
    }
  }
  // Everyone, newest first, in one list of six chunks.
  std::vector<uint64_t> all;
  for (int i = kLong - 1; i >= 0; --i)
    all.push_back(User(i));
  EXPECT_EQ(Matched(cases[0]).lists[0], all);
  // Stage 2 and group 1: stage masks 2 and 3, group mask 1.
  std::vector<uint64_t> some;
  for (int i = kLong - 1; i >= 0; --i)
    if (StagesOf(i) & 2 && GroupsOf(i) & 1) some.push_back(User(i));
  EXPECT_EQ(Matched(cases[1]).lists[0], some);
  // Two chunks and a half: the first sixteen the newest members, every one
  // after them refused, the member with its own Collect included.
  const Collected cut = Matched(cases[0], 2 * chunk + chunk / 2);
  EXPECT_EQ(cut.lists[0], std::vector<uint64_t>(all.begin(), all.begin() + 16));
  EXPECT_EQ(cut.refused, static_cast<uint32_t>(kLong - 16));
}

TEST_F(LongRunSceneTest, RemovingAndAddingMembersJoinsAndExtendsRuns) {
  // The member with its own Collect and two beside it go; the runs on
  // either side become one, and members added later extend it.
  for (int i : {16, 17, 30})
    RecordSceneRemoveEntity(System().GetCommandBuffer(), scene, handles[i]);
  AddMember(Way::kMasks, kLong);
  AddMember(Way::kOwn, kLong + 1);
  AddMember(Way::kMasks, kLong + 2);
  Replay();
  std::vector<uint64_t> expected;
  for (int i = kLong + 2; i >= 0; --i)
    if (i != 16 && i != 17 && i != 30) expected.push_back(i == kLong + 1 ? Own(i) : handles[i]);
  const std::vector<EntrySpec> any = {{false, 0, ~0u, ~0u}};
  EXPECT_EQ(Matched(any).lists[0], expected);
  const size_t chunk = HGDrawEntityItemChunks::kItemsPerChunk * sizeof(HGDrawEntityItem);
  for (size_t items : {chunk + chunk / 2, 4 * chunk + 8})
    EXPECT_EQ(Matched(any, items), Offered(any, items)) << items << " bytes";
  // Stretches of equal masks counted afresh where members left.
  const std::vector<std::vector<EntrySpec>> some = {{{false, 0, 2, 1}}, {{false, 0, 1, 2}, {false, 0, 4, 1}}};
  for (size_t c = 0; c < some.size(); ++c)
    EXPECT_EQ(Matched(some[c]), Offered(some[c])) << "case " << c;
}

} // namespace

} // namespace hg_scene_entity_test
