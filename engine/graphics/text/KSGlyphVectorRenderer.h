#pragma once
// The glyph-vector renderer: walks the glyphs of a vector and hands each to
// the renderer of its font, switching renderers (End the old, Begin the new)
// whenever the font id changes. Fonts get their renderer on first draw.
//
// Contract: render thread only. A pass is Begin, any number of Draw, End;
// the renderer of the last font stays open between Draws. A glyph whose
// font is unregistered or draws nothing stops the rest of its vector, after
// the renderer in use has drawn what it holds. While a font's renderer is
// in use the font is held by a reference, so unregistering it meanwhile
// cannot free the renderer under the pass.
#include <cstdint>

#include "engine/graphics/text/KSFontRegistry.h"
#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/graphics/text/KSGlyphVector.h"

namespace KSGR {

class KSGlyphVectorRenderer {
public:
  KSGlyphVectorRenderer(KSFontRegistry* registry, KSDrawDevice* device, KSKR::KSAllocator* allocator);
  virtual ~KSGlyphVectorRenderer();
  KSGlyphVectorRenderer(const KSGlyphVectorRenderer&) = delete;
  KSGlyphVectorRenderer& operator=(const KSGlyphVectorRenderer&) = delete;

  // Stores both and makes the default sampler (used when a pass names none).
  void SetDevice(KSDrawDevice* device, KSKR::KSAllocator* allocator);
  void CreateSampler(KSDrawDevice* device, KSKR::KSAllocator* allocator) { SetDevice(device, allocator); }
  // Resets the renderer of every registered font that has one.
  virtual void Begin(KSDrawContext& context, uint32_t flags, KSSamplerState11* sampler, const int32_t* scissor);
  virtual void End(KSDrawContext& context);
  virtual void Draw(KSDrawContext& context, const KSGlyphVector& vector);
  // One vector drawn and ended at once with its own settings. An open pass
  // has its current renderer ended first (its glyphs drawn in order) and
  // keeps its flags, sampler and scissor for its next Draw.
  virtual void DrawImmediate(KSDrawContext& context, const KSGlyphVector& vector, uint32_t flags,
                             KSSamplerState11* sampler, const int32_t* scissor);
  // Every font's renderer takes the matrix.
  void SetTransform(const float matrix[16]);

  // The font's renderer, made and attached on first use once a device and
  // an allocator are set; null for no font or a font that draws nothing.
  KSFontRenderer* ObtainRenderer(KSFontData* font);
  KSFontRenderer* GetFontRenderer(KSFontData* font) { return ObtainRenderer(font); }
  KSSamplerState11* GetDefaultSampler() const { return defaultSampler_; }

private:
  void EndCurrent(KSDrawContext& context);

  KSDrawDevice* device_;
  KSKR::KSAllocator* allocator_;
  KSFontRegistry* registry_;
  int32_t currentId_ = -1;
  KSFontData* currentFont_ = nullptr; // one reference while current
  KSFontRenderer* current_ = nullptr;
  float transform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t flags_ = 0;
  KSSamplerState11* sampler_ = nullptr;
  const int32_t* scissor_ = nullptr;
  KSSamplerState11* defaultSampler_ = nullptr;
};

} // namespace KSGR
