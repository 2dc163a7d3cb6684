// Tests of the font entities: the game's loading order (renderer entity,
// font entity, renderer handle released, one kind 68 per page), registration
// while the font entity lives, page textures set, replaced and refused, an id
// registered already, the CCM renderer kept from CCM2 fonts, dead handles in
// seeds and commands, a queued glyph vector whose font went away, and
// nothing left alive after teardown.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/resource/HGCcmFontEntity.h"
#include "engine/graphics/resource/HGScreenShotEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "tests/engine/graphics/resource/ResourceTestSupport.h"
#include "tests/support/graphics/FontWriters.h"

namespace hg_ccm_font_entity_test {

namespace {

using namespace KSHG;
using KSGR::KSFontData;

constexpr int32_t kTextureFormat = kHGScreenShotFormatBGRA;

class FontEntityTest : public resource_test::ResourceTest {
protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_TRUE(System().CreateTextSystem());
    heapBaseline = heap.LiveBlocks();
  }
  void TearDown() override {
    for (KSGR::KSGlyphVector* vector : vectors)
      vector->Release();
    for (KSFontData* font : fonts) {
      EXPECT_EQ(font->GetRefCount(), 1) << "only the test's reference is left";
      font->Unref();
    }
    ResourceTest::TearDown();
    EXPECT_EQ(fontMemory.liveBlocks, 0u) << "font data left";
  }

  // A CCM font of the given pages (code 'A' + i on page i), or a one-page
  // CCM2 font with code 'A'.
  KSFontData* MakeFont(bool ccm2, uint8_t pages = 3) {
    if (ccm2) {
      font_writers::Ccm2Spec spec;
      font_writers::Ccm2Glyph glyph;
      glyph.code = 0x41;
      spec.glyphs = {glyph};
      images.push_back(font_writers::MakeCcm2(spec));
    } else {
      font_writers::CcmSpec spec;
      spec.pageCount = pages;
      spec.ranges.push_back({0x41, 0x41 + pages - 1, 0});
      for (int16_t page = 0; page < pages; ++page) {
        font_writers::CcmGlyph glyph;
        glyph.page = page;
        spec.glyphs.push_back(glyph);
      }
      images.push_back(font_writers::MakeCcm(spec));
    }
    const font_writers::Bytes& image = images.back();
    const KSGR::KSFontDataFactory maker(&fontMemory);
    KSFontData* font =
        ccm2 ? maker.CreateCCM2(image.data(), image.size()) : maker.CreateCCM(image.data(), image.size());
    font->Ref();
    fonts.push_back(font);
    return font;
  }

  // The game's loading order; returns the font entity's handle.
  uint32_t Load(int32_t id, KSFontData* font, const std::vector<uint32_t>& pageTextures = {}) {
    rendererHandle = CreateCcmFontRendererEntity(&System());
    const uint32_t handle = CreateCcmFontEntity(&System(), id, font, rendererHandle, images.back().data());
    Release(rendererHandle);
    for (uint32_t page = 0; page < pageTextures.size(); ++page)
      RecordSetPageTexture(System().GetCommandBuffer(), handle, page, pageTextures[page]);
    Replay();
    return handle;
  }

  // A texture entity whose handle the test no longer holds once kind 68 has
  // taken its own reference (call ReleaseTextures after the replay).
  uint32_t Texture() {
    const uint32_t handle = CreateTexture2DEntity(&System(), 4, 4, kTextureFormat, 1, nullptr);
    textures.push_back(handle);
    return handle;
  }
  void ReleaseTextures() {
    for (uint32_t handle : textures)
      Release(handle);
    textures.clear();
    Replay();
  }

  KSGR::KSTextSystem& Text() { return *System().GetTextSystem(); }
  KSGR::KSFontRegistry& Registry() { return Text().GetRegistry(); }

  KSGR::KSGlyphVector* Vector(int32_t id, KSFontData* font, uint32_t count) {
    KSGR::KSGlyphVector* vector = KSGR::KSGlyphVector::Create(&fontMemory);
    vectors.push_back(vector);
    const void* record = nullptr;
    if (auto* ccm = dynamic_cast<KSGR::KSFontDataCCM*>(font)) record = ccm->FindGlyph(0x41);
    if (auto* ccm2 = dynamic_cast<KSGR::KSFontDataCCM2*>(font)) record = ccm2->FindGlyph(0x41);
    for (uint32_t i = 0; i < count; ++i)
      vector->Push({{0, 16, 0, 16}, {0, 0, 32, 32}, 0x41, id, 0xFFFFFFFFu, record});
    return vector;
  }
  std::vector<uint32_t> Flush() {
    KSGR::KSDrawContext* context = device->GetMainDrawContext();
    context->GetD3DContext()->ClearDrawLog();
    Text().FlushBatch(*context);
    std::vector<uint32_t> counts;
    for (const platform::gpu::DrawRecord& record : context->GetD3DContext()->GetDrawLog())
      counts.push_back(record.call.count);
    return counts;
  }

  TestAllocator fontMemory{7601};
  std::vector<font_writers::Bytes> images;
  std::vector<KSFontData*> fonts;
  std::vector<KSGR::KSGlyphVector*> vectors;
  std::vector<uint32_t> textures;
  uint32_t rendererHandle = 0;
  size_t heapBaseline = 0;
};

TEST_F(FontEntityTest, TheLoadingOrderRegistersTheFontUntilTheFontEntityDies) {
  EXPECT_EQ(Text().GetRenderValue(), 7) << "the graphics system's passes leave shaders, blend and depth alone";
  KSFontData* font = MakeFont(false);
  const uint32_t handle = Load(7, font);
  auto* entity = Find<HGCcmFontEntity>(handle);
  auto* renderer = Find<HGCcmFontRendererEntity>(rendererHandle);
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(renderer, nullptr) << "the font entity holds the renderer entity";
  EXPECT_STREQ(System().GetEntityName(handle), "HGCcmFontEntity");
  EXPECT_STREQ(System().GetEntityName(rendererHandle), "HGCcmFontRendererEntity");
  EXPECT_EQ(renderer->GetReferenceCount(), 1);
  EXPECT_NE(dynamic_cast<KSGR::KSCCMFontRenderer*>(renderer->GetRenderer()), nullptr);
  EXPECT_EQ(font->GetRenderer(), renderer->GetRenderer());
  EXPECT_EQ(Registry().Find(7), font);
  EXPECT_EQ(entity->GetPageCount(), 3u);
  for (uint32_t page = 0; page < 3; ++page)
    EXPECT_EQ(entity->GetPageTexture(page), nullptr) << "until kind 68";
  Text().AddToFrame(Vector(7, font, 2));
  EXPECT_EQ(Flush(), (std::vector<uint32_t>{12})) << "drawn by the renderer entity's renderer";

  Release(handle);
  Replay();
  EXPECT_EQ(Registry().Find(7), nullptr);
  EXPECT_EQ(Find<HGCcmFontRendererEntity>(rendererHandle), nullptr) << "destroyed with the font entity";
  EXPECT_EQ(font->GetRenderer(), nullptr) << "the surviving font data keeps no freed renderer";
}

TEST_F(FontEntityTest, Kind68SetsPagesReplacesAndRefuses) {
  KSFontData* font = MakeFont(false);
  const uint32_t first = Texture(), second = Texture(), third = Texture();
  const uint32_t handle = Load(4, font, {first});
  ReleaseTextures();
  auto* entity = Find<HGCcmFontEntity>(handle);
  auto* raster = static_cast<KSGR::KSRasterFontData*>(font);
  const auto pageTexture = [&](int32_t page) {
    KSGR::KSTexture2D* texture = nullptr;
    raster->GetTexture(page, &texture, 0);
    KSGR::KSTexture2D* plain = texture;
    KSGR::KSAssignTextureReference(&texture, nullptr);
    return plain;
  };
  ASSERT_NE(Find<HGTextureEntity>(first), nullptr) << "kept by the font entity alone";
  EXPECT_EQ(entity->GetPageTexture(0), Find<HGTextureEntity>(first));
  EXPECT_EQ(pageTexture(0), Find<HGTextureEntity>(first)->GetTexture2D());
  EXPECT_EQ(Find<HGTextureEntity>(second), nullptr) << "its creator released it";

  const uint32_t fourth = Texture(), fifth = Texture();
  struct Step {
    uint32_t page;
    uint32_t texture;
  };
  // Page 2 set; page 3 lies outside the font; a dead handle, the renderer
  // entity (not a texture) and a handle from another frame are refused.
  for (const Step step : {Step{2, fourth}, Step{3, fifth}, Step{1, third}, Step{1, rendererHandle}, Step{1, 0}})
    RecordSetPageTexture(System().GetCommandBuffer(), handle, step.page, step.texture);
  Replay();
  ReleaseTextures();
  EXPECT_EQ(entity->GetPageTexture(1), nullptr);
  EXPECT_EQ(pageTexture(1), nullptr);
  ASSERT_NE(entity->GetPageTexture(2), nullptr);
  EXPECT_EQ(Find<HGTextureEntity>(fourth), entity->GetPageTexture(2));
  EXPECT_EQ(Find<HGTextureEntity>(fifth), nullptr) << "a refused command takes no reference";

  // Setting page 0 again releases the entity it held.
  const uint32_t replacement = Texture();
  RecordSetPageTexture(System().GetCommandBuffer(), handle, 0, replacement);
  Replay();
  ReleaseTextures();
  EXPECT_EQ(Find<HGTextureEntity>(first), nullptr);
  EXPECT_EQ(entity->GetPageTexture(0), Find<HGTextureEntity>(replacement));
  EXPECT_EQ(pageTexture(0), Find<HGTextureEntity>(replacement)->GetTexture2D());

  Release(handle);
  Replay();
  EXPECT_EQ(Find<HGTextureEntity>(replacement), nullptr);
  EXPECT_EQ(Find<HGTextureEntity>(fourth), nullptr);
  EXPECT_EQ(heap.LiveBlocks(), heapBaseline);
}

TEST_F(FontEntityTest, AnIdRegisteredAlreadyStaysWithTheOtherFont) {
  KSFontData* earlier = MakeFont(false);
  KSFontData* later = MakeFont(false, 1);
  const uint32_t first = Load(5, earlier);
  const uint32_t second = Load(5, later);
  EXPECT_TRUE(Find<HGCcmFontEntity>(first)->IsRegistered());
  EXPECT_FALSE(Find<HGCcmFontEntity>(second)->IsRegistered());
  EXPECT_EQ(Registry().Find(5), earlier);
  Release(second);
  Replay();
  EXPECT_EQ(Registry().Find(5), earlier) << "the later entity leaves the id to the earlier font";
  Release(first);
  Replay();
  EXPECT_EQ(Registry().Find(5), nullptr);
}

TEST_F(FontEntityTest, Ccm2FontsMakeTheirOwnRenderer) {
  KSFontData* font = MakeFont(true);
  const uint32_t handle = Load(2, font);
  EXPECT_EQ(font->GetRenderer(), nullptr) << "the CCM renderer would misread CCM2 glyph records";
  EXPECT_EQ(Find<HGCcmFontEntity>(handle)->GetPageCount(), 1u);
  Text().AddToFrame(Vector(2, font, 171));
  EXPECT_EQ(Flush(), (std::vector<uint32_t>{1020, 6}));
  EXPECT_NE(dynamic_cast<KSGR::KSCCM2FontRenderer*>(font->GetRenderer()), nullptr);
  Release(handle);
  Replay();
  EXPECT_EQ(Registry().Find(2), nullptr);
}

TEST_F(FontEntityTest, DeadOrWrongRendererHandlesLeaveTheFontToMakeItsOwn) {
  const uint32_t texture = Texture();
  Replay();
  const uint32_t dead = CreateCcmFontRendererEntity(&System());
  Release(dead);
  Replay();
  int32_t id = 20;
  for (const uint32_t renderer : {0u, dead, texture, 0x80FFFFFFu}) {
    SCOPED_TRACE(renderer);
    KSFontData* font = MakeFont(false, 1);
    const uint32_t handle = CreateCcmFontEntity(&System(), id, font, renderer, images.back().data());
    Replay();
    auto* entity = Find<HGCcmFontEntity>(handle);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetRendererEntity(), 0u);
    EXPECT_EQ(font->GetRenderer(), nullptr);
    Text().AddToFrame(Vector(id, font, 1));
    EXPECT_EQ(Flush(), (std::vector<uint32_t>{6})) << "the text system made its own renderer";
    Release(handle);
    Replay();
    ++id;
  }
  ReleaseTextures();
  // A font entity with no font data at all registers nothing.
  const uint32_t empty = CreateCcmFontEntity(&System(), 30, nullptr, 0, nullptr);
  Replay();
  EXPECT_EQ(Find<HGCcmFontEntity>(empty)->GetPageCount(), 0u);
  EXPECT_EQ(Registry().Find(30), nullptr);
  RecordSetPageTexture(System().GetCommandBuffer(), empty, 0, 0);
  Release(empty);
  Replay();
}

TEST_F(FontEntityTest, AQueuedVectorWhoseFontWentAwayDrawsNothing) {
  KSFontData* font = MakeFont(false);
  const uint32_t handle = Load(9, font);
  const uint32_t entry = Text().AddToList(Vector(9, font, 3));
  Text().AddToFrame(Vector(9, font, 1));
  Release(handle);
  Replay();
  EXPECT_TRUE(Flush().empty());
  EXPECT_TRUE(Text().RemoveFromList(entry));
}

TEST_F(FontEntityTest, AFailedCreationDropsTheSeedsFontReference) {
  KSFontData* font = MakeFont(false);
  const uint32_t handle = CreateCcmFontEntity(&System(), 1, font, 0, nullptr);
  EXPECT_EQ(font->GetRefCount(), 2) << "the seed carries one";
  // The entity heap is full when the seed is replayed.
  std::vector<void*> taken;
  for (size_t size = 64u << 10; size >= 16; size /= 2)
    while (void* block = KSAllocateFrom(size, 16, heap.Get()))
      taken.push_back(block);
  Replay();
  for (void* block : taken)
    KSFreeTo(block, 16, heap.Get());
  EXPECT_EQ(Find<HGCcmFontEntity>(handle), nullptr);
  EXPECT_EQ(font->GetRefCount(), 1);
  EXPECT_EQ(Registry().Find(1), nullptr);
  Release(handle);
  Replay();
}

TEST_F(FontEntityTest, TheRendererEntityUsesTheAllocatorsItsSeedNames) {
  TestAllocator rendererMemory{7602};
  KSFontData* font = MakeFont(false);
  rendererHandle = CreateCcmFontRendererEntity(&System(), &rendererMemory, &rendererMemory, &rendererMemory);
  const uint32_t handle = CreateCcmFontEntity(&System(), 3, font, rendererHandle, images.back().data());
  Release(rendererHandle);
  Replay();
  EXPECT_EQ(rendererMemory.liveBlocks, 1u) << "the renderer itself";
  Text().AddToFrame(Vector(3, font, 1));
  EXPECT_EQ(Flush(), (std::vector<uint32_t>{6}));
  EXPECT_GT(rendererMemory.liveBlocks, 1u) << "its page and page list";
  Release(handle);
  Replay();
  EXPECT_EQ(rendererMemory.liveBlocks, 0u);
}

} // namespace

} // namespace hg_ccm_font_entity_test
