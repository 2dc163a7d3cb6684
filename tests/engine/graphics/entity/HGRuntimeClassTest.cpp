// Runtime classes of the graphics classes: every class built so far is
// registered under its name with its base link, casts follow the links, and
// destruction through a runtime class leaves objects of other classes alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/graphics/debug/HGDebugItem.h"
#include "engine/graphics/debug/HGDebugSystemEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGShapeEntity.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"

namespace {

using namespace KSHG;
using KSRF::KSRuntimeClass;
using KSRF::KSRuntimeClassImpl;

struct ClassEntry {
  const char* name;
  const char* base; // null: no base link
};

// The whole graphics class tree: every entity, seed, region, collector,
// buffer and debug class that takes part in the registry, with its base.
const ClassEntry kGraphicsClasses[] = {
    {"HGEntity", nullptr},
    {"HGEntitySeed", nullptr},
    {"HGDebugSystemEntity", "HGEntity"},
    {"HGDebugSystemEntitySeed", "HGEntitySeed"},
    {"HGDebugItem", nullptr},
    {"HGDebugItemGroup", "HGDebugItem"},
    {"HGCommandDispatcherCustomEntity", "HGEntity"},
    {"HGCommandDispatcherCustomEntitySeed", "HGEntitySeed"},
    {"HGCustomCommandEntity", "HGEntity"},
    {"HGCustomCommandEntitySeed", "HGEntitySeed"},
    {"HGRWBufferEntity", "HGEntity"},
    {"HGRWBufferEntitySeed", "HGEntitySeed"},
    {"HGRWBufferEntitySeed_KSRWBuffer", "HGEntitySeed"},
    {"HGScreenShotEntity", "HGEntity"},
    {"HGScreenShotEntitySeed", "HGEntitySeed"},
    {"HGCcmFontRendererEntity", "HGEntity"},
    {"HGCcmFontRendererEntitySeed", "HGEntitySeed"},
    {"HGCcmFontEntity", "HGEntity"},
    {"HGCcmFontEntitySeed", "HGEntitySeed"},
    {"HGVertexShaderEntity", "HGEntity"},
    {"HGFragmentShaderEntity", "HGEntity"},
    {"HGComputeShaderEntity", "HGEntity"},
    {"HGVertexShaderEntitySeed", "HGEntitySeed"},
    {"HGFragmentShaderEntitySeed", "HGEntitySeed"},
    {"HGComputeShaderEntitySeed", "HGEntitySeed"},
    {"HGVertexShaderEntitySeed_KSVertexShader", "HGEntitySeed"},
    {"HGFragmentShaderEntitySeed_KSPixelShader", "HGEntitySeed"},
    {"HGComputeShaderEntitySeed_KSComputeShader", "HGEntitySeed"},
    {"HGConstantBufferEntity", "HGEntity"},
    {"HGShaderConstantEntity", "HGEntity"},
    {"HGShaderContextEntity", "HGEntity"},
    {"HGShaderSetEntity", "HGEntity"},
    {"HGConstantBufferEntitySeed", "HGEntitySeed"},
    {"HGConstantBufferEntitySeed_KSConstantBuffer", "HGEntitySeed"},
    {"HGShaderConstantEntitySeed", "HGEntitySeed"},
    {"HGShaderContextEntitySeed", "HGEntitySeed"},
    {"HGShaderSetEntitySeed", "HGEntitySeed"},
    {"HGSurfaceEntity", "HGEntity"},
    {"HGSurfaceEntitySeed", "HGEntitySeed"},
    {"HGSurfaceEntitySeed_Share", "HGSurfaceEntitySeed"},
    {"HGSurfaceEntitySeed_ShareForward", "HGSurfaceEntitySeed_Share"},
    {"HGSurfaceEntitySeed_KSSurface", "HGEntitySeed"},
    {"HGTextureEntity", "HGEntity"},
    {"HGTextureEntitySeed_2D", "HGEntitySeed"},
    {"HGTextureEntitySeed_2DParam", "HGTextureEntitySeed_2D"},
    {"HGTextureEntitySeed_2D_Share", "HGTextureEntitySeed_2D"},
    {"HGTextureEntitySeed_2D_ShareForward", "HGTextureEntitySeed_2D_Share"},
    {"HGTextureEntitySeed_Cube", "HGEntitySeed"},
    {"HGTextureEntitySeed_CubeParam", "HGTextureEntitySeed_Cube"},
    {"HGTextureEntitySeed_Cube_Share", "HGTextureEntitySeed_Cube"},
    {"HGTextureEntitySeed_Cube_ShareForward", "HGTextureEntitySeed_Cube_Share"},
    {"HGTextureEntitySeed_KSTextureCube", "HGEntitySeed"},
    {"HGTextureEntitySeed_KSTexture", "HGEntitySeed"},
    {"HGTextureEntitySeed_KSTexture2D", "HGEntitySeed"},
    {"HGVertexBaseEntity", "HGEntity"},
    {"HGVertexEntity", "HGVertexBaseEntity"},
    {"HGMultiStreamVertexEntity", "HGVertexBaseEntity"},
    {"HGVertexDeclarationEntity", "HGEntity"},
    {"HGVertexDeclarationEntitySeed", "HGEntitySeed"},
    {"HGVertexBaseEntitySeed", "HGEntitySeed"},
    {"HGVertexEntitySeed", "HGVertexBaseEntitySeed"},
    {"HGMultiStreamVertexEntitySeed", "HGVertexBaseEntitySeed"},
    {"HGRegion", nullptr},
    {"HGAabb", "HGRegion"},
    {"HGFrustum", "HGRegion"},
    {"HGDrawEntity", "HGEntity"},
    {"HGRegionEntity", "HGDrawEntity"},
    {"HGDrawEntitySeed", "HGEntitySeed"},
    {"HGRegionEntitySeed", "HGDrawEntitySeed"},
    {"HGShapeDrawEntity", "HGDrawEntity"},
    {"HGShapePrimitiveDrawEntity", "HGShapeDrawEntity"},
    {"HGShapeDrawEntitySeed", "HGDrawEntitySeed"},
    {"HGShapePrimitiveDrawEntitySeed", "HGShapeDrawEntitySeed"},
    {"HGShapeShaderConstantEntity", "HGShaderConstantEntity"},
    {"HGShapeShaderContextEntity", "HGShaderContextEntity"},
    {"HGShapeShaderConstantEntitySeed", "HGShaderConstantEntitySeed"},
    {"HGShapeShaderContextEntitySeed", "HGShaderContextEntitySeed"},
    {"HGDrawContext", nullptr},
    {"HGDrawEntityItemBuffer", nullptr},
    {"HGDrawEntitySelectorBuffer", nullptr},
    {"HGCameraEntity", "HGEntity"},
    {"HGCameraEntitySeed", "HGEntitySeed"},
    {"HGSceneEntity", "HGRegionEntity"},
    {"HGAddOrderSceneEntity", "HGSceneEntity"},
    {"HGSceneEntitySeed", "HGRegionEntitySeed"},
    {"HGAddOrderSceneEntitySeed", "HGSceneEntitySeed"},
    {"HGDrawPlanContainerEntity", "HGEntity"},
    {"HGDrawPlanEntity", "HGDrawPlanContainerEntity"},
    {"HGPrecompiledDrawPlanEntity", "HGEntity"},
    {"HGDrawPlanContainerEntitySeed", "HGEntitySeed"},
    {"HGDrawPlanEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGPrecompiledDrawPlanEntitySeed", "HGEntitySeed"},
    {"HGDrawPlanExecutant", nullptr},
    {"HGDrawPlan_AddDrawPlanEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddDrawPlanEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_BeginTargetSurfaceEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_BeginTargetSurfaceEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_EndTargetSurfaceEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_EndTargetSurfaceEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddTargetSurfaceEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddTargetSurfaceEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_BeginTargetCameraEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_BeginTargetCameraEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_EndTargetCameraEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_EndTargetCameraEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_BeginTargetSceneEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_BeginTargetSceneEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_EndTargetSceneEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_EndTargetSceneEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddTargetSceneEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddTargetSceneEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddCreateRenderTargetEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddCreateRenderTargetEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddDestroyRenderTargetEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddDestroyRenderTargetEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddFlushRenderTargetEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddFlushRenderTargetEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddClearRenderTargetEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddClearRenderTargetEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddScreenShotEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddScreenShotEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddCullingCameraEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddCullingCameraEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddLightEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddLightEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddDrawContextFactoryEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddDrawContextFactoryEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddCollectorFactoryEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddCollectorFactoryEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddDrawStageMaskEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddDrawStageMaskEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddDrawGroupMaskEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddDrawGroupMaskEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddViewportEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddViewportEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddViewportRectEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddViewportRectEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddViewportZEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddViewportZEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddSurfaceViewportRectEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddSurfaceViewportRectEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddTextureViewportRectEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddTextureViewportRectEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddScissorBoxEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddScissorBoxEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddSurfaceScissorBoxEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddSurfaceScissorBoxEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddTextureScissorBoxEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddTextureScissorBoxEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawPlan_AddSwapTextureEntity", "HGDrawPlanContainerEntity"},
    {"HGDrawPlan_AddSwapTextureEntitySeed", "HGDrawPlanContainerEntitySeed"},
    {"HGDrawEntityCollector", nullptr},
    {"HGDrawEntityAddOrderCollector", "HGDrawEntityCollector"},
    {"HGDrawEntityOrderingTableCollector", "HGDrawEntityCollector"},
    {"HGDrawEntityRegionTreeCollector", "HGDrawEntityCollector"},
    {"HGFactoryEntity", "HGEntity"},
    {"HGDrawContextFactoryEntity", "HGFactoryEntity"},
    {"HGDrawEntityCollectorFactoryEntity", "HGFactoryEntity"},
    {"HGDrawEntityOrderingTableCollectorFactoryEntity", "HGDrawEntityCollectorFactoryEntity"},
    {"HGDrawEntityAddOrderCollectorFactoryEntity", "HGDrawEntityCollectorFactoryEntity"},
    {"HGDrawEntityRegionTreeCollectorFactoryEntity", "HGDrawEntityCollectorFactoryEntity"},
    {"HGFactoryEntitySeed", "HGEntitySeed"},
    {"HGDrawContextFactoryEntitySeed", "HGFactoryEntitySeed"},
    {"HGDrawEntityCollectorFactoryEntitySeed", "HGFactoryEntitySeed"},
    {"HGDrawEntityOrderingTableCollectorFactoryEntitySeed", "HGDrawEntityCollectorFactoryEntitySeed"},
    {"HGDrawEntityAddOrderCollectorFactoryEntitySeed", "HGDrawEntityCollectorFactoryEntitySeed"},
    {"HGDrawEntityRegionTreeCollectorFactoryEntitySeed", "HGDrawEntityCollectorFactoryEntitySeed"},
};

TEST(HGRuntimeClassTest, EveryGraphicsClassIsRegisteredWithItsBase) {
  for (const ClassEntry& entry : kGraphicsClasses) {
    KSRuntimeClass* runtimeClass = KSRuntimeClass::FindByName(entry.name);
    ASSERT_NE(runtimeClass, nullptr) << entry.name;
    EXPECT_STREQ(runtimeClass->GetName(), entry.name);
    EXPECT_EQ(std::u16string(runtimeClass->GetWideName()),
              std::u16string(entry.name, entry.name + std::strlen(entry.name)));
    if (entry.base) {
      KSRuntimeClass* base = KSRuntimeClass::FindByName(entry.base);
      ASSERT_NE(base, nullptr) << entry.base;
      EXPECT_EQ(runtimeClass->GetBaseClass(), base) << entry.name;
      EXPECT_FALSE(base->IsDerivedFrom(runtimeClass)) << entry.name;
    } else {
      EXPECT_EQ(runtimeClass->GetBaseClass(), nullptr) << entry.name;
    }
  }
  // The tree is closed: every base is itself one of the listed classes.
  for (const ClassEntry& entry : kGraphicsClasses) {
    if (!entry.base) continue;
    EXPECT_TRUE(std::any_of(std::begin(kGraphicsClasses), std::end(kGraphicsClasses), [&](const ClassEntry& other) {
      return std::strcmp(other.name, entry.base) == 0;
    })) << entry.base;
  }
  int registered = 0;
  for (auto it = KSRuntimeClass::BeginClasses(); it != KSRuntimeClass::EndClasses(); ++it) {
    const char* name = (*it)->GetName();
    if (name && std::strncmp(name, "HG", 2) == 0) ++registered;
  }
  EXPECT_EQ(registered, static_cast<int>(std::size(kGraphicsClasses)));
}

TEST(HGRuntimeClassTest, ObjectsAnswerTheirOwnClass) {
  graphics_test::SystemFixture f;
  HGDebugSystemEntity entity(&f.system, 0x80000000);
  HGDebugItemGroup group;
  HGDebugSystemEntitySeed seed;
  EXPECT_EQ(entity.GetRuntimeClass(), KSRuntimeClassImpl<HGDebugSystemEntity>::GetInstance());
  EXPECT_EQ(group.GetRuntimeClass(), KSRuntimeClassImpl<HGDebugItemGroup>::GetInstance());
  EXPECT_EQ(seed.GetRuntimeClass(), KSRuntimeClassImpl<HGDebugSystemEntitySeed>::GetInstance());
  EXPECT_EQ(KSRuntimeClassImpl<HGEntity>::GetInstance()->GetSize(), static_cast<int32_t>(sizeof(HGEntity)));
  HGDrawEntitySelectorBuffer selectors(f.heap.Get());
  unsigned char memory[64];
  HGDrawEntityItemBuffer items(memory, sizeof memory);
  EXPECT_STREQ(selectors.GetRuntimeClass()->GetName(), "HGDrawEntitySelectorBuffer");
  EXPECT_STREQ(items.GetRuntimeClass()->GetName(), "HGDrawEntityItemBuffer");
  HGShapePrimitiveDrawEntitySeed shapeSeed(0, ~0u, 0, 0, 0, 3, HGRegion::GetDefault());
  EXPECT_STREQ(shapeSeed.GetRuntimeClass()->GetName(), "HGShapePrimitiveDrawEntitySeed");
  EXPECT_TRUE(shapeSeed.GetRuntimeClass()->IsDerivedFrom(KSRuntimeClassImpl<HGDrawEntitySeed>::GetInstance()));
}

TEST(HGRuntimeClassTest, DynamicCastFollowsBaseLinksOneWay) {
  graphics_test::SystemFixture f;
  HGDebugSystemEntity derived(&f.system, 0x80000000);
  HGEntity plain(&f.system, 0x80000001);
  const KSRF::KSTypedArg derivedRef{derived.GetRuntimeClass(), &derived};
  const KSRF::KSTypedArg plainRef{plain.GetRuntimeClass(), &plain};
  EXPECT_EQ(KSRuntimeClassImpl<HGEntity>::DynamicCast(derivedRef), &derived);
  EXPECT_EQ(KSRuntimeClassImpl<HGDebugSystemEntity>::DynamicCast(plainRef), nullptr);
  EXPECT_EQ(KSRuntimeClassImpl<HGEntity>::DynamicCast(KSRF::KSTypedArg{plain.GetRuntimeClass(), nullptr}), nullptr);
}

TEST(HGRuntimeClassTest, DestroyInstanceOfAnotherClassOnlyClearsTheReference) {
  graphics_test::SystemFixture f;
  auto* plain = KSNewObject<HGEntity>(f.heap.Get(), &f.system, 0x80000001u);
  const size_t blocks = f.heap.LiveBlocks();
  KSRF::KSTypedArg reference{plain->GetRuntimeClass(), plain};
  KSRuntimeClassImpl<HGDebugSystemEntity>::GetInstance()->DestroyInstance(reference, nullptr);
  EXPECT_EQ(reference.object, nullptr);
  EXPECT_EQ(f.heap.LiveBlocks(), blocks);
  EXPECT_EQ(plain->GetHandle(), 0x80000001u);

  reference = {plain->GetRuntimeClass(), plain};
  KSRuntimeClassImpl<HGEntity>::GetInstance()->DestroyInstance(reference, nullptr);
  EXPECT_EQ(reference.object, nullptr);
  EXPECT_EQ(f.heap.LiveBlocks(), blocks - 1);
}

TEST(HGRuntimeClassTest, AnUnregisteredClassHasNoNames) {
  KSRuntimeClass* probe = KSRuntimeClassImpl<graphics_test::ProbeEntity>::GetInstance();
  EXPECT_EQ(probe->GetName(), nullptr);
  EXPECT_EQ(probe->GetWideName(), nullptr);
}

} // namespace
