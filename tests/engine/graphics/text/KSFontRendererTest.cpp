// Tests of the font renderers and the glyph-vector renderer: draws per page
// change, full CCM pages and CCM2 buffers, runs per font change, stops at a
// font that is gone or draws nothing, the sampler restored after a run,
// pages dropped at each pass even with the unknown-letter font registered,
// the renderer each font data makes, and nothing left after teardown.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSGlyphVectorRenderer.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/graphics/FontWriters.h"

namespace ks_font_renderer_test {

namespace {

using namespace KSGR;

// Code 'A' on page 0 and 'B' on page 1.
font_writers::Bytes TwoPageCcm() {
  font_writers::CcmSpec spec;
  spec.pageCount = 2;
  spec.ranges.push_back({0x41, 0x42, 0});
  font_writers::CcmGlyph a, b;
  b.page = 1;
  spec.glyphs = {a, b};
  return font_writers::MakeCcm(spec);
}

font_writers::Bytes OnePageCcm2() {
  font_writers::Ccm2Spec spec;
  font_writers::Ccm2Glyph a;
  a.code = 0x41;
  spec.glyphs = {a};
  return font_writers::MakeCcm2(spec);
}

class FontRendererTest : public device_test::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
    context = device->GetMainDrawContext();
    text = new KSTextSystem(&allocator);
    renderer = new KSGlyphVectorRenderer(&text->GetRegistry(), nullptr, nullptr);
    renderer->SetDevice(device, &allocator);
  }
  void TearDown() override {
    for (KSGlyphVector* vector : vectors)
      vector->Release();
    delete renderer;
    delete text;
    EXPECT_EQ(allocator.liveBlocks, 0u) << "text memory left";
    device->EndFrame(true);
    DeviceTest::TearDown();
  }
  // The font borrows its image: the fixture keeps it for the test's length.
  KSFontData* Register(int32_t id, font_writers::Bytes bytes) {
    images.push_back(std::move(bytes));
    const font_writers::Bytes& image = images.back();
    const KSFontDataFactory fonts(&allocator);
    KSFontData* font = KSFontDataCCM2::IsCCM2Image(image.data(), image.size())
                           ? fonts.CreateCCM2(image.data(), image.size())
                           : fonts.CreateCCM(image.data(), image.size());
    font->Ref();
    EXPECT_TRUE(text->GetRegistry().Register(id, font));
    font->Unref();
    return font;
  }
  // One glyph per (font id, code) at x = index * 16.
  KSGlyphVector& Vector(const std::vector<std::pair<int32_t, uint32_t>>& glyphs) {
    KSGlyphVector* vector = KSGlyphVector::Create(&allocator);
    vectors.push_back(vector);
    float x = 0;
    for (const auto& [id, code] : glyphs) {
      KSGlyph glyph{{x, x + 16, x, x + 16}, {0, 0, 32, 32}, code, id, 0xFFFFFFFFu, nullptr};
      if (KSFontData* font = text->GetRegistry().Find(id)) {
        if (auto* ccm = dynamic_cast<KSFontDataCCM*>(font)) glyph.glyph = ccm->FindGlyph(code);
        if (auto* ccm2 = dynamic_cast<KSFontDataCCM2*>(font)) glyph.glyph = ccm2->FindGlyph(code);
      }
      vector->Push(glyph);
      x += 16;
    }
    return *vector;
  }
  std::vector<uint32_t> Draws() {
    std::vector<uint32_t> counts;
    for (const platform::gpu::DrawRecord& record : context->GetD3DContext()->GetDrawLog())
      counts.push_back(record.call.count);
    context->GetD3DContext()->ClearDrawLog();
    return counts;
  }
  void Pass(const KSGlyphVector& vector, uint32_t flags = 0) {
    renderer->Begin(*context, flags, nullptr, nullptr);
    renderer->Draw(*context, vector);
    renderer->End(*context);
  }

  TestAllocator allocator{7502};
  KSDrawContext* context = nullptr;
  KSTextSystem* text = nullptr;
  KSGlyphVectorRenderer* renderer = nullptr;
  std::vector<KSGlyphVector*> vectors;
  std::deque<font_writers::Bytes> images;
};

TEST_F(FontRendererTest, CcmDrawsOncePerPageChange) {
  Register(1, TwoPageCcm());
  std::vector<std::pair<int32_t, uint32_t>> alternating, sorted;
  for (int i = 0; i < 10; ++i)
    alternating.push_back({1, i % 2 ? 0x42u : 0x41u});
  for (int i = 0; i < 10; ++i)
    sorted.push_back({1, i < 5 ? 0x41u : 0x42u});
  Draws();
  Pass(Vector(alternating));
  EXPECT_EQ(Draws(), std::vector<uint32_t>(10, 6));
  Pass(Vector(sorted));
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{30, 30}));
}

TEST_F(FontRendererTest, AFullCcmPageIsDrawnBeforeTheNextStarts) {
  KSFontData* font = Register(1, TwoPageCcm());
  Draws();
  Pass(Vector(std::vector<std::pair<int32_t, uint32_t>>(1025, {1, 0x41u})));
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{6144, 6}));
  auto* ccm = dynamic_cast<KSCCMFontRenderer*>(font->GetRenderer());
  ASSERT_NE(ccm, nullptr);
  EXPECT_EQ(ccm->GetPageCount(), 2u);
}

TEST_F(FontRendererTest, Ccm2FlushesAFullBuffer) {
  KSFontData* font = Register(1, OnePageCcm2());
  Draws();
  Pass(Vector(std::vector<std::pair<int32_t, uint32_t>>(171, {1, 0x41u})));
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{1020, 6}));
  EXPECT_NE(dynamic_cast<KSCCM2FontRenderer*>(font->GetRenderer()), nullptr);
}

TEST_F(FontRendererTest, EachFontChangeEndsOneRunAndBeginsAnother) {
  Register(1, TwoPageCcm());
  Register(2, OnePageCcm2());
  Draws();
  Pass(Vector({{1, 0x41}, {1, 0x41}, {2, 0x41}, {1, 0x41}}));
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{12, 6, 6}));
  // Fonts 3, 3, 5 with 5 last: its run stays open until End.
  Register(3, TwoPageCcm());
  Register(5, TwoPageCcm());
  renderer->Begin(*context, 0, nullptr, nullptr);
  renderer->Draw(*context, Vector({{3, 0x41}, {3, 0x41}, {5, 0x41}}));
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{12}));
  renderer->End(*context);
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{6}));
}

TEST_F(FontRendererTest, AGoneOrBlankFontStopsTheVectorAfterDrawingWhatIsPending) {
  Register(1, TwoPageCcm());
  ASSERT_TRUE(text->RegisterUnknownLetterFont(nullptr));
  Draws();
  Pass(Vector({{1, 0x41}, {1, 0x41}, {9, 0x41}, {1, 0x41}}));
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{12})) << "font 9 is not registered";
  Pass(Vector({{1, 0x41}, {KS_UNKNOWN_LETTER_FONT_ID, 0x41}, {1, 0x41}}));
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{6})) << "the unknown-letter font has no renderer";
}

TEST_F(FontRendererTest, UnregisteringTheCurrentFontMidPassKeepsItsRendererAlive) {
  Register(1, TwoPageCcm());
  Draws();
  renderer->Begin(*context, 0, nullptr, nullptr);
  renderer->Draw(*context, Vector({{1, 0x41}}));
  ASSERT_TRUE(text->GetRegistry().Unregister(1));
  renderer->End(*context);
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{6}));
}

TEST_F(FontRendererTest, EveryPassDropsThePagesOfEveryFontWithARenderer) {
  KSFontData* font = Register(1, TwoPageCcm());
  ASSERT_TRUE(text->RegisterUnknownLetterFont(nullptr)) << "id -1 comes first and has no renderer";
  Pass(Vector({{1, 0x41}}));
  auto* ccm = dynamic_cast<KSCCMFontRenderer*>(font->GetRenderer());
  ASSERT_NE(ccm, nullptr);
  EXPECT_EQ(ccm->GetPageCount(), 1u);
  renderer->Begin(*context, 0, nullptr, nullptr);
  EXPECT_EQ(ccm->GetPageCount(), 0u) << "Begin skips the font without a renderer and resets the rest";
  renderer->End(*context);
}

TEST_F(FontRendererTest, TheRestoreFlagBindsTheEarlierSamplerAgain) {
  Register(1, TwoPageCcm());
  KSSamplerState11* before = KSCreateFontSampler(device);
  KSSamplerState11* run = KSCreateFontSampler(device);
  context->SetSamplerState(0, before);
  for (const uint32_t flags : {0x40u, 0x0u}) {
    SCOPED_TRACE(flags);
    context->SetSamplerState(0, before);
    renderer->Begin(*context, flags, run, nullptr);
    renderer->Draw(*context, Vector({{1, 0x41}}));
    EXPECT_EQ(context->GetSamplerState(0), run);
    renderer->End(*context);
    EXPECT_EQ(context->GetSamplerState(0), flags ? before : run);
  }
  context->SetSamplerState(0, nullptr);
  KSReleaseGfxObject(before);
  KSReleaseGfxObject(run);
}

TEST_F(FontRendererTest, EachFontDataMakesItsOwnRenderer) {
  const font_writers::Bytes ccm = TwoPageCcm(), ccm2 = OnePageCcm2();
  KSFontDataFactory maker(&allocator);
  KSFontData* fonts[3] = {maker.CreateCCM(ccm.data(), ccm.size()), maker.CreateCCM2(ccm2.data(), ccm2.size()),
                          maker.CreateUnknownLetter()};
  KSFontRenderer* made[3];
  for (int i = 0; i < 3; ++i)
    made[i] = fonts[i]->CreateRenderer(device, &allocator, &allocator);
  EXPECT_NE(dynamic_cast<KSCCMFontRenderer*>(made[0]), nullptr);
  EXPECT_NE(dynamic_cast<KSCCM2FontRenderer*>(made[1]), nullptr);
  EXPECT_EQ(made[2], nullptr);
  for (int i = 0; i < 3; ++i) {
    fonts[i]->SetRenderer(made[i], &allocator);
    fonts[i]->Ref();
    fonts[i]->Unref();
  }
}

} // namespace

namespace {

TEST_F(FontRendererTest, TheGraphicsSystemMakesCcmRenderersOnItsAllocator) {
  TestAllocator heap{7503};
  {
    KSHG::HGSystem system(&heap, 16, 16u << 10);
    system.SetDrawDevice(device);
    KSFontData* font = Register(1, TwoPageCcm());
    KSCCMFontRenderer* made = system.CreateCcmFontRenderer();
    ASSERT_NE(made, nullptr);
    made->Begin(*context, 0);
    made->DrawGlyph(*context, Vector({{1, 0x41}})[0], font, {0, 0});
    Draws();
    made->End(*context);
    EXPECT_EQ(Draws(), (std::vector<uint32_t>{6}));
    const size_t withPage = heap.liveBlocks;
    made->~KSCCMFontRenderer();
    KSFreeTo(made, 16, &heap);
    EXPECT_LT(heap.liveBlocks, withPage) << "renderer and page on the system's allocator";
  }
}

} // namespace

namespace {

TEST_F(FontRendererTest, TheTextSystemDrawsTextAtOnceAndItsBatchListFirst) {
  ASSERT_TRUE(text->Initialize(device, nullptr, nullptr));
  Register(1, TwoPageCcm());
  text->GetDefaultContext().fontId = 1;
  Draws();
  text->DrawText(*context, u"AB");
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{6, 6}));
  const uint32_t entry = text->AddToList(&Vector({{1, 0x41}, {1, 0x41}}));
  EXPECT_NE(entry, 0u);
  EXPECT_TRUE(text->AddToFrame(&Vector({{1, 0x42}})));
  text->FlushBatch(*context);
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{12, 6}));
  text->FlushBatch(*context);
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{12})) << "the frame's vectors are drawn once";
  EXPECT_TRUE(text->RemoveFromList(entry));
  EXPECT_FALSE(text->RemoveFromList(entry));
  text->FlushBatch(*context);
  EXPECT_TRUE(Draws().empty());
}

} // namespace

} // namespace ks_font_renderer_test
