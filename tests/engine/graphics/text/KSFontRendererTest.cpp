// Tests of the font renderers and the glyph-vector renderer: draws per page
// change, full CCM pages and CCM2 buffers, runs per font change, stops at a
// font that is gone or draws nothing, the sampler restored after a run,
// pages dropped at each pass even with the unknown-letter font registered,
// the renderer each font data makes, and nothing left after teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSFontResourceSettings.h"
#include "engine/graphics/text/KSGlyphVectorRenderer.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/support/ScopedPanicMode.h"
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

namespace {

TEST_F(FontRendererTest, ARunAcrossAFullVertexPageStaysOneDraw) {
  KSFontData* font = Register(1, TwoPageCcm());
  std::vector<std::pair<int32_t, uint32_t>> glyphs(600, {1, 0x41u});
  glyphs.resize(1200, {1, 0x42u});
  Draws();
  Pass(Vector(glyphs));
  // Page 1's run starts at vertex 3,600 and would overflow its vertex page:
  // it moves to the next page whole.
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{3600, 3600}));
  EXPECT_EQ(dynamic_cast<KSCCMFontRenderer*>(font->GetRenderer())->GetPageCount(), 2u);
  // The moved run's glyphs stay in order on both sides of the page's end:
  // each quad's first vertex sits at its glyph's x.
  uint32_t stride = 0, offset = 0;
  const platform::gpu::Buffer* ring = context->GetD3DContext()->GetVertexBuffer(0, &stride, &offset);
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(stride, 24u);
  const uint8_t* at = ring->GetBytes(0) + offset;
  for (uint32_t i = 0; i < 600; ++i) {
    float x;
    std::memcpy(&x, at + size_t(i) * 6 * stride, 4);
    ASSERT_EQ(x, static_cast<float>((600 + i) * 16)) << "glyph " << i << " of the moved run";
  }
}

// A run the CCM renderer can draw within one call goes straight to the
// draw context; glyphs given one call each always go through the vertex
// page. Both must make the same draws of the same vertex bytes and count
// the same pages.
TEST_F(FontRendererTest, CcmGlyphsInOneCallDrawWhatGlyphsOneByOneDraw) {
  KSFontData* font = Register(1, TwoPageCcm());
  struct Case {
    const char* name;
    std::vector<uint32_t> codes; // 0: a glyph without a record
  };
  auto repeat = [](std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
    std::vector<uint32_t> codes;
    for (const auto& [code, count] : runs)
      codes.insert(codes.end(), count, code);
    return codes;
  };
  const Case cases[] = {
      {"alternating pages", repeat({{0x41, 1}, {0x42, 1}, {0x41, 1}, {0x42, 1}, {0x41, 1}})},
      {"sorted, one page's run crossing a vertex page", repeat({{0x41, 600}, {0x42, 600}, {0x41, 600}})},
      {"a run of more than a vertex page", repeat({{0x41, 2100}, {0x42, 3}})},
      {"exactly one vertex page, then another page", repeat({{0x41, 1024}, {0x42, 1}})},
      {"glyphs without records inside and after runs", repeat({{0x41, 3}, {0, 2}, {0x41, 2}, {0x42, 1}, {0, 1}})},
  };
  auto run = [&](KSCCMFontRenderer& ccm, const std::vector<KSGlyph>& glyphs, bool oneCall) {
    Draws();
    ccm.Reset();
    ccm.Begin(*context, 0);
    if (oneCall) {
      ccm.DrawGlyphs(*context, glyphs.data(), uint32_t(glyphs.size()), font, {3, 4});
    } else {
      for (const KSGlyph& glyph : glyphs)
        ccm.DrawGlyph(*context, glyph, font, {3, 4});
    }
    ccm.End(*context);
    std::vector<std::pair<uint32_t, uint64_t>> draws;
    for (const platform::gpu::DrawRecord& record : context->GetD3DContext()->GetDrawLog())
      draws.push_back({record.call.count, record.vertexHash});
    draws.push_back({ccm.GetPageCount(), 0});
    return draws;
  };
  KSCCMFontRenderer ccm(device, &allocator, &allocator);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KSGlyph> glyphs;
    float x = 0;
    for (uint32_t code : c.codes) {
      const void* record = code ? static_cast<KSFontDataCCM*>(font)->FindGlyph(code) : nullptr;
      glyphs.push_back({{x, x + 16, x, x + 16}, {x, x, x + 32, x + 32}, code, 1, 0xFF000000u | uint32_t(x), record});
      x += 16;
    }
    const auto oneByOne = run(ccm, glyphs, false);
    ASSERT_GE(oneByOne.size(), 2u);
    EXPECT_NE(oneByOne[0].second, 0u) << "the draw log hashes the vertices";
    EXPECT_EQ(run(ccm, glyphs, true), oneByOne);
  }
}

// Sets the font settings' shader programs for one test and clears them.
class ScopedFontShaders {
public:
  ScopedFontShaders()
      : vertex_(platform::gpu::BuildProgramBlob(platform::gpu::ShaderStage::Vertex, "font_vs", nullptr)),
        pixel_(platform::gpu::BuildProgramBlob(platform::gpu::ShaderStage::Pixel, "font_ps", nullptr)) {
    KSFontResourceSettings::GetInstance()->SetVertexShaderSource(vertex_.data(), uint32_t(vertex_.size()));
    KSFontResourceSettings::GetInstance()->SetPixelShaderSource(pixel_.data(), uint32_t(pixel_.size()));
  }
  ~ScopedFontShaders() {
    KSFontResourceSettings::GetInstance()->SetVertexShaderSource(nullptr, 0);
    KSFontResourceSettings::GetInstance()->SetPixelShaderSource(nullptr, 0);
  }

private:
  std::vector<uint8_t> vertex_, pixel_;
};

template <class T> T* CallerShader(KSDrawDevice* device, platform::gpu::ShaderStage stage, const char* name) {
  const std::vector<uint8_t> blob = platform::gpu::BuildProgramBlob(stage, name, nullptr);
  T* shader = KSNewGfxObject<T>(nullptr, device);
  EXPECT_TRUE(shader->Create(blob.data(), uint32_t(blob.size()), nullptr, nullptr));
  return shader;
}

TEST_F(FontRendererTest, RendererShadersAreBoundUnlessTheFlagsLeaveThemToTheCaller) {
  ScopedFontShaders shaders;
  Register(1, TwoPageCcm());
  Register(2, OnePageCcm2());
  auto* vs = CallerShader<KSVertexShader>(device, platform::gpu::ShaderStage::Vertex, "caller_vs");
  auto* ps = CallerShader<KSPixelShader>(device, platform::gpu::ShaderStage::Pixel, "caller_ps");
  platform::gpu::Context* log = context->GetD3DContext();
  const uint8_t quad[6 * 24] = {};
  for (const int32_t id : {1, 2})
    for (const uint32_t flags : {0x0u, 0x1u, 0x2u, 0x3u}) {
      SCOPED_TRACE(testing::Message() << "font " << id << " flags " << flags);
      context->SetVertexShader(vs);
      context->SetPixelShader(ps);
      log->ClearDrawLog();
      Pass(Vector({{id, 0x41}}), flags);
      context->DrawUserPrimitives(KS_PRIMITIVE_TRIANGLE_LIST, 6, quad, 24);
      const auto& records = log->GetDrawLog();
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[0].programs[0], flags & 0x1 ? "caller_vs" : "font_vs");
      EXPECT_EQ(records[0].programs[1], flags & 0x2 ? "caller_ps" : "font_ps");
      // End unbinds what Begin bound.
      EXPECT_EQ(records[1].programs[0], flags & 0x1 ? "caller_vs" : "");
      EXPECT_EQ(records[1].programs[1], flags & 0x2 ? "caller_ps" : "");
    }
  context->SetVertexShader(nullptr);
  context->SetPixelShader(nullptr);
  KSReleaseGfxObject(vs);
  KSReleaseGfxObject(ps);
}

TEST_F(FontRendererTest, TheScissorRectangleIsSetAndOnRequestRestored) {
  Register(1, TwoPageCcm());
  const int32_t run[4] = {10, 20, 30, 40};
  const KSRect before{1, 2, 3, 4};
  struct Case {
    uint32_t flags;
    KSRect after;
  };
  for (const Case& c : {Case{0x00, {10, 20, 30, 40}}, Case{0x80, before}, Case{0x10, before}, Case{0x90, before}}) {
    SCOPED_TRACE(c.flags);
    context->SetScissorRect(before);
    renderer->Begin(*context, c.flags, nullptr, run);
    renderer->Draw(*context, Vector({{1, 0x41}}));
    const KSRect during = context->GetScissorRect();
    EXPECT_EQ(during.left, c.flags & 0x10 ? 1 : 10);
    renderer->End(*context);
    const KSRect& after = context->GetScissorRect();
    EXPECT_EQ((std::vector<int32_t>{after.left, after.top, after.right, after.bottom}),
              (std::vector<int32_t>{c.after.left, c.after.top, c.after.right, c.after.bottom}));
  }
}

TEST_F(FontRendererTest, RenderersWithoutAllocatorsUseTheFontSettingsAllocator) {
  TestAllocator pages{7504};
  KSFontResourceSettings* settings = KSFontResourceSettings::GetInstance();
  settings->SetAllocator(&pages);
  KSFontData* font = Register(1, TwoPageCcm());
  auto* ccm = new KSCCMFontRenderer(device, nullptr, nullptr);
  ccm->Begin(*context, 0);
  ccm->DrawGlyph(*context, Vector({{1, 0x41}})[0], font, {0, 0});
  ccm->End(*context);
  EXPECT_GE(pages.liveBlocks, 1u) << "the vertex page";
  delete ccm;
  settings->SetAllocator(nullptr);
  EXPECT_EQ(pages.liveBlocks, 0u);
  EXPECT_EQ(settings->GetAllocator(), KSGetRuntimeHeapAllocator());
}

// A raster font whose glyph code picks its texture page: 'A' page 0, 'B'
// page 1.
class PageByCodeRenderer : public KSRasterFontRenderer {
public:
  PageByCodeRenderer(KSDrawDevice* device, KSKR::KSAllocator* allocator)
      : KSRasterFontRenderer(device, allocator, allocator) {}
  void DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font, KSGlyphOrigin origin) override {
    uint8_t* out = QueueGlyph(context, static_cast<KSRasterFontData*>(font), int32_t(glyph.code) - 0x41);
    if (!out) return;
    const float u[2] = {0, 1}, v[2] = {0, 1};
    WriteQuad(out, glyph, origin, u, v);
  }
};

TEST_F(FontRendererTest, TheRasterBaseDrawsPerPageWithItsOwnSampler) {
  KSFontData* font = Register(1, TwoPageCcm());
  {
    PageByCodeRenderer raster(device, &allocator);
    ASSERT_NE(raster.GetOwnSampler(), nullptr);
    context->SetSamplerState(0, nullptr);
    Draws();
    KSGlyphVector& vector = Vector({{1, 0x41}, {1, 0x41}, {1, 0x42}, {1, 0x41}});
    raster.Begin(*context, 0);
    EXPECT_EQ(context->GetSamplerState(0), raster.GetOwnSampler());
    for (uint32_t i = 0; i < vector.GetCount(); ++i)
      raster.DrawGlyph(*context, vector[i], font, {100, 0});
    raster.End(*context);
    const auto& records = context->GetD3DContext()->GetDrawLog();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].call.count, 12u);
    EXPECT_EQ(records[1].call.count, 6u);
    EXPECT_EQ(records[2].call.count, 6u);
    Draws();
    raster.Begin(*context, 0);
    KSGlyphVector& many = Vector(std::vector<std::pair<int32_t, uint32_t>>(1025, {1, 0x41u}));
    for (uint32_t i = 0; i < many.GetCount(); ++i)
      raster.DrawGlyph(*context, many[i], font, {0, 0});
    raster.End(*context);
    EXPECT_EQ(Draws(), (std::vector<uint32_t>{6144, 6}));
    EXPECT_EQ(raster.GetPageCount(), 3u) << "pages stay until Reset";
    raster.Reset();
    EXPECT_EQ(raster.GetPageCount(), 0u);
    context->SetSamplerState(0, nullptr);
  }
}

} // namespace

namespace {

TEST_F(FontRendererTest, SetFontTextureBuildsTheMissingGlyphTextureOrFailsLeavingNothing) {
  ASSERT_TRUE(text->Initialize(device, nullptr, nullptr));
  const auto texture = [&] {
    KSTexture2D* shown = nullptr;
    static_cast<KSRasterFontData*>(text->GetUnknownLetterFont())->GetTexture(0, &shown, 0);
    KSTexture2D* plain = shown;
    KSAssignTextureReference(&shown, nullptr);
    return plain;
  };
  ASSERT_NE(texture(), nullptr) << "Initialize without a texture builds one";
  KSFontData* first = text->GetUnknownLetterFont();
  const size_t objects = allocators.objects.liveBlocks;
  // A damaged pack: the first half of the built-in one, then a bad magic.
  uint32_t size;
  const auto* builtIn = static_cast<const uint8_t*>(text->GetMissingGlyphImage(&size));
  std::vector<uint8_t> half(builtIn, builtIn + size / 2), badMagic(builtIn, builtIn + size);
  badMagic[0] ^= 0xFF;
  for (const std::vector<uint8_t>* damaged : {&half, &badMagic}) {
    text->SetMissingGlyphImage(damaged->data(), uint32_t(damaged->size()));
    EXPECT_FALSE(text->SetFontTexture(nullptr));
    EXPECT_EQ(allocators.objects.liveBlocks, objects) << "nothing allocated";
    EXPECT_EQ(text->GetUnknownLetterFont(), first) << "the earlier font stays";
  }
  text->SetMissingGlyphImage(nullptr, 0);
  EXPECT_TRUE(text->SetFontTexture(nullptr));
  EXPECT_NE(texture(), nullptr);
  EXPECT_EQ(allocators.objects.liveBlocks, objects) << "the new texture took the old one's place";
  // A given texture: its reference passes to the font.
  KSTexture2D* own = KSCreateMissingGlyphTexture(text);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(text->SetFontTexture(own));
  EXPECT_EQ(texture(), own);
  EXPECT_EQ(own->GetRefCount(), 1) << "only the font holds it";
}

TEST_F(FontRendererTest, TheTextSystemsRenderValueAndClipReachEveryPass) {
  ScopedFontShaders shaders;
  ASSERT_TRUE(text->Initialize(device, nullptr, nullptr));
  Register(1, TwoPageCcm());
  text->GetDefaultContext().fontId = 1;
  auto* vs = CallerShader<KSVertexShader>(device, platform::gpu::ShaderStage::Vertex, "caller_vs");
  context->SetVertexShader(vs);
  EXPECT_EQ(text->GetRenderValue(), 0);
  platform::gpu::Context* log = context->GetD3DContext();
  for (const int32_t value : {0, 7}) {
    SCOPED_TRACE(value);
    text->SetRenderValue(value);
    context->SetVertexShader(vs);
    log->ClearDrawLog();
    text->DrawText(*context, u"A");
    ASSERT_EQ(log->GetDrawLog().size(), 1u);
    EXPECT_EQ(log->GetDrawLog()[0].programs[0], value ? "caller_vs" : "font_vs");
    KSGlyphVector& queued = Vector({{1, 0x41}});
    text->AddToFrame(&queued);
    context->SetVertexShader(vs);
    log->ClearDrawLog();
    text->FlushBatch(*context);
    ASSERT_EQ(log->GetDrawLog().size(), 1u);
    EXPECT_EQ(log->GetDrawLog()[0].programs[0], value ? "caller_vs" : "font_vs");
  }
  // The context's clip rectangle is the pass's scissor while render flag
  // 0x10 is set.
  text->SetRenderValue(0);
  KSTextProcessContext& pen = text->GetDefaultContext();
  pen.clip[0] = 5, pen.clip[1] = 6, pen.clip[2] = 7, pen.clip[3] = 8;
  context->SetScissorRect(KSRect{0, 0, 1, 1});
  text->DrawText(*context, u"A");
  EXPECT_EQ(context->GetScissorRect().left, 0) << "no clip without flag 0x10";
  pen.renderFlags |= 0x10;
  text->DrawText(*context, u"A");
  EXPECT_EQ(context->GetScissorRect().right, 7);
  context->SetVertexShader(nullptr);
  KSReleaseGfxObject(vs);
}

TEST_F(FontRendererTest, TheTextSystemsLocksKeepTheirOrder) {
  ASSERT_TRUE(text->Initialize(device, nullptr, nullptr));
  Register(1, TwoPageCcm());
  text->GetDefaultContext().fontId = 1;
  text->AddToFrame(&Vector({{1, 0x41}}));
  text->DrawText(*context, u"AB");
  text->FlushBatch(*context);
  EXPECT_EQ(KSKR::KSLockRankHeldCount(), 0u);
  if (!KSKR::kLockRanksChecked) GTEST_SKIP() << "ranks are checked in builds with assertions";
  // Drawing while holding the system lock would take the build mutex after
  // it.
  text->Lock(KSKR::KS_INFINITE);
  const std::string violation = "Lock order violated: taking KSTextSystem build mutex (rank 2) while holding "
                                "KSTextSystem system lock (rank 3)";
  EXPECT_EQ(PanicMessageOf([&] { text->DrawText(*context, u"A"); }), violation);
  EXPECT_EQ(PanicMessageOf([&] { text->FlushBatch(*context); }), violation);
  EXPECT_NE(text->GetRegistry().Find(1), nullptr) << "the system lock itself may be taken again";
  text->Unlock();
  EXPECT_EQ(KSKR::KSLockRankHeldCount(), 0u);
  Draws();
  text->DrawText(*context, u"A");
  EXPECT_EQ(Draws().size(), 1u);
}

} // namespace

namespace {

// One vertex as the renderers lay them out (z only in the CCM layout).
struct ExpectedVertex {
  float x, y, u, v;
};

TEST_F(FontRendererTest, EachRendererWritesTheQuadsCornersInTriangleOrder) {
  struct Case {
    const char* name;
    font_writers::Bytes image;
    uint32_t stride;
    float topInset, bottomInset;
    float u[2], v[2];
  };
  font_writers::CcmSpec ccm;
  ccm.ranges.push_back({0x41, 0x41, 0});
  font_writers::CcmGlyph glyph;
  glyph.u0 = 0.25f, glyph.v0 = 0.5f, glyph.u1 = 0.375f, glyph.v1 = 0.625f;
  glyph.topInset = 2, glyph.bottomInset = 3;
  ccm.glyphs = {glyph};
  font_writers::CcmSpec inset = ccm;
  inset.version = KS_CCM_VERSION_2;
  font_writers::Ccm2Spec ccm2;
  font_writers::Ccm2Glyph texels;
  texels.code = 0x41;
  texels.left = 2, texels.top = 4, texels.right = 18, texels.bottom = 36;
  ccm2.glyphs = {texels};
  std::vector<Case> cases;
  cases.push_back({"CCM", font_writers::MakeCcm(ccm), 24, 0, 0, {0.25f, 0.375f}, {0.5f, 0.625f}});
  cases.push_back({"CCM with insets", font_writers::MakeCcm(inset), 24, 2, 3, {0.25f, 0.375f}, {0.5f, 0.625f}});
  // Without a page texture the texel rectangle is divided by 1.
  cases.push_back({"CCM2", font_writers::MakeCcm2(ccm2), 20, 0, 0, {2, 18}, {4, 36}});
  int32_t id = 1;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Register(id, std::move(c.image));
    KSGlyphVector& vector = Vector({{id, 0x41}});
    KSGlyph& quad = const_cast<KSGlyph&>(vector[0]);
    const float x[4] = {1, 2, 3, 4}, y[4] = {5, 6, 7, 8};
    std::copy(x, x + 4, quad.x);
    std::copy(y, y + 4, quad.y);
    quad.color = 0x11223344u;
    vector.originX = 100, vector.originY = 200;
    Pass(vector);
    uint32_t stride = 0, offset = 0;
    const platform::gpu::Buffer* ring = context->GetD3DContext()->GetVertexBuffer(0, &stride, &offset);
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(stride, c.stride);
    const float top = c.topInset, bottom = -c.bottomInset;
    const ExpectedVertex expected[6] = {
        {101, 205 + top, c.u[0], c.v[0]},    {102, 206 + top, c.u[1], c.v[0]}, {103, 207 + bottom, c.u[0], c.v[1]},
        {103, 207 + bottom, c.u[0], c.v[1]}, {102, 206 + top, c.u[1], c.v[0]}, {104, 208 + bottom, c.u[1], c.v[1]},
    };
    const uint8_t* at = ring->GetBytes(0) + offset;
    for (int i = 0; i < 6; ++i, at += stride) {
      SCOPED_TRACE(i);
      float f[5];
      uint32_t color;
      std::memcpy(f, at, stride - 4);
      std::memcpy(&color, at + stride - 4, 4);
      const float* uv = stride == 24 ? f + 3 : f + 2;
      EXPECT_EQ((std::vector<float>{f[0], f[1], uv[0], uv[1]}),
                (std::vector<float>{expected[i].x, expected[i].y, expected[i].u, expected[i].v}));
      if (stride == 24) {
        EXPECT_EQ(f[2], 0.0f);
      }
      EXPECT_EQ(color, 0x11223344u);
    }
    ++id;
  }
}

} // namespace

} // namespace ks_font_renderer_test
