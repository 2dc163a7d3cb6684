#pragma once
// Font renderers: positioned glyphs become textured triangles drawn through
// a draw context, one draw per texture-page change or full buffer. The
// raster renderer base fills 6,144-vertex pages that live until Reset, for
// the CCM renderer and other raster fonts; the CCM2 renderer refills one
// 1,024-vertex buffer. The render-state binder inside each binds the shaders,
// states, sampler and scissor a run needs and, on request, restores what was
// bound before.
//
// Contract: render thread only. A run is Begin, any number of DrawGlyph,
// End; the font data given to DrawGlyph is the raster font the renderer was
// made for. A page or buffer that cannot be allocated drops glyphs.
#include <cstdint>

#include "engine/graphics/device/KSRenderState.h"
#include "engine/graphics/device/KSShader.h"
#include "engine/graphics/device/KSVertexDeclaration.h"
#include "engine/graphics/text/KSTextTypes.h"
#include "engine/kernel/allocator/KSAllocator.h"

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
  // A run of glyphs of one font: the same as DrawGlyph on each in order.
  virtual void DrawGlyphs(KSDrawContext& context, const KSGlyph* glyphs, uint32_t count, KSFontData* font,
                          KSGlyphOrigin origin);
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
// restores the saved sampler and scissor rectangle at the run's end. It owns
// the renderer's shaders, made from the font settings' programs when they
// are set, and binds them in the runs whose flags do not leave the stage to
// the caller.
class KSFontRenderState {
public:
  KSFontRenderState() = default;
  ~KSFontRenderState();
  KSFontRenderState(const KSFontRenderState&) = delete;
  KSFontRenderState& operator=(const KSFontRenderState&) = delete;

  // Makes the shaders of the settings' programs; a program the device
  // refuses leaves that stage without a shader.
  void CreateShaders(KSDrawDevice* device);
  void Begin(KSDrawContext& context, uint32_t flags, KSSamplerState11* sampler, int32_t slot, const int32_t* scissor);
  void End(KSDrawContext& context);

  KSVertexShader* GetVertexShader() const { return vertexShader_; }
  KSPixelShader* GetPixelShader() const { return pixelShader_; }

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
  KSVertexShader* vertexShader_ = nullptr; // one reference each
  KSPixelShader* pixelShader_ = nullptr;
  bool vertexShaderBound_ = false;
  bool pixelShaderBound_ = false;
};

// The vertex pages of the CCM and raster renderers: pages of 6,144 vertices
// of 24 bytes (1,024 glyphs), counted until Reset, the vertices from the
// first-undrawn to the write index of the last page waiting to be drawn.
// When the last page fills up, its pending vertices move to the start of the
// next one, so one run of a texture page stays one draw unless it alone
// fills a whole page. Drawn vertices are never read again (a draw copies
// them), so the pages are counted, not kept: the pending vertices always sit
// at the start of one page-sized buffer, and a run moving to a new page
// stays where it is. The buffer a frame touches is then only as large as
// its longest run, and stays in the cache. Contract: one owner; allocation
// failures drop glyphs.
class KSFontVertexPages {
public:
  static constexpr uint32_t kPageVertices = 6144;
  static constexpr uint32_t kVertexSize = 24;
  static constexpr uint32_t kPageBytes = kPageVertices * kVertexSize;

  // The container allocator is no longer used: there is no page list.
  KSFontVertexPages(KSKR::KSAllocator* containerAllocator, KSKR::KSAllocator* pageAllocator);
  ~KSFontVertexPages() { Reset(); }
  KSFontVertexPages(const KSFontVertexPages&) = delete;
  KSFontVertexPages& operator=(const KSFontVertexPages&) = delete;

  // True when the next Append needs a new page and the pending vertices
  // would not fit on it with the new ones: the owner draws them first.
  bool MustDrawBeforeAppend(uint32_t count) const {
    return write_ + count > kPageVertices && PendingCount() + count > kPageVertices;
  }
  uint32_t PendingCount() const { return pageCount_ && firstUndrawn_ < write_ ? write_ - firstUndrawn_ : 0; }
  // Room for count vertices (at most one page), or null when a page cannot
  // be allocated.
  uint8_t* Append(uint32_t count) {
    if (count == 0 || write_ + count > kPageVertices) return AppendToNewPage(count);
    // A page counted by CountDrawn has no buffer yet.
    if (!buffer_ && !AllocateBuffer()) return nullptr;
    uint8_t* out = buffer_ + size_t(write_ - firstUndrawn_) * kVertexSize;
    write_ += count;
    return out;
  }
  const uint8_t* GetPending(uint32_t* count) const;
  void MarkDrawn() { firstUndrawn_ = write_; }
  // Counts count vertices (at most one page) that the owner drew itself, as
  // if appended and drawn: at most one new page starts, the pending run
  // being empty.
  void CountDrawn(uint32_t count) {
    if (write_ + count > kPageVertices) {
      ++pageCount_;
      write_ = count;
    } else {
      write_ += count;
    }
    firstUndrawn_ = write_;
  }
  // Frees the pages.
  void Reset();
  // The pages started since the last Reset.
  uint32_t GetPageCount() const { return pageCount_; }

private:
  uint8_t* AppendToNewPage(uint32_t count);
  bool AllocateBuffer();

  uint8_t* buffer_ = nullptr; // the pending vertices, from its start
  KSKR::KSAllocator* pageAllocator_;
  uint32_t pageCount_ = 0;
  uint32_t write_ = kPageVertices;
  uint32_t firstUndrawn_ = kPageVertices;
};

// The draw of one texture page: binds the page's texture of every set at
// slot base + set, sets the declaration (KSBindFontPage), draws a triangle
// list.
void KSBindFontPage(KSDrawContext& context, KSRasterFontData* font, int32_t page, int32_t baseSlot,
                    KSVertexDeclaration* declaration);
void KSDrawFontPage(KSDrawContext& context, KSRasterFontData* font, int32_t page, int32_t baseSlot,
                    KSVertexDeclaration* declaration, const void* vertices, uint32_t count, uint32_t stride);

// The base of the raster font renderers: vertex pages, the declaration,
// the render state and the run's page handling (a page change or a full
// page draws what is pending; End draws the rest). A subclass's DrawGlyph
// asks QueueGlyph for the six vertices of a glyph on a texture page and
// writes them (WriteQuad writes the usual two triangles). Other raster fonts
// get a sampler of the base's own; no font data of this system makes one.
class KSRasterFontRenderer : public KSFontRenderer {
public:
  static constexpr uint32_t kPageVertices = KSFontVertexPages::kPageVertices;
  static constexpr uint32_t kVertexSize = KSFontVertexPages::kVertexSize;
  ~KSRasterFontRenderer() override;
  void Begin(KSDrawContext& context, uint32_t flags) override;
  void End(KSDrawContext& context) override;
  void Reset() override;

  uint32_t GetPageCount() const { return pages_.GetPageCount(); }
  KSSamplerState11* GetOwnSampler() const { return ownSampler_; }
  KSVertexDeclaration* GetVertexDeclaration() const { return declaration_; }
  const KSFontRenderState& GetRenderState() const { return state_; }

protected:
  // ownSampler: make a sampler of its own and use it until SetSampler.
  KSRasterFontRenderer(KSDrawDevice* device, KSKR::KSAllocator* containerAllocator, KSKR::KSAllocator* pageAllocator,
                       bool ownSampler = true);
  // Room for one glyph's six vertices on the font's texture page; what is
  // pending for another page is drawn first. Null drops the glyph.
  uint8_t* QueueGlyph(KSDrawContext& context, KSRasterFontData* font, int32_t texturePage);
  // Two triangles of the glyph's quad moved by the origin, texture corners
  // u[left, right], v[top, bottom].
  static void WriteQuad(uint8_t* out, const KSGlyph& glyph, KSGlyphOrigin origin, const float u[2], const float v[2]);
  void DrawPending(KSDrawContext& context);

  KSDrawDevice* device_;
  KSVertexDeclaration* declaration_ = nullptr;
  KSFontVertexPages pages_;
  int32_t currentPage_ = -1;
  KSRasterFontData* font_ = nullptr;
  bool open_ = false;
  KSFontRenderState state_;

private:
  KSSamplerState11* ownSampler_ = nullptr;
};

// The CCM renderer: the raster base's pages and page handling over CCM
// glyph records, with runs that a later glyph of the same call draws
// written straight into the draw context's ring.
class KSCCMFontRenderer : public KSRasterFontRenderer {
public:
  // Null allocators: the font settings' allocator.
  KSCCMFontRenderer(KSDrawDevice* device, KSKR::KSAllocator* containerAllocator, KSKR::KSAllocator* pageAllocator);
  void Begin(KSDrawContext& context, uint32_t flags) override;
  void DrawGlyph(KSDrawContext& context, const KSGlyph& glyph, KSFontData* font, KSGlyphOrigin origin) override;
  void DrawGlyphs(KSDrawContext& context, const KSGlyph* glyphs, uint32_t count, KSFontData* font,
                  KSGlyphOrigin origin) override;

private:
  // Writes the run starting at first straight into the draw context's ring
  // and draws it, when a later glyph of the same call would draw it anyway;
  // returns the first glyph not drawn (first when nothing was).
  const KSGlyph* DrawRunInPlace(KSDrawContext& context, const KSGlyph* first, const KSGlyph* end, KSGlyphOrigin origin,
                                bool insets);

  bool firstGlyph_ = false;
  uint32_t flags_ = 0;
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
  const KSFontRenderState& GetRenderState() const { return state_; }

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
