// This file implements the render-state binder, the vertex pages, and the
// CCM, raster and CCM2 font renderers.
#include "engine/graphics/text/KSFontRenderer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/text/KSFontFormat.h"
#include "engine/graphics/text/KSFontResourceSettings.h"
#include "engine/graphics/texture/KSTpfFormat.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSGR {

namespace {

// Semantic ids and format ids of the vertex declarations.
constexpr uint32_t kPosition = 0, kTexcoord = 5, kColor = 10;
constexpr uint32_t kFloat2 = 1, kFloat3 = 2, kColorFormat = 16;

KSVertexDeclaration* MakeDeclaration(KSDrawDevice* device, const KSVertexElement* elements, int32_t count) {
  KSVertexDeclaration* declaration = KSNewGfxObject<KSVertexDeclaration>(nullptr, device);
  if (declaration && !declaration->Create(elements, count)) KSReleaseGfxObject(declaration);
  return declaration;
}

KSKR::KSAllocator* OrSettings(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSFontResourceSettings::GetInstance()->GetAllocator();
}

// Vertices are written straight into their page with as few stores as the
// machine allows: assembling them in a local record and copying it out
// stalls on every vertex (the wide load cannot be forwarded from the narrow
// stores before it), and four-byte stores alone bound the whole draw.
inline void Store(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

inline void WriteCcm2Vertex(uint8_t* out, float x, float y, float u, float v, uint32_t color) {
#if defined(__SSE2__)
  _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_setr_ps(x, y, u, v));
#else
  const float position[4] = {x, y, u, v};
  std::memcpy(out, position, 16);
#endif
  Store(out + 16, color);
}

// The two triangles of a quad with corner positions x, y (top-left,
// top-right, bottom-left, bottom-right), moved by the origin, in the order
// top-left, top-right, bottom-left, bottom-left, top-right, bottom-right.
template <uint32_t Stride, void (*Write)(uint8_t*, float, float, float, float, uint32_t)>
inline void WriteQuadVertices(uint8_t* out, const float x[4], const float y[4], KSGlyphOrigin origin, const float u[2],
                              const float v[2], uint32_t color) {
  const float left = x[0] + origin.x, right = x[1] + origin.x;
  const float bottomLeft = x[2] + origin.x, bottomRight = x[3] + origin.x;
  const float top = y[0] + origin.y, topRight = y[1] + origin.y;
  const float bottom = y[2] + origin.y, bottomRightY = y[3] + origin.y;
  Write(out, left, top, u[0], v[0], color);
  Write(out + Stride, right, topRight, u[1], v[0], color);
  Write(out + 2 * Stride, bottomLeft, bottom, u[0], v[1], color);
  Write(out + 3 * Stride, bottomLeft, bottom, u[0], v[1], color);
  Write(out + 4 * Stride, right, topRight, u[1], v[0], color);
  Write(out + 5 * Stride, bottomRight, bottomRightY, u[1], v[1], color);
}

#if defined(__SSE2__)
// A CCM quad is 144 bytes: nine four-float stores, each packing parts of
// two neighbouring vertices, shuffled from the corner positions x and y
// (origin added), the texture corners t = (u0 v0 u1 v1) and the colour c.
// Vertices: (x0 y0 u0 v0) (x1 y1 u1 v0) (x2 y2 u0 v1) twice (x1 y1 u1 v0)
// (x3 y3 u1 v1), each x y 0 u v colour.
inline void WriteCcmQuad(uint8_t* out, __m128 x, __m128 y, __m128 t, uint32_t color) {
  const __m128 xy01 = _mm_unpacklo_ps(x, y);                                                          // x0 y0 x1 y1
  const __m128 xy23 = _mm_unpackhi_ps(x, y);                                                          // x2 y2 x3 y3
  const __m128 zu = _mm_unpacklo_ps(_mm_setzero_ps(), _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 0, 2, 0))); // 0 u0 0 u1
  const __m128 vc = _mm_unpacklo_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 3, 1)),
                                    _mm_castsi128_ps(_mm_set1_epi32(int32_t(color)))); // v0 c v1 c
  auto* f = reinterpret_cast<float*>(out);
  _mm_storeu_ps(f + 0, _mm_movelh_ps(xy01, zu));                            // x0 y0 0 u0
  _mm_storeu_ps(f + 4, _mm_shuffle_ps(vc, xy01, _MM_SHUFFLE(3, 2, 1, 0)));  // v0 c x1 y1
  _mm_storeu_ps(f + 8, _mm_shuffle_ps(zu, vc, _MM_SHUFFLE(1, 0, 3, 2)));    // 0 u1 v0 c
  _mm_storeu_ps(f + 12, _mm_movelh_ps(xy23, zu));                           // x2 y2 0 u0
  _mm_storeu_ps(f + 16, _mm_shuffle_ps(vc, xy23, _MM_SHUFFLE(1, 0, 3, 2))); // v1 c x2 y2
  _mm_storeu_ps(f + 20, _mm_shuffle_ps(zu, vc, _MM_SHUFFLE(3, 2, 1, 0)));   // 0 u0 v1 c
  _mm_storeu_ps(f + 24, _mm_shuffle_ps(xy01, zu, _MM_SHUFFLE(3, 2, 3, 2))); // x1 y1 0 u1
  _mm_storeu_ps(f + 28, _mm_shuffle_ps(vc, xy23, _MM_SHUFFLE(3, 2, 1, 0))); // v0 c x3 y3
  _mm_storeu_ps(f + 32, _mm_shuffle_ps(zu, vc, _MM_SHUFFLE(3, 2, 3, 2)));   // 0 u1 v1 c
}

// The glyph's quad with texture corners (u0 v0 u1 v1) read from the record,
// the y of the top corners moved by `top` and of the bottom ones by
// `bottom`.
inline void WriteCcmGlyph(uint8_t* out, const KSGlyph& glyph, KSGlyphOrigin origin, const uint8_t* corners, float top,
                          float bottom) {
  const __m128 x = _mm_add_ps(_mm_loadu_ps(glyph.x), _mm_set1_ps(origin.x));
  const __m128 inset = _mm_setr_ps(top, top, bottom, bottom);
  const __m128 y = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(glyph.y), inset), _mm_set1_ps(origin.y));
  WriteCcmQuad(out, x, y, _mm_loadu_ps(reinterpret_cast<const float*>(corners)), glyph.color);
}
#else
inline void WriteCcmVertex(uint8_t* out, float x, float y, float u, float v, uint32_t color) {
  const float position[5] = {x, y, 0.0f, u, v};
  std::memcpy(out, position, 20);
  Store(out + 20, color);
}

float LoadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

inline void WriteCcmGlyph(uint8_t* out, const KSGlyph& glyph, KSGlyphOrigin origin, const uint8_t* corners, float top,
                          float bottom) {
  const float u[2] = {LoadFloat(corners + 0), LoadFloat(corners + 8)};
  const float v[2] = {LoadFloat(corners + 4), LoadFloat(corners + 12)};
  const float y[4] = {glyph.y[0] + top, glyph.y[1] + top, glyph.y[2] + bottom, glyph.y[3] + bottom};
  WriteQuadVertices<KSFontVertexPages::kVertexSize, WriteCcmVertex>(out, glyph.x, y, origin, u, v, glyph.color);
}
#endif

template <class T> T* MakeShader(KSDrawDevice* device, const KSShaderSource& source) {
  if (!source.bytecode) return nullptr;
  T* shader = KSNewGfxObject<T>(nullptr, device);
  if (shader && !shader->Create(source.bytecode, source.length, nullptr, nullptr)) KSReleaseGfxObject(shader);
  return shader;
}

} // namespace

void KSFontRenderer::SetTransform(const float matrix[16]) { std::copy(matrix, matrix + 16, transform_); }

void KSFontRenderer::DrawGlyphs(KSDrawContext& context, const KSGlyph* glyphs, uint32_t count, KSFontData* font,
                                KSGlyphOrigin origin) {
  for (uint32_t i = 0; i < count; ++i)
    DrawGlyph(context, glyphs[i], font, origin);
}

// ---------------------------------------------------------------------------
// Render-state binder

KSFontRenderState::~KSFontRenderState() {
  KSReleaseGfxObject(vertexShader_);
  KSReleaseGfxObject(pixelShader_);
}

void KSFontRenderState::CreateShaders(KSDrawDevice* device) {
  KSFontResourceSettings* settings = KSFontResourceSettings::GetInstance();
  KSReleaseGfxObject(vertexShader_);
  KSReleaseGfxObject(pixelShader_);
  vertexShader_ = MakeShader<KSVertexShader>(device, settings->GetVertexShaderSource());
  pixelShader_ = MakeShader<KSPixelShader>(device, settings->GetPixelShaderSource());
}

void KSFontRenderState::Begin(KSDrawContext& context, uint32_t flags, KSSamplerState11* sampler, int32_t slot,
                              const int32_t* scissor) {
  flags_ = flags;
  savedSlot_ = slot;
  savedSampler_ = nullptr;
  scissorSaved_ = false;
  vertexShaderBound_ = vertexShader_ && !(flags & KS_FONT_RENDER_KEEP_VERTEX_SHADER);
  pixelShaderBound_ = pixelShader_ && !(flags & KS_FONT_RENDER_KEEP_PIXEL_SHADER);
  if (vertexShaderBound_) context.SetVertexShader(vertexShader_);
  if (pixelShaderBound_) context.SetPixelShader(pixelShader_);
  if (!(flags & KS_FONT_RENDER_KEEP_BLEND_DEPTH)) {
    if (blend) context.SetBlendState(blend);
    if (depthStencil) context.SetDepthStencilState(depthStencil);
  }
  if (!(flags & KS_FONT_RENDER_KEEP_SAMPLER)) {
    KSSamplerState11* bound = context.GetSamplerState(static_cast<uint32_t>(slot));
    if (flags & KS_FONT_RENDER_RESTORE_SAMPLER) savedSampler_ = bound;
    if (sampler && bound != sampler) context.SetSamplerState(static_cast<uint32_t>(slot), sampler);
  }
  if (!(flags & KS_FONT_RENDER_KEEP_SCISSOR)) {
    if (scissor) {
      if (flags & KS_FONT_RENDER_RESTORE_SCISSOR) {
        const KSRect& current = context.GetScissorRect();
        savedScissor_[0] = current.left;
        savedScissor_[1] = current.top;
        savedScissor_[2] = current.right;
        savedScissor_[3] = current.bottom;
        scissorSaved_ = true;
      }
      context.SetScissorRect(KSRect{scissor[0], scissor[1], scissor[2], scissor[3]});
    }
    KSRasterizerState* state = scissor ? scissorRasterizer : rasterizer;
    if (state) context.SetRasterizerState(state);
  }
}

void KSFontRenderState::End(KSDrawContext& context) {
  if (vertexShaderBound_) context.SetVertexShader(nullptr);
  if (pixelShaderBound_) context.SetPixelShader(nullptr);
  vertexShaderBound_ = pixelShaderBound_ = false;
  if (!(flags_ & KS_FONT_RENDER_KEEP_SAMPLER) && (flags_ & KS_FONT_RENDER_RESTORE_SAMPLER))
    context.SetSamplerState(static_cast<uint32_t>(savedSlot_), savedSampler_);
  if (scissorSaved_)
    context.SetScissorRect(KSRect{savedScissor_[0], savedScissor_[1], savedScissor_[2], savedScissor_[3]});
  scissorSaved_ = false;
  flags_ = KS_FONT_RENDER_KEEP_SAMPLER;
}

void KSBindFontPage(KSDrawContext& context, KSRasterFontData* font, int32_t page, int32_t baseSlot,
                    KSVertexDeclaration* declaration) {
  if (font) {
    for (int32_t set = 0; set < font->GetTextureSetCount(); ++set) {
      KSTexture2D* texture = nullptr;
      font->GetTexture(page, &texture, set);
      context.SetPSTexture(static_cast<uint32_t>(baseSlot + set), texture);
      KSAssignTextureReference(&texture, nullptr);
    }
  }
  context.SetVertexDeclaration(declaration);
}

void KSDrawFontPage(KSDrawContext& context, KSRasterFontData* font, int32_t page, int32_t baseSlot,
                    KSVertexDeclaration* declaration, const void* vertices, uint32_t count, uint32_t stride) {
  KSBindFontPage(context, font, page, baseSlot, declaration);
  context.DrawUserPrimitives(KS_PRIMITIVE_TRIANGLE_LIST, count, vertices, stride);
}

KSSamplerState11* KSCreateFontSampler(KSDrawDevice* device) {
  KSSamplerDesc desc{};
  desc.filter = 2;
  desc.maxAnisotropy = 1;
  desc.maxLod = 3.4028235e38f;
  KSSamplerState11* sampler = KSNewGfxObject<KSSamplerState11>(nullptr, device);
  if (sampler && !sampler->Create(desc)) KSReleaseGfxObject(sampler);
  return sampler;
}

// ---------------------------------------------------------------------------
// Vertex pages

KSFontVertexPages::KSFontVertexPages(KSKR::KSAllocator*, KSKR::KSAllocator* pageAllocator)
    : pageAllocator_(OrSettings(pageAllocator)) {}

uint8_t* KSFontVertexPages::AppendToNewPage(uint32_t count) {
  // The pending run moves along to the new page (it already sits at the
  // buffer's start); one that would not fit there with the new vertices is
  // the owner's to draw first.
  const uint32_t carried = PendingCount();
  if (count == 0 || carried + count > kPageVertices) return nullptr;
  if (!buffer_ && !AllocateBuffer()) return nullptr;
  ++pageCount_;
  firstUndrawn_ = 0;
  write_ = carried + count;
  return buffer_ + size_t(carried) * kVertexSize;
}

bool KSFontVertexPages::AllocateBuffer() {
  buffer_ = static_cast<uint8_t*>(KSAllocateFrom(kPageBytes, 16, pageAllocator_));
  return buffer_ != nullptr;
}

const uint8_t* KSFontVertexPages::GetPending(uint32_t* count) const {
  *count = PendingCount();
  return *count ? buffer_ : nullptr;
}

void KSFontVertexPages::Reset() {
  if (buffer_) KSFreeTo(buffer_, 16, pageAllocator_);
  buffer_ = nullptr;
  pageCount_ = 0;
  write_ = firstUndrawn_ = kPageVertices;
}

// ---------------------------------------------------------------------------
// Raster renderer base

KSRasterFontRenderer::KSRasterFontRenderer(KSDrawDevice* device, KSKR::KSAllocator* containerAllocator,
                                           KSKR::KSAllocator* pageAllocator, bool ownSampler)
    : device_(device), pages_(containerAllocator, pageAllocator) {
  const KSVertexElement elements[] = {{0, 0, kFloat3, kPosition, 0, 0, {}, 0},
                                      {0, 12, kFloat2, kTexcoord, 0, 0, {}, 0},
                                      {0, 20, kColorFormat, kColor, 0, 0, {}, 0}};
  declaration_ = MakeDeclaration(device, elements, 3);
  if (ownSampler) {
    ownSampler_ = KSCreateFontSampler(device);
    sampler_ = ownSampler_;
  }
  state_.CreateShaders(device);
}

KSRasterFontRenderer::~KSRasterFontRenderer() {
  if (declaration_) KSReleaseGfxObject(declaration_);
  if (ownSampler_) KSReleaseGfxObject(ownSampler_);
}

void KSRasterFontRenderer::Begin(KSDrawContext& context, uint32_t flags) {
  open_ = true;
  currentPage_ = -1;
  state_.Begin(context, flags, sampler_, textureSlot_, scissor_);
}

void KSRasterFontRenderer::DrawPending(KSDrawContext& context) {
  uint32_t count;
  const uint8_t* pending = pages_.GetPending(&count);
  if (!pending) return;
  KSDrawFontPage(context, font_, currentPage_, textureSlot_, declaration_, pending, count, kVertexSize);
  pages_.MarkDrawn();
}

uint8_t* KSRasterFontRenderer::QueueGlyph(KSDrawContext& context, KSRasterFontData* font, int32_t texturePage) {
  if (texturePage != currentPage_ || font != font_) {
    DrawPending(context);
    currentPage_ = texturePage;
    font_ = font;
  }
  if (pages_.MustDrawBeforeAppend(6)) DrawPending(context);
  return pages_.Append(6);
}

void KSRasterFontRenderer::WriteQuad(uint8_t* out, const KSGlyph& glyph, KSGlyphOrigin origin, const float u[2],
                                     const float v[2]) {
  const float corners[4] = {u[0], v[0], u[1], v[1]};
  WriteCcmGlyph(out, glyph, origin, reinterpret_cast<const uint8_t*>(corners), 0.0f, 0.0f);
}

void KSRasterFontRenderer::End(KSDrawContext& context) {
  if (open_) {
    DrawPending(context);
    currentPage_ = -1;
    font_ = nullptr;
    open_ = false;
  }
  state_.End(context);
}

void KSRasterFontRenderer::Reset() { pages_.Reset(); }

// ---------------------------------------------------------------------------
// CCM renderer

KSCCMFontRenderer::KSCCMFontRenderer(KSDrawDevice* device, KSKR::KSAllocator* containerAllocator,
                                     KSKR::KSAllocator* pageAllocator)
    : KSRasterFontRenderer(device, containerAllocator, pageAllocator, false) {}

void KSCCMFontRenderer::Begin(KSDrawContext& context, uint32_t flags) {
  flags_ = flags;
  // The first glyph's page becomes the run's without drawing anything.
  firstGlyph_ = true;
  KSRasterFontRenderer::Begin(context, flags);
}

void KSCCMFontRenderer::DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font,
                                  KSGlyphOrigin origin) {
  DrawGlyphs(context, &glyph, 1, font, origin);
}

namespace {

int32_t CcmPage(const uint8_t* record) { return static_cast<int16_t>(KSLoadLE16(record + 22)); }

inline void WriteCcmRecordGlyph(uint8_t* out, const KSGlyph& glyph, KSGlyphOrigin origin, const uint8_t* record,
                                bool insets) {
  if (!insets) {
    WriteCcmGlyph(out, glyph, origin, record, 0.0f, 0.0f);
    return;
  }
  const float top = static_cast<int16_t>(KSLoadLE16(record + 24));
  const float bottom = static_cast<int16_t>(KSLoadLE16(record + 26));
  WriteCcmGlyph(out, glyph, origin, record, top, -bottom);
}

} // namespace

const KSGlyph* KSCCMFontRenderer::DrawRunInPlace(KSDrawContext& context, const KSGlyph* first, const KSGlyph* end,
                                                 KSGlyphOrigin origin, bool insets) {
  // The run's glyphs up to a full page: the draw the page path would make
  // when the next glyph comes, with the same vertices, without writing them
  // twice (into the page, then into the ring).
  constexpr uint32_t kPageGlyphs = kPageVertices / 6;
  uint32_t quads = 0;
  const KSGlyph* stop = first;
  for (; stop != end && quads < kPageGlyphs; ++stop) {
    const auto* record = static_cast<const uint8_t*>(stop->glyph);
    if (!record) continue;
    if (CcmPage(record) != currentPage_) break;
    ++quads;
  }
  // Only a later glyph of this call draws the run: one left at the call's
  // end stays pending on the page (the caller may still add to it, or draw
  // something else in between).
  const KSGlyph* next = stop;
  while (next != end && !next->glyph)
    ++next;
  if (next == end || quads == 0) return first;
  const uint32_t vertices = quads * 6;
  void* locked = nullptr;
  if (!context.LockVertices(vertices, kVertexSize, &locked)) return first;
  KSBindFontPage(context, font_, currentPage_, textureSlot_, declaration_);
  auto* out = static_cast<uint8_t*>(locked);
  for (const KSGlyph* glyph = first; glyph != stop; ++glyph) {
    const auto* record = static_cast<const uint8_t*>(glyph->glyph);
    if (!record) continue;
    WriteCcmRecordGlyph(out, *glyph, origin, record, insets);
    out += 6 * kVertexSize;
  }
  context.UnlockAndDraw(KS_PRIMITIVE_TRIANGLE_LIST, vertices, kVertexSize);
  pages_.CountDrawn(vertices);
  return stop;
}

void KSCCMFontRenderer::DrawGlyphs(KSDrawContext& context, const KSGlyph* glyphs, uint32_t count, KSFontData* font,
                                   KSGlyphOrigin origin) {
  auto* ccm = static_cast<KSFontDataCCM*>(font);
  const bool insets = ccm->GetVersion() == KS_CCM_VERSION_2;
  const KSGlyph* const end = glyphs + count;
  for (const KSGlyph* glyph = glyphs; glyph != end; ++glyph) {
    const auto* record = static_cast<const uint8_t*>(glyph->glyph);
    if (!record) continue;
    const int32_t page = CcmPage(record);
    if (firstGlyph_) {
      firstGlyph_ = false;
      currentPage_ = page;
    } else if (page != currentPage_) {
      DrawPending(context);
      currentPage_ = page;
    }
    font_ = ccm;
    if (pages_.PendingCount() == 0) {
      const KSGlyph* next = DrawRunInPlace(context, glyph, end, origin, insets);
      if (next != glyph) {
        glyph = next - 1;
        continue;
      }
    }
    // A page wholly taken by one run is drawn before the next page starts,
    // or its glyphs would never reach the screen.
    if (pages_.MustDrawBeforeAppend(6)) DrawPending(context);
    uint8_t* out = pages_.Append(6);
    if (!out) continue;
    WriteCcmRecordGlyph(out, *glyph, origin, record, insets);
  }
}

// ---------------------------------------------------------------------------
// CCM2 renderer

KSCCM2FontRenderer::KSCCM2FontRenderer(KSDrawDevice* device, KSKR::KSAllocator*, KSKR::KSAllocator* pageAllocator)
    : device_(device), pageAllocator_(OrSettings(pageAllocator)) {
  buffer_ = static_cast<uint8_t*>(KSAllocateFrom(kCapacity * kVertexSize, 16, pageAllocator_));
  ownSampler_ = KSCreateFontSampler(device);
  sampler_ = ownSampler_;
  const KSVertexElement elements[] = {{0, 0, kFloat2, kPosition, 0, 0, {}, 0},
                                      {0, 8, kFloat2, kTexcoord, 0, 0, {}, 0},
                                      {0, 16, kColorFormat, kColor, 0, 0, {}, 0}};
  declaration_ = MakeDeclaration(device, elements, 3);
  state_.CreateShaders(device);
}

KSCCM2FontRenderer::~KSCCM2FontRenderer() {
  if (buffer_) KSFreeTo(buffer_, 16, pageAllocator_);
  if (declaration_) KSReleaseGfxObject(declaration_);
  if (ownSampler_) KSReleaseGfxObject(ownSampler_);
}

void KSCCM2FontRenderer::Begin(KSDrawContext& context, uint32_t flags) {
  flags_ = flags;
  open_ = true;
  state_.Begin(context, flags, sampler_, textureSlot_, scissor_);
}

void KSCCM2FontRenderer::Flush(KSDrawContext& context) {
  if (count_ == 0 || currentPage_ < 0) return;
  KSDrawFontPage(context, font_, currentPage_, textureSlot_, declaration_, buffer_, count_, kVertexSize);
  count_ = 0;
}

void KSCCM2FontRenderer::DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font,
                                   KSGlyphOrigin origin) {
  const auto* record = static_cast<const uint8_t*>(glyph.glyph);
  if (!buffer_ || !record) return;
  auto* ccm2 = static_cast<KSFontDataCCM2*>(font);
  const int32_t page = KSLoadLE16(record + 8);
  if (page != currentPage_ || font_ != ccm2 || count_ + 6 > kCapacity) {
    Flush(context);
    currentPage_ = page;
    count_ = 0;
  }
  font_ = ccm2;
  int16_t texels[4];
  ccm2->GetTexelRect(record, texels);
  float width = 1, height = 1;
  KSTexture2D* texture = nullptr;
  if (ccm2->GetTexture(page, &texture, 0) && texture) {
    if (texture->GetWidth() != 0) width = static_cast<float>(texture->GetWidth());
    if (texture->GetHeight() != 0) height = static_cast<float>(texture->GetHeight());
  }
  KSAssignTextureReference(&texture, nullptr);
  const float u[2] = {texels[0] / width, texels[2] / width};
  const float v[2] = {texels[1] / height, texels[3] / height};
  WriteQuadVertices<kVertexSize, WriteCcm2Vertex>(buffer_ + count_ * kVertexSize, glyph.x, glyph.y, origin, u, v,
                                                  glyph.color);
  count_ += 6;
}

void KSCCM2FontRenderer::End(KSDrawContext& context) {
  if (open_) {
    Flush(context);
    font_ = nullptr;
    open_ = false;
  }
  state_.End(context);
}

void KSCCM2FontRenderer::Reset() {
  currentPage_ = -1;
  count_ = 0;
}

} // namespace KSGR
