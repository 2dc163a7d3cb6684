#pragma once
// Font entities: how a font loaded on the main thread reaches the render
// thread's text system. The renderer entity owns one CCM font renderer made
// on the render thread; the font entity holds one font data reference,
// attaches the renderer entity's renderer to CCM font data, registers the
// font under its id while it lives, and keeps the texture entity of each
// texture page (kind 68).
//
// Loading order, as the game records it: create the renderer entity, create
// the font entity naming it, release the renderer handle (the font entity
// then holds its only reference), kind 68 once per texture page.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/system/HGPayload.h"

namespace KSGR {
class KSFontData;
class KSFontRenderer;
} // namespace KSGR

namespace KSHG {

class HGEntityFactory;
class HGTextureEntity;

// Page index, texture entity handle.
template <>
struct HGCommandPayload<kHGCommandSetPageTexture> : HGPayloadLayout<HGField<uint32_t, 4>, HGField<uint32_t, 4>> {};

class HGCcmFontRendererEntitySeed;
class HGCcmFontEntitySeed;

// Contract: render thread only. The renderer is null when it could not be
// allocated; it is freed to the allocator it came from.
class HGCcmFontRendererEntity : public HGEntity {
public:
  HGCcmFontRendererEntity(HGSystem* system, uint32_t handle, const HGCcmFontRendererEntitySeed& seed);
  ~HGCcmFontRendererEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  KSGR::KSFontRenderer* GetRenderer() const { return renderer_; }

private:
  KSGR::KSFontRenderer* renderer_ = nullptr;
  KSKR::KSAllocator* rendererAllocator_;
};

// Contract: render thread only. A renderer-entity handle that names no live
// renderer entity leaves the font without one (the text system makes its
// own on first draw); CCM2 font data always makes its own, since the CCM
// renderer reads CCM glyph records. A font id registered already stays with
// the other font, and this entity then leaves that id alone when it dies.
// Kind 68 ignores a page outside the font and a handle that names no live
// texture entity; a page set again releases the texture entity it held.
class HGCcmFontEntity : public HGEntity {
public:
  HGCcmFontEntity(HGSystem* system, uint32_t handle, const HGCcmFontEntitySeed& seed);
  ~HGCcmFontEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;

  // Kind 68's effect.
  void SetPageTexture(uint32_t page, uint32_t textureHandle);

  int32_t GetFontId() const { return fontId_; }
  KSGR::KSFontData* GetFontData() const { return font_; }
  uint32_t GetRendererEntity() const { return rendererEntity_; }
  uint32_t GetPageCount() const { return pageCount_; }
  // The texture entity of the page; null for none or a page outside.
  HGTextureEntity* GetPageTexture(uint32_t page) const { return page < pageCount_ ? pages_[page] : nullptr; }
  bool IsRegistered() const { return registered_; }
  const void* GetImage() const { return image_; }

private:
  int32_t fontId_;
  KSGR::KSFontData* font_;  // one counted reference
  uint32_t rendererEntity_; // one entity reference when not 0
  HGTextureEntity** pages_ = nullptr;
  uint32_t pageCount_ = 0;
  const void* image_;
  KSGR::KSFontRenderer* attached_ = nullptr; // the renderer this entity attached
  bool registered_ = false;
};

class HGCcmFontRendererEntitySeed : public HGEntitySeed {
public:
  HGCcmFontRendererEntitySeed(KSKR::KSAllocator* renderer, KSKR::KSAllocator* container, KSKR::KSAllocator* page)
      : rendererAllocator(renderer), containerAllocator(container), pageAllocator(page) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  // Null: the graphics system's allocator.
  KSKR::KSAllocator* rendererAllocator;
  KSKR::KSAllocator* containerAllocator;
  KSKR::KSAllocator* pageAllocator;
};

class HGCcmFontEntitySeed : public HGEntitySeed {
public:
  HGCcmFontEntitySeed(int32_t id, KSGR::KSFontData* data, uint32_t renderer, const void* fontImage)
      : fontId(id), font(data), rendererEntity(renderer), image(fontImage) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  // Drops the font data reference the seed carries.
  void ReleaseDeviceReferences() const override;

  int32_t fontId;
  KSGR::KSFontData* font; // one counted reference, passed to the entity
  uint32_t rendererEntity;
  const void* image;
};

// Main thread. Null allocators are recorded as such.
uint32_t CreateCcmFontRendererEntity(HGSystem* system, KSKR::KSAllocator* rendererAllocator = nullptr,
                                     KSKR::KSAllocator* containerAllocator = nullptr,
                                     KSKR::KSAllocator* pageAllocator = nullptr);
uint32_t CreateCcmFontRendererEntity(HGEntityFactory& factory);
// Takes one reference on the font data (null font data is recorded as such:
// the entity then holds no font), which passes to the entity.
uint32_t CreateCcmFontEntity(HGSystem* system, int32_t fontId, KSGR::KSFontData* font, uint32_t rendererEntity,
                             const void* image);
uint32_t CreateCcmFontEntity(HGEntityFactory& factory, int32_t fontId, KSGR::KSFontData* font, uint32_t rendererEntity,
                             const void* image);
// Records kind 68 to a font entity.
void RecordSetPageTexture(HGCommandBuffer& buffer, uint32_t fontEntity, uint32_t page, uint32_t textureEntity);

} // namespace KSHG
