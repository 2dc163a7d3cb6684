// Tests of the game's render targets: render textures and the surfaces that
// borrow their device surfaces, the cube render texture, the render-target
// manager's table, creation, resizing and release, and the gamma-ramp pass.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "game/render/PyrnRenderTextureEntity.h"
#include "game/render/RenderTargetManImp.h"
#include "game/render/SetGammaRampSceneEntity.h"
#include "tests/game/render/RenderTestSupport.h"

namespace RenderTargetManTest_test {
namespace {

using namespace NS_PYRN;

class RenderTextureTest : public render_test::RenderFixture {
protected:
  uint32_t MakeTexture(int32_t w, int32_t h, int32_t format, int32_t mips) {
    return factory->CreatePyrnRenderTextureEntity(w, h, format, mips, {}, KSHG::HGDefaultSurfaceParams());
  }
  void Release(uint32_t handle) { KSHG::RecordRelease(Recording(), handle); }
};

TEST_F(RenderTextureTest, Mip0SurfaceIsBorrowedAndMipBeyondTheCountHasNone) {
  const uint32_t texture = MakeTexture(8, 4, kRenderFormatR16G16B16A16F, 1);
  const uint32_t mip0 = factory->CreatePyrnTextureSurfaceEntity(texture);
  const uint32_t mip1 = factory->CreatePyrnTextureSurfaceEntity_CubeFace(texture, 0, 1);
  Replay();
  auto* entity = Find<PyrnRenderTextureEntity>(texture);
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(entity->GetTexture2D(), nullptr);
  KSGR::KSSurface* own = entity->GetTexture2D()->GetSurface(0);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(entity->GetMip0Surface(), own);
  auto* surface = Find<PyrnTextureSurfaceEntity>(mip0);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->AcquireSurface(), own);
  EXPECT_EQ(surface->GetWidth(), 8);
  EXPECT_EQ(surface->GetHeight(), 4);
  // Borrowed: the framework's storage operations must not drop the view.
  surface->DestroyRenderTarget();
  surface->ReleaseSurface();
  EXPECT_TRUE(own->IsValid());
  EXPECT_EQ(surface->GetTextureEntity(), entity);
  EXPECT_EQ(Find<PyrnTextureSurfaceEntity>(mip1)->AcquireSurface(), nullptr);
  for (uint32_t handle : {mip0, mip1, texture})
    Release(handle);
}

TEST_F(RenderTextureTest, FormatChoosesDepthOrColourBindingForTwoDAndCube) {
  struct Case {
    int32_t format;
    bool cube;
    bool depth;
  };
  for (const Case& c :
       {Case{kRenderFormatDepth24Stencil8, false, true}, Case{kRenderFormatR16G16B16A16F, false, false},
        Case{kRenderFormatDepth24Stencil8, true, true}, Case{kRenderFormatR16G16B16A16F, true, false}}) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << (c.cube ? " cube" : " 2D"));
    const uint32_t texture =
        c.cube ? factory->CreatePyrnRenderTextureCubeEntity(4, c.format, 2, {}, {}) : MakeTexture(4, 4, c.format, 1);
    Replay();
    auto* entity = Find<PyrnRenderTextureEntity>(texture);
    ASSERT_NE(entity, nullptr);
    const KSGR::KSTextureBase* made = entity->GetTexture();
    ASSERT_NE(made, nullptr);
    const int32_t bind = made->GetBindKind();
    EXPECT_EQ((bind & KSGR::KS_BIND_DEPTH_STENCIL) != 0, c.depth) << bind;
    EXPECT_EQ((bind & KSGR::KS_BIND_RENDER_TARGET) != 0, !c.depth) << bind;
    Release(texture);
    Replay();
  }
}

TEST_F(RenderTextureTest, CubeFacesHaveOneSurfacePerFaceAndMip) {
  const uint32_t cube = factory->CreatePyrnRenderTextureCubeEntity(8, kRenderFormatR16G16B16A16F, 2, {}, {});
  const uint32_t last = factory->CreatePyrnTextureSurfaceEntity_CubeFace(cube, 5, 1);
  const uint32_t beyond = factory->CreatePyrnTextureSurfaceEntity_CubeFace(cube, 5, 2);
  const uint32_t badFace = factory->CreatePyrnTextureSurfaceEntity_CubeFace(cube, 6, 0);
  Replay();
  auto* entity = Find<PyrnRenderTextureEntity>(cube);
  ASSERT_NE(entity->GetTextureCube(), nullptr);
  EXPECT_EQ(entity->GetMip0Surface(), nullptr);
  EXPECT_EQ(Find<PyrnTextureSurfaceEntity>(last)->AcquireSurface(), entity->GetTextureCube()->GetSurface(5, 1));
  EXPECT_NE(Find<PyrnTextureSurfaceEntity>(last)->AcquireSurface(), nullptr);
  EXPECT_EQ(Find<PyrnTextureSurfaceEntity>(beyond)->AcquireSurface(), nullptr);
  EXPECT_EQ(Find<PyrnTextureSurfaceEntity>(badFace)->AcquireSurface(), nullptr);
  for (uint32_t handle : {last, beyond, badFace, cube})
    Release(handle);
}

TEST_F(RenderTextureTest, SurfaceKeepsItsTextureAliveAndUnknownTextureGivesNone) {
  const uint32_t texture = MakeTexture(4, 4, kRenderFormatR16F, 1);
  const uint32_t surface = factory->CreatePyrnTextureSurfaceEntity(texture);
  const uint32_t orphan = factory->CreatePyrnTextureSurfaceEntity(0x7777u);
  Replay();
  Release(texture);
  Replay();
  auto* borrowed = Find<PyrnTextureSurfaceEntity>(surface);
  ASSERT_NE(borrowed, nullptr);
  ASSERT_NE(borrowed->GetTextureEntity(), nullptr);
  EXPECT_NE(borrowed->AcquireSurface(), nullptr);
  EXPECT_EQ(Find<PyrnTextureSurfaceEntity>(orphan)->AcquireSurface(), nullptr);
  Release(surface);
  Release(orphan);
}

TEST_F(RenderTextureTest, RebindFollowsTheRebuiltDepthTextureAndIgnoresUnknownHandles) {
  const uint32_t depth = MakeTexture(8, 8, kRenderFormatDepth24Stencil8, 1);
  const uint32_t readOnly = factory->CreatePyrnTextureSurfaceEntity_ReadOnlyDepth(depth);
  Replay();
  auto* texture = Find<PyrnRenderTextureEntity>(depth);
  auto* surface = Find<PyrnTextureSurfaceEntity>(readOnly);
  KSGR::KSSurface* before = surface->AcquireSurface();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before, texture->GetTexture2D()->GetReadOnlyDepthSurface());
  EXPECT_NE(before, texture->GetMip0Surface());

  surface->Rebind(system, 0x7777u);
  EXPECT_EQ(surface->AcquireSurface(), before);
  EXPECT_EQ(surface->GetTextureEntity(), texture);

  texture->Resize(16, 12);
  EXPECT_EQ(texture->GetTexture2D()->GetWidth(), 16u);
  surface->Rebind(system, depth);
  KSGR::KSSurface* after = surface->AcquireSurface();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after, texture->GetTexture2D()->GetReadOnlyDepthSurface());
  EXPECT_EQ(surface->GetWidth(), 16);
  EXPECT_EQ(surface->GetHeight(), 12);
  EXPECT_EQ(texture->GetReferenceCount(), 2);
  Release(readOnly);
  Release(depth);
}

TEST(RenderTargetTable, SizesFollowTheirRowRules) {
  struct Case {
    int32_t target;
    uint32_t width, height, expectW, expectH;
  };
  for (const Case& c : {
           Case{31, 1920, 1080, 30, 17},                                  // 1/64, rounded up
           Case{33, 1920, 1080, 960, 540},                                // rounded half
           Case{33, 1921, 1080, 961, 540}, Case{7, 1921, 1080, 960, 540}, // truncated half
           Case{1, 1920, 1080, 2048, 2048}, Case{26, 1920, 1080, 1, 1}, Case{28, 1920, 1080, 256, 256},
           Case{45, 1, 1, 1, 1}, Case{24, 7, 7, 1, 1}, // truncation never reaches 0
       }) {
    SCOPED_TRACE(c.target);
    const RenderTargetRow* row = GetRenderTargetRow(c.target);
    ASSERT_NE(row, nullptr);
    uint32_t w = 0, h = 0;
    ComputeRenderTargetSize(*row, c.width, c.height, &w, &h);
    EXPECT_EQ(w, c.expectW);
    EXPECT_EQ(h, c.expectH);
  }
  EXPECT_EQ(GetRenderTargetRow(0), nullptr);
  EXPECT_EQ(GetRenderTargetRow(53), nullptr);
}

class TargetManTest : public render_test::RenderFixture {
protected:
  TargetManTest() { entityCount = 512; }
  KSHG::HGTextureEntity* Texture(const RenderTargetManImp& targets, int32_t target) {
    return Find<KSHG::HGTextureEntity>(targets.GetTexture(target));
  }
  void ExpectSize(const RenderTargetManImp& targets, int32_t target, uint32_t w, uint32_t h) {
    SCOPED_TRACE(target);
    KSHG::HGTextureEntity* texture = Texture(targets, target);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->GetTexture(), nullptr);
    EXPECT_EQ(texture->GetTexture()->GetWidth(), w);
    EXPECT_EQ(texture->GetTexture()->GetHeight(), h);
  }
};

TEST_F(TargetManTest, CreatesEveryTargetWithItsSurfacesAndReleasesThemAll) {
  std::set<uint32_t> handles;
  {
    RenderTargetManImp targets(*factory, 64, 36);
    for (int32_t target = 1; target <= kRenderTargetCount; ++target) {
      EXPECT_NE(targets.GetTexture(target), 0u) << target;
      handles.insert(targets.GetTexture(target));
      if (target <= kRenderTextureCount && target != kRenderTargetCube) {
        EXPECT_NE(targets.GetSurface(target), 0u) << target;
        handles.insert(targets.GetSurface(target));
      } else {
        EXPECT_EQ(targets.GetSurface(target), 0u) << target;
      }
    }
    for (int32_t face = 0; face < 6; ++face)
      for (int32_t mip = 0; mip < 9; ++mip)
        handles.insert(targets.GetCubeSurface(face, mip));
    EXPECT_EQ(targets.GetCubeSurface(6, 0), 0u);
    EXPECT_EQ(targets.GetCubeSurface(0, 9), 0u);
    handles.insert(targets.GetReadOnlyDepthSurface(2));
    handles.insert(targets.GetReadOnlyDepthSurface(18));
    EXPECT_EQ(targets.GetReadOnlyDepthSurface(12), 0u);
    handles.erase(0u);
    EXPECT_EQ(handles.size(), 52u + 29u + 54u + 2u);
    EXPECT_EQ(targets.GetMainColourTexture(), targets.GetSceneColourTexture());
    EXPECT_EQ(targets.GetMainColourSurface(), targets.GetSceneColourSurface());
    Replay();

    ExpectSize(targets, 1, 2048, 2048);
    ExpectSize(targets, 2, 64, 36);
    ExpectSize(targets, 7, 32, 18);
    ExpectSize(targets, 22, 16, 9);
    ExpectSize(targets, 31, 1, 1);
    ExpectSize(targets, 34, 8, 5);
    EXPECT_EQ(Texture(targets, 34)->GetTexture()->GetArraySize(), 16u);
    EXPECT_NE(Texture(targets, kRenderTargetCube)->GetTextureCube(), nullptr);
    auto* face = Find<PyrnTextureSurfaceEntity>(targets.GetCubeSurface(5, 8));
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->AcquireSurface(), nullptr);
    auto* readOnly = Find<PyrnTextureSurfaceEntity>(targets.GetReadOnlyDepthSurface(18));
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(readOnly->AcquireSurface(), Texture(targets, 18)->GetTexture2D()->GetReadOnlyDepthSurface());
  }
  Replay();
  for (uint32_t handle : handles)
    EXPECT_EQ(system->GetEntity(handle), nullptr) << handle;
}

TEST_F(TargetManTest, ResizeFollowsTheScreenExceptTheFixedTargets) {
  RenderTargetManImp targets(*factory, 64, 36);
  Replay();
  targets.Resize(130, 70, device, system);
  for (int32_t target : {1, 26, 27, 23})
    ExpectSize(targets, target,
               target == 1    ? 2048u
               : target == 23 ? 16u
                              : 1u,
               target == 1    ? 2048u
               : target == 23 ? 9u
                              : 1u);
  EXPECT_EQ(Texture(targets, kRenderTargetCube)->GetTextureCube()->GetWidth(), 256u);
  ExpectSize(targets, 2, 130, 70);
  ExpectSize(targets, 7, 65, 35);
  ExpectSize(targets, 22, 32, 17);
  ExpectSize(targets, 24, 16, 8);
  ExpectSize(targets, 31, 3, 2);
  ExpectSize(targets, 33, 65, 35);
  ExpectSize(targets, 52, 130, 70);
  EXPECT_EQ(Texture(targets, 45)->GetTexture()->GetArraySize(), 16u);
  // The surfaces follow, and the read-only depth views point at the rebuilt
  // depth textures.
  auto* surface = Find<PyrnTextureSurfaceEntity>(targets.GetSurface(2));
  EXPECT_EQ(surface->GetWidth(), 130);
  EXPECT_TRUE(surface->AcquireSurface()->IsValid());
  auto* readOnly = Find<PyrnTextureSurfaceEntity>(targets.GetReadOnlyDepthSurface(2));
  EXPECT_EQ(readOnly->AcquireSurface(), Texture(targets, 2)->GetTexture2D()->GetReadOnlyDepthSurface());
  EXPECT_EQ(readOnly->GetWidth(), 130);

  // A minimised window reports 0: nothing changes. 1 by 1 keeps every size
  // at least 1.
  targets.Resize(0, 0, device, system);
  ExpectSize(targets, 2, 130, 70);
  targets.Resize(1, 1, device, system);
  for (int32_t target : {2, 7, 24, 31, 45, 52})
    ExpectSize(targets, target, 1, 1);
}

class GammaRampTest : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    handle = factory->CreateSetGammaRampSceneEntity();
    Replay();
    entity = Find<SetGammaRampSceneEntity>(handle);
    ASSERT_NE(entity, nullptr);
    context.emplace(system, nullptr);
    context->SetDrawStage(24);
  }
  void TearDown() override {
    context.reset();
    KSHG::RecordRelease(Recording(), handle);
    RenderFixture::TearDown();
  }
  void Send(const GammaValues& values) {
    RecordSetGammaValues(Recording(), handle, values);
    Replay();
  }
  uint32_t handle = 0;
  SetGammaRampSceneEntity* entity = nullptr;
  std::optional<KSHG::HGDrawContext> context;
};

TEST_F(GammaRampTest, SameValuesTwiceBuildOneRampAndOnlyItsStageDraws) {
  EXPECT_EQ(entity->GetDrawStageMask(), kGammaRampStageMask);
  context->SetDrawStage(8);
  entity->Draw(*context, 0);
  EXPECT_EQ(entity->GetBuildCount(), 0u);
  context->SetDrawStage(24);
  entity->Draw(*context, 0);
  EXPECT_EQ(entity->GetBuildCount(), 1u);
  const GammaValues values = {{2.2f, 2.2f, 2.2f}, {1.1f, 1.1f, 1.1f}};
  for (int32_t frame = 0; frame < 2; ++frame) {
    Send(values);
    entity->Draw(*context, 0);
  }
  EXPECT_EQ(entity->GetBuildCount(), 2u);
  EXPECT_FALSE(entity->IsDirty());
}

TEST_F(GammaRampTest, BadGammasBecomeTheDefaultAndStopCountingAsChanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Send({{nan, 0.0f, -1.0f}, {inf, 2.2f, 2.2f}});
  entity->Draw(*context, 0);
  EXPECT_EQ(entity->GetValues().source[0], kDefaultGamma);
  EXPECT_EQ(entity->GetValues().source[1], kDefaultGamma);
  EXPECT_EQ(entity->GetValues().source[2], kDefaultGamma);
  EXPECT_EQ(entity->GetValues().display[0], kDefaultGamma);
  const uint32_t builds = entity->GetBuildCount();
  Send({{nan, 0.0f, -1.0f}, {inf, 2.2f, 2.2f}});
  entity->Draw(*context, 0);
  EXPECT_EQ(entity->GetBuildCount(), builds);
}

TEST(GammaRamp, IdentityAndExponentTwo) {
  KSGR::KSGammaRamp ramp;
  BuildGammaRamp({{2.2f, 2.2f, 2.2f}, {2.2f, 2.2f, 2.2f}}, &ramp);
  for (int32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(ramp.red[i], i * 256) << i;
    ASSERT_EQ(ramp.blue[i], i * 256) << i;
  }
  EXPECT_EQ(ramp.scale[0], 1.0f);
  BuildGammaRamp({{2.2f, 2.2f, 2.2f}, {1.1f, 2.2f, 2.2f}}, &ramp);
  EXPECT_FLOAT_EQ(ramp.scale[0], 2.0f);
  const float v = std::pow(128.0f / 255.0f, 2.2f / 1.1f);
  EXPECT_EQ(ramp.red[128], static_cast<uint32_t>(v * 65535.0f + 0.5f) & 0xFF00u);
  EXPECT_EQ(ramp.red[128], 0x4000); // (128/255)^2 = 0.2520 of 65535 = 16512
  EXPECT_EQ(ramp.green[128], 128 * 256);
  EXPECT_EQ(ramp.red[255], 0xFF00);
}

} // namespace
} // namespace RenderTargetManTest_test
