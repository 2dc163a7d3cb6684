// This file implements the render-state binder and the CCM and CCM2 font
// renderers.
#include "engine/graphics/text/KSFontRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/texture/KSTpfFormat.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"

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

float LoadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

KSKR::KSAllocator* OrRuntimeHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

// Six corners of a quad as two triangles: top-left, top-right, bottom-left,
// bottom-left, top-right, bottom-right.
constexpr int kCorner[6] = {0, 1, 2, 2, 1, 3};

} // namespace

void KSFontRenderer::SetTransform(const float matrix[16]) { std::copy(matrix, matrix + 16, transform_); }

// ---------------------------------------------------------------------------
// Render-state binder

void KSFontRenderState::Begin(KSDrawContext& context, uint32_t flags, KSSamplerState11* sampler, int32_t slot,
                              const int32_t* scissor) {
  flags_ = flags;
  savedSlot_ = slot;
  savedSampler_ = nullptr;
  scissorSaved_ = false;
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
  if (!(flags_ & KS_FONT_RENDER_KEEP_SAMPLER) && (flags_ & KS_FONT_RENDER_RESTORE_SAMPLER))
    context.SetSamplerState(static_cast<uint32_t>(savedSlot_), savedSampler_);
  if (scissorSaved_)
    context.SetScissorRect(KSRect{savedScissor_[0], savedScissor_[1], savedScissor_[2], savedScissor_[3]});
  scissorSaved_ = false;
  flags_ = KS_FONT_RENDER_KEEP_SAMPLER;
}

void KSDrawFontPage(KSDrawContext& context, KSRasterFontData* font, int32_t page, int32_t baseSlot,
                    KSVertexDeclaration* declaration, const void* vertices, uint32_t count, uint32_t stride) {
  if (font) {
    for (int32_t set = 0; set < font->GetTextureSetCount(); ++set) {
      KSTexture2D* texture = nullptr;
      font->GetTexture(page, &texture, set);
      context.SetPSTexture(static_cast<uint32_t>(baseSlot + set), texture);
      KSAssignTextureReference(&texture, nullptr);
    }
  }
  context.SetVertexDeclaration(declaration);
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
// CCM renderer

KSCCMFontRenderer::KSCCMFontRenderer(KSDrawDevice* device, KSKR::KSAllocator* containerAllocator,
                                     KSKR::KSAllocator* pageAllocator)
    : device_(device), pages_(OrRuntimeHeap(containerAllocator)), pageAllocator_(OrRuntimeHeap(pageAllocator)) {
  const KSVertexElement elements[] = {{0, 0, kFloat3, kPosition, 0, 0, {}, 0},
                                      {0, 12, kFloat2, kTexcoord, 0, 0, {}, 0},
                                      {0, 20, kColorFormat, kColor, 0, 0, {}, 0}};
  declaration_ = MakeDeclaration(device, elements, 3);
}

KSCCMFontRenderer::~KSCCMFontRenderer() {
  Reset();
  if (declaration_) KSReleaseGfxObject(declaration_);
}

void KSCCMFontRenderer::Begin(KSDrawContext& context, uint32_t flags) {
  flags_ = flags;
  firstGlyph_ = true;
  open_ = true;
  state_.Begin(context, flags, sampler_, textureSlot_, scissor_);
}

void KSCCMFontRenderer::DrawPending(KSDrawContext& context) {
  if (pages_.empty() || firstUndrawn_ >= write_) return;
  const uint8_t* page = pages_.back();
  KSDrawFontPage(context, font_, currentPage_, textureSlot_, declaration_, page + firstUndrawn_ * kVertexSize,
                 write_ - firstUndrawn_, kVertexSize);
  firstUndrawn_ = write_;
}

void KSCCMFontRenderer::DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font,
                                  KSGlyphOrigin origin) {
  auto* ccm = static_cast<KSFontDataCCM*>(font);
  const auto* record = static_cast<const uint8_t*>(glyph.glyph);
  if (!record) return;
  const int32_t page = static_cast<int16_t>(KSLoadLE16(record + 22));
  if (firstGlyph_) {
    firstGlyph_ = false;
    currentPage_ = page;
  } else if (page != currentPage_) {
    DrawPending(context);
    currentPage_ = page;
  }
  font_ = ccm;
  if (write_ == kPageVertices) {
    // A full page is drawn before the next one starts, or its glyphs would
    // never reach the screen.
    DrawPending(context);
    auto* fresh = static_cast<uint8_t*>(KSAllocateFrom(kPageVertices * kVertexSize, 16, pageAllocator_));
    if (!fresh) return;
    pages_.push_back(fresh);
    write_ = firstUndrawn_ = 0;
  }
  const float u[2] = {LoadFloat(record + 0), LoadFloat(record + 8)};
  const float v[2] = {LoadFloat(record + 4), LoadFloat(record + 12)};
  float y[4] = {glyph.y[0], glyph.y[1], glyph.y[2], glyph.y[3]};
  if (ccm->GetVersion() == 0x10002) {
    const float top = static_cast<int16_t>(KSLoadLE16(record + 24));
    const float bottom = static_cast<int16_t>(KSLoadLE16(record + 26));
    y[0] += top;
    y[1] += top;
    y[2] -= bottom;
    y[3] -= bottom;
  }
  uint8_t* out = pages_.back() + write_ * kVertexSize;
  for (int corner : kCorner) {
    const float vertex[5] = {glyph.x[corner] + origin.x, y[corner] + origin.y, 0.0f, u[corner & 1], v[corner >> 1]};
    std::memcpy(out, vertex, 20);
    std::memcpy(out + 20, &glyph.color, 4);
    out += kVertexSize;
  }
  write_ += 6;
}

void KSCCMFontRenderer::End(KSDrawContext& context) {
  if (open_) {
    DrawPending(context);
    currentPage_ = -1;
    font_ = nullptr;
    open_ = false;
  }
  state_.End(context);
}

void KSCCMFontRenderer::Reset() {
  for (uint8_t* page : pages_)
    KSFreeTo(page, 16, pageAllocator_);
  pages_.clear();
  write_ = firstUndrawn_ = kPageVertices;
}

// ---------------------------------------------------------------------------
// CCM2 renderer

KSCCM2FontRenderer::KSCCM2FontRenderer(KSDrawDevice* device, KSKR::KSAllocator*, KSKR::KSAllocator* pageAllocator)
    : device_(device), pageAllocator_(OrRuntimeHeap(pageAllocator)) {
  buffer_ = static_cast<uint8_t*>(KSAllocateFrom(kCapacity * kVertexSize, 16, pageAllocator_));
  ownSampler_ = KSCreateFontSampler(device);
  sampler_ = ownSampler_;
  const KSVertexElement elements[] = {{0, 0, kFloat2, kPosition, 0, 0, {}, 0},
                                      {0, 8, kFloat2, kTexcoord, 0, 0, {}, 0},
                                      {0, 16, kColorFormat, kColor, 0, 0, {}, 0}};
  declaration_ = MakeDeclaration(device, elements, 3);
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
  uint8_t* out = buffer_ + count_ * kVertexSize;
  for (int corner : kCorner) {
    const float vertex[4] = {glyph.x[corner] + origin.x, glyph.y[corner] + origin.y, u[corner & 1], v[corner >> 1]};
    std::memcpy(out, vertex, 16);
    std::memcpy(out + 16, &glyph.color, 4);
    out += kVertexSize;
  }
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
