// Tests of scene entities: member order, references held per addition,
// removal, the abstract scene's seed and collection through a selector.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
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

} // namespace

} // namespace hg_scene_entity_test
