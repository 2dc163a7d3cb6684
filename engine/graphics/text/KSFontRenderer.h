#pragma once
// Font renderers: positioned glyphs become textured triangles drawn through
// a draw context, one draw per texture-page change or full buffer. The CCM
// renderer fills 6,144-vertex pages that live until Reset; the CCM2 renderer
// refills one 1,024-vertex buffer. The render-state binder inside each
// binds the sampler and scissor a run needs and, on request, restores what
// was bound before.
//
// Contract: render thread only. A run is Begin, any number of DrawGlyph,
// End; the font data given to DrawGlyph is the raster font the renderer was
// made for. A page or buffer that cannot be allocated drops glyphs.
#include <cstdint>

#include "engine/graphics/device/KSRenderState.h"
#include "engine/graphics/device/KSVertexDeclaration.h"
#include "engine/graphics/text/KSTextTypes.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSVector.h"

namespace KSGR {

class KSDrawContext;
class KSDrawDevice;
class KSFontData;
class KSRasterFontData;

// Begin flags: each set bit leaves one kind of state to the caller.
enum KSFontRenderFlag : uint32_t {
  KS_FONT_RENDER_KEEP_VERTEX_SHADER = 0x1,
  KS_FONT_RENDER_KEEP_PIXEL_SHADER = 0x2,
  KS_FONT_RENDER_KEEP_BLEND_DEPTH = 0x4,
  KS_FONT_RENDER_KEEP_SAMPLER = 0x8,
  KS_FONT_RENDER_KEEP_SCISSOR = 0x10,
  KS_FONT_RENDER_UNUSED = 0x20,
  KS_FONT_RENDER_RESTORE_SAMPLER = 0x40,
  KS_FONT_RENDER_RESTORE_SCISSOR = 0x80,
};

struct KSGlyphOrigin {
  float x, y;
};

class KSFontRenderer {
public:
  virtual ~KSFontRenderer() = default;
  virtual void Begin(KSDrawContext& context, uint32_t flags) = 0;
  virtual void End(KSDrawContext& context) = 0;
  virtual void DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font, KSGlyphOrigin origin) = 0;
  // Kept for the caller; these renderers do not apply it.
  virtual void SetTransform(const float matrix[16]);
  virtual void SetUserValue(int32_t value) { userValue_ = value; }
  virtual int32_t GetUserValue() const { return userValue_; }
  virtual void SetTextureSlot(int32_t slot) { textureSlot_ = slot; }
  virtual int32_t GetTextureSlot() const { return textureSlot_; }
  virtual void SetSampler(KSSamplerState11* sampler) { sampler_ = sampler; }
  virtual KSSamplerState11* GetSampler() const { return sampler_; }
  // Left, top, right, bottom; null for none. The caller keeps it alive.
  virtual void SetScissorRect(const int32_t* rect) { scissor_ = rect; }
  virtual const int32_t* GetScissorRect() const { return scissor_; }
  virtual void Reset() = 0;

  const float* GetTransform() const { return transform_; }

protected:
  float transform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t userValue_ = 0;
  int32_t textureSlot_ = 0;
  KSSamplerState11* sampler_ = nullptr;
  const int32_t* scissor_ = nullptr;
};

// Binds a run's states, skipping what the draw context already holds, and
// restores the saved sampler and scissor rectangle at the run's end.
class KSFontRenderState {
public:
  void Begin(KSDrawContext& context, uint32_t flags, KSSamplerState11* sampler, int32_t slot, const int32_t* scissor);
  void End(KSDrawContext& context);

  // Nothing in this system fills these; an empty slot is left alone.
  KSBlendState* blend = nullptr;
  KSDepthStencilState* depthStencil = nullptr;
  KSRasterizerState* rasterizer = nullptr;
  KSRasterizerState* scissorRasterizer = nullptr;

private:
  uint32_t flags_ = 0;
  int32_t savedSlot_ = 0;
  KSSamplerState11* savedSampler_ = nullptr;
  bool scissorSaved_ = false;
  int32_t savedScissor_[4] = {};
};

// The draw of one texture page: binds the page's texture of every set at
// slot base + set, sets the declaration, draws a triangle list.
void KSDrawFontPage(KSDrawContext& context, KSRasterFontData* font, int32_t page, int32_t baseSlot,
                    KSVertexDeclaration* declaration, const void* vertices, uint32_t count, uint32_t stride);

class KSCCMFontRenderer : public KSFontRenderer {
public:
  static constexpr uint32_t kPageVertices = 6144;
  static constexpr uint32_t kVertexSize = 24;
  // Null allocators: the renderer's own pages and vector come from the
  // runtime heap.
  KSCCMFontRenderer(KSDrawDevice* device, KSKR::KSAllocator* containerAllocator, KSKR::KSAllocator* pageAllocator);
  ~KSCCMFontRenderer() override;
  void Begin(KSDrawContext& context, uint32_t flags) override;
  void End(KSDrawContext& context) override;
  void DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font, KSGlyphOrigin origin) override;
  void Reset() override;

  uint32_t GetPageCount() const { return static_cast<uint32_t>(pages_.size()); }
  KSVertexDeclaration* GetVertexDeclaration() const { return declaration_; }

private:
  void DrawPending(KSDrawContext& context);

  KSDrawDevice* device_;
  KSVertexDeclaration* declaration_ = nullptr;
  KSUT::KSVector<uint8_t*> pages_;
  uint32_t write_ = kPageVertices;
  uint32_t firstUndrawn_ = kPageVertices;
  int32_t currentPage_ = -1;
  KSRasterFontData* font_ = nullptr;
  bool firstGlyph_ = false;
  bool open_ = false;
  KSKR::KSAllocator* pageAllocator_;
  uint32_t flags_ = 0;
  KSFontRenderState state_;
};

class KSCCM2FontRenderer : public KSFontRenderer {
public:
  static constexpr uint32_t kCapacity = 1024;
  static constexpr uint32_t kVertexSize = 20;
  KSCCM2FontRenderer(KSDrawDevice* device, KSKR::KSAllocator* containerAllocator, KSKR::KSAllocator* pageAllocator);
  ~KSCCM2FontRenderer() override;
  void Begin(KSDrawContext& context, uint32_t flags) override;
  void End(KSDrawContext& context) override;
  void DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font, KSGlyphOrigin origin) override;
  void Reset() override;

  KSSamplerState11* GetOwnSampler() const { return ownSampler_; }

private:
  void Flush(KSDrawContext& context);

  KSDrawDevice* device_;
  KSVertexDeclaration* declaration_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint32_t count_ = 0;
  int32_t currentPage_ = -1;
  KSRasterFontData* font_ = nullptr;
  bool open_ = false;
  KSKR::KSAllocator* pageAllocator_;
  uint32_t flags_ = 0;
  KSSamplerState11* ownSampler_ = nullptr;
  KSFontRenderState state_;
};

// The sampler the font renderers make for themselves: linear, wrapping.
KSSamplerState11* KSCreateFontSampler(KSDrawDevice* device);

} // namespace KSGR
