// Tests of the game entity factory: handles and create commands in call
// order, seed alignment, the draw-environment handle in seeds, the classes
// each create operation makes, and device-texture references.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "game/render/PyrnSceneEntity.h"
#include "game/render/PyrnWin32Util.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnEntityFactoryTest_test {
namespace {

using namespace NS_PYRN;

// A seed that needs a 16-byte boundary, as the point-light seeds do.
class alignas(16) WideSeed : public KSHG::HGEntitySeed {
public:
  float lanes[4] = {1, 2, 3, 4};
};

class EntityFactoryTest : public render_test::RenderFixture {
protected:
  // The create commands recorded so far: the handle, the alignment word and
  // the seed's offset from the payload start.
  struct Created {
    uint32_t handle;
    uint64_t alignment;
    uintptr_t seedAddress;
  };
  std::vector<Created> CreateCommands() {
    KSHG::HGCommandBuffer& recording = Recording();
    recording.Terminate();
    KSHG::HGCommandBuffer reader(recording.GetBase(), recording.GetSize());
    std::vector<Created> created;
    while (reader.NextCommand()) {
      if (reader.GetKind() != KSHG::kHGCommandCreate) continue;
      uint64_t alignment = 0;
      reader.Read(alignment, 8);
      const void* seed = reader.Take(8, alignment);
      created.push_back({reader.GetHandle(), alignment, reinterpret_cast<uintptr_t>(seed)});
    }
    return created;
  }
};

TEST_F(EntityFactoryTest, TwoCreationsGiveTwoHandlesAndCommandsInCallOrder) {
  Replay();
  const uint32_t first = factory->CreatePyrnBlockSceneEntity(1, 2);
  const uint32_t second = factory->CreatePyrnBlockSceneEntity(1, 2);
  const uint32_t wide = factory->Create<WideSeed>();
  EXPECT_NE(first, second);
  const std::vector<Created> created = CreateCommands();
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[0].handle, first);
  EXPECT_EQ(created[1].handle, second);
  EXPECT_EQ(created[2].handle, wide);
  EXPECT_EQ(created[0].alignment, 8u);
  EXPECT_EQ(created[0].seedAddress % 8, 0u);
  EXPECT_EQ(created[2].alignment, 16u);
  EXPECT_EQ(created[2].seedAddress % 16, 0u);
  Replay();
  auto* scene = Find<PyrnBlockSceneEntity>(second);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetArea(), 1);
  EXPECT_EQ(scene->GetBlock(), 2);
  for (uint32_t handle : {first, second, wide})
    KSHG::RecordRelease(Recording(), handle);
}

TEST_F(EntityFactoryTest, EachCreateOperationMakesItsClass) {
  const uint8_t flags[5] = {1, 2, 0xFF, 4, 5};
  struct Case {
    uint32_t handle;
    const char* name;
  };
  const Case cases[] = {
      {factory->CreatePyrnCommandDispatcherCustomEntity(), "PyrnCommandDispatcherCustomEntity"},
      {factory->CreatePyrnHgInfoEntity(), "PyrnHgInfoEntity"},
      {factory->CreatePyrnWin32UtilEntity(nullptr), "PyrnWin32UtilEntity"},
      {factory->CreateDbgDisableFlipWaitSceneEntity(), "DbgDisableFlipWaitSceneEntity"},
      {factory->CreatePyrnAreaSceneEntity(0), "PyrnAreaSceneEntity"},
      {factory->CreatePyrnBlockSceneEntity(100, 100), "PyrnBlockSceneEntity"},
      {factory->CreatePyrnDrawSceneEntity(), "PyrnDrawSceneEntity"},
      {factory->CreatePyrnDrawEntity(flags), "PyrnDrawEntity"},
      {factory->CreatePyrnTextureEntity_KSTexture2D(nullptr), "HGTextureEntity"},
  };
  Replay();
  for (const Case& c : cases) {
    EXPECT_STREQ(system->GetEntityName(c.handle), c.name);
    KSHG::RecordRelease(Recording(), c.handle);
  }
  EXPECT_STREQ(system->GetEntityName(environment->GetEntityHandle()), "DrawEnvManEntity");
}

TEST_F(EntityFactoryTest, SeedsCarryTheEnvironmentAndTheDrawFlags) {
  const uint8_t flags[5] = {1, 2, 0xFF, 4, 5};
  const uint32_t model = factory->CreatePyrnDrawEntity(flags);
  const uint32_t pass = factory->CreatePyrnDrawSceneEntity();
  Replay();
  auto* entity = Find<PyrnDrawEntity>(model);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetEnvironment(), Environment());
  EXPECT_EQ(Find<PyrnDrawSceneEntity>(pass)->GetEnvironment(), Environment());
  EXPECT_EQ(entity->GetDrawPropertiesPtr()->bytes[2], 1) << "of the third flag only bit 0";
  EXPECT_EQ(entity->GetDrawPropertiesPtr()->bytes[4], 5);
  KSHG::RecordRelease(Recording(), model);
  KSHG::RecordRelease(Recording(), pass);
}

TEST_F(EntityFactoryTest, DeviceTexturesTakeOneReferenceAndNullTakesNone) {
  KSGR::KSTexture2D* texture = system->NewTexture2D();
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->Create(4, 4, 1, 45, 1, nullptr));
  const uint32_t wrapped = factory->CreatePyrnTextureEntity_KSTexture2D(texture);
  EXPECT_EQ(texture->GetRefCount(), 2) << "the factory's reference goes to the entity";
  const uint32_t none = factory->CreatePyrnTextureEntity_KSTexture2D(nullptr);
  Replay();
  auto* entity = Find<KSHG::HGTextureEntity>(wrapped);
  ASSERT_NE(entity, nullptr);
  EXPECT_NE(Find<KSHG::HGTextureEntity>(none), nullptr);
  KSHG::RecordRelease(Recording(), wrapped);
  KSHG::RecordRelease(Recording(), none);
  Replay();
  EXPECT_EQ(texture->GetRefCount(), 1);
  KSGR::KSReleaseGfxObject(texture);
}

} // namespace
} // namespace PyrnEntityFactoryTest_test
