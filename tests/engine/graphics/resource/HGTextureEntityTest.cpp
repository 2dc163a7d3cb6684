// Tests of texture and surface entities: what each creator records, what the
// render side makes of it, storage on demand, flushes and failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "tests/engine/graphics/resource/ResourceTestSupport.h"

namespace {

using namespace KSHG;
using resource_test::ResourceTest;

constexpr int32_t kBGRA = 45;

class TextureEntityTest : public ResourceTest {
public:
  device_test::ScopedGraphicsAllocators& Allocators() { return allocators; }
};

TEST_F(TextureEntityTest, CreatorsRecordTheirKindAndTheRenderSideMakesIt) {
  const HGTextureOptionsCopy renderTarget = {{{}, KSGR::KS_BIND_RENDER_TARGET}, 0};
  struct Case {
    const char* name;
    std::function<uint32_t(HGSystem*)> create;
    const char* seedClass;
    uint32_t width, height, mips, arraySize;
    int32_t bindKind;
    int32_t resourceKind = KSGR::KS_RESOURCE_TEXTURE_2D;
  };
  const Case cases[] = {
      {"2D", [](HGSystem* s) { return CreateTexture2DEntity(s, 64, 32, kBGRA, 3, nullptr); }, "HGTextureEntitySeed_2D",
       64, 32, 3, 1, 0},
      {"2D param", [&](HGSystem* s) { return CreateTexture2DEntity(s, 16, 16, kBGRA, 1, &renderTarget); },
       "HGTextureEntitySeed_2DParam", 16, 16, 1, 1, KSGR::KS_BIND_RENDER_TARGET},
      {"array", [](HGSystem* s) { return CreateTexture2DArrayEntity(s, 8, 8, 4, kBGRA, nullptr); },
       "HGTextureEntitySeed_2D", 8, 8, 1, 4, 0},
      {"cube", [](HGSystem* s) { return CreateTextureCubeEntity(s, 16, kBGRA, 1, 2, nullptr); },
       "HGTextureEntitySeed_Cube", 16, 16, 2, 6, 0, KSGR::KS_RESOURCE_TEXTURE_CUBE},
      {"cube param", [&](HGSystem* s) { return CreateTextureCubeEntity(s, 8, kBGRA, 2, 1, &renderTarget); },
       "HGTextureEntitySeed_CubeParam", 8, 8, 1, 12, KSGR::KS_BIND_RENDER_TARGET, KSGR::KS_RESOURCE_TEXTURE_CUBE},
  };
  for (const Case& c : cases) {
    const uint32_t handle = c.create(&System());
    // The seed sits right after the alignment word of the create command.
    const auto* seed =
        reinterpret_cast<const HGEntitySeed*>(static_cast<const uint8_t*>(System().GetCommandBuffer().GetBase()) + 8);
    EXPECT_STREQ(seed->GetRuntimeClass()->GetName(), c.seedClass) << c.name;
    Replay();
    HGTextureEntity* entity = Find<HGTextureEntity>(handle);
    ASSERT_NE(entity, nullptr) << c.name;
    const KSGR::KSTextureBase* texture = entity->GetTexture();
    ASSERT_NE(texture, nullptr) << c.name;
    EXPECT_EQ(texture->GetResourceKind(), c.resourceKind) << c.name;
    const bool is2D = c.resourceKind == KSGR::KS_RESOURCE_TEXTURE_2D;
    EXPECT_EQ(entity->GetTexture2D() != nullptr, is2D) << c.name;
    EXPECT_EQ(entity->GetTextureCube() != nullptr, !is2D) << c.name;
    EXPECT_TRUE(texture->IsValid()) << c.name;
    EXPECT_EQ(texture->GetWidth(), c.width) << c.name;
    EXPECT_EQ(texture->GetHeight(), c.height) << c.name;
    EXPECT_EQ(texture->GetMipCount(), c.mips) << c.name;
    EXPECT_EQ(texture->GetArraySize(), c.arraySize) << c.name;
    EXPECT_EQ(texture->GetBindKind(), c.bindKind) << c.name;
    HGTargetRect rect;
    entity->GetScissorRect(&rect);
    EXPECT_EQ(rect.right, static_cast<int32_t>(c.width)) << c.name;
    EXPECT_EQ(rect.bottom, static_cast<int32_t>(c.height)) << c.name;
    Release(handle);
    Replay();
  }
}

TEST_F(TextureEntityTest, ShareKindsHaveNoStorageAndReportOneByOne) {
  const uint32_t owner = CreateTexture2DEntity(&System(), 32, 32, kBGRA, 1, nullptr);
  const uint32_t handles[] = {CreateShareTexture2DEntity(&System(), owner, 32, 32, kBGRA, 1),
                              CreateShareForwardTexture2DEntity(&System(), owner, 32, 32, kBGRA, 1),
                              CreateShareTextureCubeEntity(&System(), owner, 32, kBGRA, 1, 1),
                              CreateShareForwardTextureCubeEntity(&System(), owner, 32, kBGRA, 1, 1)};
  Replay();
  for (uint32_t handle : handles) {
    HGTextureEntity* entity = Find<HGTextureEntity>(handle);
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(entity->GetTexture(), nullptr);
    EXPECT_FALSE(entity->GetTexture()->IsValid());
    HGTargetRect rect;
    entity->GetViewportRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1);
    EXPECT_EQ(rect.bottom, 1);
    Release(handle);
  }
  Release(owner);
}

TEST_F(TextureEntityTest, ResizeKeepsFormatArraySizeMipsAndBindKind) {
  const HGTextureOptionsCopy options = {{{}, KSGR::KS_BIND_RENDER_TARGET}, 0};
  const uint32_t handle = CreateTexture2DArrayEntity(&System(), 16, 16, 2, kBGRA, &options);
  Replay();
  HGTextureEntity* entity = Find<HGTextureEntity>(handle);
  entity->Resize(40, 20);
  const KSGR::KSTexture2D* texture = entity->GetTexture2D();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 40u);
  EXPECT_EQ(texture->GetHeight(), 20u);
  EXPECT_EQ(texture->GetFormat(), kBGRA);
  EXPECT_EQ(texture->GetArraySize(), 2u);
  EXPECT_EQ(texture->GetMipCount(), 1u);
  EXPECT_EQ(texture->GetBindKind(), KSGR::KS_BIND_RENDER_TARGET);
  EXPECT_EQ(LiveDeviceObjects(), 1u) << "the old texture is gone";
  Release(handle);
}

TEST_F(TextureEntityTest, WrapThenCallerReleaseLeavesTheEntitySoleOwner) {
  KSGR::KSTexture2D* texture = System().NewTexture2D();
  ASSERT_TRUE(texture->Create(4, 4, 1, kBGRA, 1, nullptr));
  const uint64_t before = graphics_test::ThreadHeapAllocations();
  const uint32_t handle = WrapTexture2D(&System(), texture);
  const uint32_t none = WrapTexture(&System(), nullptr);
  KSGR::KSTextureCube* cube = System().NewTextureCube();
  const uint32_t cubeHandle = WrapTextureCube(&System(), cube);
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), before);
  EXPECT_EQ(texture->GetRefCount(), 2) << "the reference is taken before the handle";
  KSGR::KSReleaseGfxObject(texture);
  KSGR::KSReleaseGfxObject(cube);
  Replay();
  EXPECT_EQ(Find<HGTextureEntity>(cubeHandle)->GetTexture2D(), nullptr);
  EXPECT_EQ(Find<HGTextureEntity>(cubeHandle)->GetTextureCube()->GetRefCount(), 1);
  Release(cubeHandle);
  HGTextureEntity* entity = Find<HGTextureEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetTexture2D()->GetRefCount(), 1);
  ASSERT_NE(Find<HGTextureEntity>(none), nullptr);
  EXPECT_EQ(Find<HGTextureEntity>(none)->GetTexture(), nullptr);
  HGTargetRect rect;
  Find<HGTextureEntity>(none)->GetViewportRect(&rect);
  EXPECT_EQ(rect.right, 1);
  Find<HGTextureEntity>(none)->Resize(8, 8);
  EXPECT_EQ(Find<HGTextureEntity>(none)->GetTexture(), nullptr);
  Release(handle);
  Release(none);
  Replay();
  EXPECT_EQ(LiveDeviceObjects(), 0u);
}

TEST_F(TextureEntityTest, FailuresLeaveNoTextureOrAnEmptyOneAndNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(TextureEntityTest&)> inject;
    bool object;
  };
  const Case cases[] = {
      {"object allocation", [](TextureEntityTest& t) { t.Allocators().objects.budget = 0; }, false},
      {"device texture",
       [](TextureEntityTest&) { platform::gpu::InjectFailure(platform::gpu::CallKind::CreateTexture, 0, 1); }, true},
  };
  for (const Case& c : cases) {
    const uint32_t handle = CreateTexture2DEntity(&System(), 8, 8, kBGRA, 1, nullptr);
    c.inject(*this);
    Replay();
    allocators.objects.budget = SIZE_MAX;
    HGTextureEntity* entity = Find<HGTextureEntity>(handle);
    ASSERT_NE(entity, nullptr) << c.name;
    EXPECT_EQ(entity->GetTexture() != nullptr, c.object) << c.name;
    if (c.object) {
      EXPECT_FALSE(entity->GetTexture2D()->IsValid()) << c.name;
    }
    Release(handle);
    Replay();
  }
}

TEST_F(TextureEntityTest, ExhaustedEntityHeapDropsTheWrappedReference) {
  KSGR::KSTexture2D* texture = System().NewTexture2D();
  // Fill the entity heap so no entity fits.
  std::vector<void*> blocks;
  while (void* block = heap.Get()->Allocate(4096))
    blocks.push_back(block);
  for (size_t size : {256u, 16u})
    while (void* block = heap.Get()->Allocate(size))
      blocks.push_back(block);
  const uint32_t handle = WrapTexture2D(&System(), texture);
  KSGR::KSReleaseGfxObject(texture);
  const HGReplayCounts counts = Replay();
  EXPECT_EQ(counts.created, 1u);
  EXPECT_EQ(Find<HGTextureEntity>(handle), nullptr);
  EXPECT_EQ(LiveDeviceObjects(), 0u) << "the seed's reference went with the failed creation";
  Release(handle);
  Replay();
  for (void* block : blocks)
    heap.Get()->Free(block);
  EXPECT_EQ(System().GetEntityManager().GetAllocatedCount(), 0u);
}

// Counts the storage operations the draw context's binding causes.
class CountingSurfaceEntity : public HGSurfaceEntity {
public:
  using HGSurfaceEntity::HGSurfaceEntity;
  void CreateRenderTarget() override {
    ++creates;
    HGSurfaceEntity::CreateRenderTarget();
  }
  void DestroyRenderTarget() override {
    ++destroys;
    HGSurfaceEntity::DestroyRenderTarget();
  }
  int creates = 0;
  int destroys = 0;
};

class CountingSurfaceSeed : public HGSurfaceEntitySeed_KSSurface {
public:
  using HGSurfaceEntitySeed_KSSurface::HGSurfaceEntitySeed_KSSurface;
  HGEntity* CreateEntity(HGSystem* s, uint32_t handle) const override {
    return HGNewEntity<CountingSurfaceEntity>(s, handle, *this);
  }
};

using SurfaceEntityTest = ResourceTest;

TEST_F(SurfaceEntityTest, StorageOnDemandOnlyWhenBoundWithout) {
  KSGR::KSTexture2D* target = System().NewTexture2D();
  ASSERT_TRUE(target->CreateRenderTarget(32, 16, 6, 1, nullptr, nullptr));
  KSGR::KSSurface* withStorage = target->GetSurface(0);
  KSGR::KSSurface* empty = System().NewSurface();
  const uint32_t handles[] = {HGRecordCreate<CountingSurfaceSeed>(&System(), {withStorage}, withStorage),
                              HGRecordCreate<CountingSurfaceSeed>(&System(), {empty}, empty)};
  KSGR::KSReleaseGfxObject(empty);
  Replay();
  struct Expect {
    int creates;
    int destroys;
    bool onDemandWhileBound;
  };
  const Expect expected[] = {{0, 0, false}, {1, 1, true}};
  for (int i = 0; i < 2; ++i) {
    auto* entity = static_cast<CountingSurfaceEntity*>(System().GetEntity(handles[i]));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->AcquireSurface(), entity->GetSurface());
    EXPECT_EQ(entity->IsOnDemand(), expected[i].onDemandWhileBound) << i;
    entity->ReleaseSurface();
    entity->ReleaseSurface(); // a second unbind frees nothing more
    EXPECT_EQ(entity->creates, expected[i].creates) << i;
    EXPECT_EQ(entity->destroys, expected[i].destroys) << i;
    EXPECT_FALSE(entity->IsOnDemand());
    Release(handles[i]);
  }
  target->Release();
  KSGR::KSReleaseGfxObject(target);
}

TEST_F(SurfaceEntityTest, DescriptionComesFromTheSeedOrTheWrappedSurface) {
  KSGR::KSTexture2D* target = System().NewTexture2D();
  KSGR::KSSurfaceParams params = {{1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_TRUE(target->CreateRenderTarget(48, 24, 6, 1, nullptr, &params));
  const uint32_t wrapped = WrapSurface(&System(), target->GetSurface(0));
  const uint32_t plain = CreateSurfaceEntity(&System(), 100, 50, 7, 9, nullptr);
  const uint32_t given = CreateSurfaceEntity(&System(), 10, 5, 7, 0, &params);
  const uint32_t shared = CreateShareSurfaceEntity(&System(), plain, 20, 10, 6, 0);
  Replay();
  HGSurfaceEntity* fromSurface = Find<HGSurfaceEntity>(wrapped);
  ASSERT_NE(fromSurface, nullptr);
  EXPECT_EQ(fromSurface->GetWidth(), 48);
  EXPECT_EQ(fromSurface->GetHeight(), 24);
  EXPECT_EQ(fromSurface->GetSurfaceKind(), 6);
  EXPECT_EQ(std::memcmp(&fromSurface->GetParams(), &params, sizeof params), 0);

  const uint8_t defaults[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1};
  for (uint32_t handle : {plain, shared}) {
    HGSurfaceEntity* entity = Find<HGSurfaceEntity>(handle);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(std::memcmp(&entity->GetParams(), defaults, sizeof defaults), 0);
    EXPECT_NE(entity->GetSurface(), nullptr);
    EXPECT_FALSE(entity->GetSurface()->IsValid());
  }
  EXPECT_EQ(std::memcmp(&Find<HGSurfaceEntity>(given)->GetParams(), &params, sizeof params), 0);
  HGSurfaceEntity* entity = Find<HGSurfaceEntity>(plain);
  EXPECT_EQ(entity->GetFurtherWord(), 9);
  entity->SetSize(7, 3);
  HGTargetRect rect;
  entity->GetScissorRect(&rect);
  EXPECT_EQ(rect.right, 7);
  EXPECT_EQ(rect.bottom, 3);
  for (uint32_t handle : {wrapped, plain, given, shared})
    Release(handle);
  Replay();
  target->Release();
  KSGR::KSReleaseGfxObject(target);
}

TEST_F(SurfaceEntityTest, FlushWithoutRectangleCopiesTheWholeSurface) {
  KSGR::KSTexture2D* source = System().NewTexture2D();
  ASSERT_TRUE(source->CreateRenderTarget(4, 4, 6, 1, nullptr, nullptr));
  std::memset(source->GetD3DObject()->GetWritableBytes(0), 0x3C, 4 * 4 * 4);
  const uint32_t surface = WrapSurface(&System(), source->GetSurface(0));
  const uint32_t texture = CreateTexture2DEntity(&System(), 4, 4, kBGRA, 1, nullptr);
  const uint32_t notTexture = CreateSurfaceEntity(&System(), 4, 4, 6, 0, nullptr);
  Replay();
  HGSurfaceEntity* entity = Find<HGSurfaceEntity>(surface);
  HGDrawContext* context = HGNewDrawContext(&System(), device);
  ASSERT_NE(context, nullptr);
  context->Begin();
  entity->FlushRenderTarget(context, notTexture, 0, nullptr, nullptr, 0, 0, nullptr, false);
  context->End();
  const uint8_t* copied = Find<HGTextureEntity>(texture)->GetTexture2D()->GetD3DObject()->GetBytes(0);
  EXPECT_EQ(copied[0], 0) << "a handle of another class names no texture";
  entity->FlushRenderTarget(context, texture, 0, nullptr, nullptr, 0, 0, nullptr, false);
  EXPECT_EQ(copied[0], 0) << "outside Begin..End there is no device context to copy with";
  context->Begin();
  entity->FlushRenderTarget(context, texture, 0, nullptr, nullptr, 0, 0, nullptr, false);
  entity->FlushRenderTargetOwn(context, nullptr);
  context->End();
  copied = Find<HGTextureEntity>(texture)->GetTexture2D()->GetD3DObject()->GetBytes(0);
  EXPECT_EQ(copied[0], 0x3C);
  EXPECT_EQ(copied[4 * 4 * 4 - 1], 0x3C);
  HGDestroyDrawContext(context);
  device->EndFrame(true);
  for (uint32_t handle : {surface, texture, notTexture})
    Release(handle);
  Replay();
  source->Release();
  KSGR::KSReleaseGfxObject(source);
}

TEST_F(SurfaceEntityTest, WithoutASurfaceObjectBindingAndFlushingDoNothing) {
  const uint32_t handle = CreateSurfaceEntity(&System(), 8, 8, 6, 0, nullptr);
  const uint32_t texture = CreateTexture2DEntity(&System(), 8, 8, kBGRA, 1, nullptr);
  allocators.objects.budget = 0;
  Replay();
  allocators.objects.budget = SIZE_MAX;
  HGSurfaceEntity* entity = Find<HGSurfaceEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetSurface(), nullptr);
  EXPECT_EQ(entity->AcquireSurface(), nullptr);
  EXPECT_FALSE(entity->IsOnDemand());
  entity->ReleaseSurface();
  entity->CreateRenderTarget();
  entity->DestroyRenderTarget();
  HGDrawContext* context = HGNewDrawContext(&System(), device);
  context->Begin();
  entity->FlushRenderTarget(context, texture, 0, nullptr, nullptr, 0, 0, nullptr, false);
  context->End();
  HGDestroyDrawContext(context);
  device->EndFrame(true);
  Release(handle);
  Release(texture);
}

} // namespace
