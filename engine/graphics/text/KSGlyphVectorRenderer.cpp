// This file implements the glyph-vector renderer.
#include "engine/graphics/text/KSGlyphVectorRenderer.h"

#include "engine/graphics/device/KSGfxReferenceCountObject.h"

namespace KSGR {

KSGlyphVectorRenderer::KSGlyphVectorRenderer(KSFontRegistry* registry, KSDrawDevice* device,
                                             KSKR::KSAllocator* allocator)
    : device_(device), allocator_(allocator), registry_(registry) {}

KSGlyphVectorRenderer::~KSGlyphVectorRenderer() {
  if (currentFont_) currentFont_->Unref();
  if (defaultSampler_) KSReleaseGfxObject(defaultSampler_);
}

void KSGlyphVectorRenderer::SetDevice(KSDrawDevice* device, KSKR::KSAllocator* allocator) {
  device_ = device;
  allocator_ = allocator;
  if (defaultSampler_) KSReleaseGfxObject(defaultSampler_);
  defaultSampler_ = device ? KSCreateFontSampler(device) : nullptr;
}

KSFontRenderer* KSGlyphVectorRenderer::ObtainRenderer(KSFontData* font) {
  if (!font) return nullptr;
  if (KSFontRenderer* renderer = font->GetRenderer()) return renderer;
  if (!device_ || !allocator_) return nullptr;
  KSFontRenderer* renderer = font->CreateRenderer(device_, allocator_, allocator_);
  if (!renderer) return nullptr;
  font->SetRenderer(renderer, allocator_);
  renderer->SetTransform(transform_);
  return renderer;
}

void KSGlyphVectorRenderer::Begin(KSDrawContext&, uint32_t flags, KSSamplerState11* sampler, const int32_t* scissor) {
  flags_ = flags;
  sampler_ = sampler;
  scissor_ = scissor;
  currentId_ = -1;
  current_ = nullptr;
  if (currentFont_) currentFont_->Unref();
  currentFont_ = nullptr;
  // Fonts without a renderer (the unknown-letter font comes first) are
  // skipped, so that every other font's pages are dropped each pass.
  registry_->ForEach([this](int32_t, KSFontData* font) {
    if (KSFontRenderer* renderer = ObtainRenderer(font)) renderer->Reset();
  });
}

void KSGlyphVectorRenderer::EndCurrent(KSDrawContext& context) {
  if (current_) current_->End(context);
  current_ = nullptr;
  currentId_ = -1;
  if (currentFont_) currentFont_->Unref();
  currentFont_ = nullptr;
}

void KSGlyphVectorRenderer::End(KSDrawContext& context) { EndCurrent(context); }

void KSGlyphVectorRenderer::Draw(KSDrawContext& context, const KSGlyphVector& vector) {
  const KSGlyphOrigin origin{vector.originX, vector.originY};
  const uint32_t count = vector.GetCount();
  for (uint32_t i = 0; i < count;) {
    const KSGlyph& glyph = vector[i];
    if (!current_ || glyph.fontId != currentId_) {
      KSFontData* font = registry_->Find(glyph.fontId);
      EndCurrent(context);
      if (!font) return;
      KSFontRenderer* renderer = ObtainRenderer(font);
      if (!renderer) return;
      font->Ref();
      currentFont_ = font;
      renderer->SetSampler(sampler_ ? sampler_ : defaultSampler_);
      renderer->SetScissorRect(scissor_);
      renderer->Begin(context, flags_);
      current_ = renderer;
      currentId_ = glyph.fontId;
    }
    // The glyphs up to the next font change go to the renderer as one run.
    uint32_t end = i + 1;
    while (end < count && vector[end].fontId == currentId_)
      ++end;
    current_->DrawGlyphs(context, &glyph, end - i, currentFont_, origin);
    i = end;
  }
}

void KSGlyphVectorRenderer::DrawImmediate(KSDrawContext& context, const KSGlyphVector& vector, uint32_t flags,
                                          KSSamplerState11* sampler, const int32_t* scissor) {
  EndCurrent(context);
  const uint32_t passFlags = flags_;
  KSSamplerState11* passSampler = sampler_;
  const int32_t* passScissor = scissor_;
  flags_ = flags;
  sampler_ = sampler;
  scissor_ = scissor;
  Draw(context, vector);
  EndCurrent(context);
  flags_ = passFlags;
  sampler_ = passSampler;
  scissor_ = passScissor;
}

void KSGlyphVectorRenderer::SetTransform(const float matrix[16]) {
  for (int i = 0; i < 16; ++i)
    transform_[i] = matrix[i];
  registry_->ForEach([matrix](int32_t, KSFontData* font) {
    if (KSFontRenderer* renderer = font->GetRenderer()) renderer->SetTransform(matrix);
  });
}

} // namespace KSGR
