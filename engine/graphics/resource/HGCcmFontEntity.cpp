// This file implements the font renderer entity, the font entity, their
// seeds and recorders.
#include "engine/graphics/resource/HGCcmFontEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGCcmFontRendererEntity, "HGCcmFontRendererEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGCcmFontRendererEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGCcmFontEntity, "HGCcmFontEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGCcmFontEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGCcmFontRendererEntitySeed, "HGCcmFontRendererEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGCcmFontRendererEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGCcmFontEntitySeed, "HGCcmFontEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGCcmFontEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

namespace {
constexpr size_t kRendererAlignment = 16;

KSGR::KSRasterFontData* AsRaster(KSGR::KSFontData* font) { return dynamic_cast<KSGR::KSRasterFontData*>(font); }
} // namespace

// ---------------------------------------------------------------------------
// Renderer entity

HGCcmFontRendererEntity::HGCcmFontRendererEntity(HGSystem* system, uint32_t handle,
                                                 const HGCcmFontRendererEntitySeed& seed)
    : HGEntity(system, handle),
      rendererAllocator_(seed.rendererAllocator ? seed.rendererAllocator : system->GetAllocator()) {
  renderer_ = system->CreateCcmFontRenderer(seed.rendererAllocator, seed.containerAllocator, seed.pageAllocator);
}

HGCcmFontRendererEntity::~HGCcmFontRendererEntity() {
  if (!renderer_) return;
  void* block = dynamic_cast<void*>(renderer_);
  renderer_->~KSFontRenderer();
  KSFreeTo(block, kRendererAlignment, rendererAllocator_);
}

KSRF::KSRuntimeClass* HGCcmFontRendererEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCcmFontRendererEntity>::GetInstance();
}

// ---------------------------------------------------------------------------
// Font entity

HGCcmFontEntity::HGCcmFontEntity(HGSystem* system, uint32_t handle, const HGCcmFontEntitySeed& seed)
    : HGEntity(system, handle), fontId_(seed.fontId), font_(seed.font), rendererEntity_(0), image_(seed.image) {
  // The renderer entity lives at least as long as the renderer is attached.
  auto* renderer = HGFindEntity<HGCcmFontRendererEntity>(system, seed.rendererEntity);
  if (renderer) {
    renderer->AddRef();
    rendererEntity_ = seed.rendererEntity;
  }
  if (!font_) return;
  if (renderer && renderer->GetRenderer() && dynamic_cast<KSGR::KSFontDataCCM*>(font_)) {
    attached_ = renderer->GetRenderer();
    font_->SetRenderer(attached_, nullptr);
  }
  if (KSGR::KSTextSystem* text = system->GetTextSystem()) registered_ = text->GetRegistry().Register(fontId_, font_);
  KSGR::KSRasterFontData* raster = AsRaster(font_);
  const int32_t count = raster ? raster->GetTexturePageCount() : 0;
  if (count <= 0) return;
  pages_ = static_cast<HGTextureEntity**>(
      KSAllocateFrom(sizeof(HGTextureEntity*) * size_t(count), alignof(HGTextureEntity*), system->GetAllocator()));
  if (!pages_) return;
  pageCount_ = static_cast<uint32_t>(count);
  for (uint32_t i = 0; i < pageCount_; ++i)
    pages_[i] = nullptr;
}

HGCcmFontEntity::~HGCcmFontEntity() {
  for (uint32_t i = 0; i < pageCount_; ++i)
    if (pages_[i]) pages_[i]->Release();
  if (pages_) KSFreeTo(pages_, alignof(HGTextureEntity*), GetSystem()->GetAllocator());
  KSGR::KSTextSystem* text = GetSystem()->GetTextSystem();
  // Only the font this entity registered leaves the registry.
  if (registered_ && text && text->GetRegistry().Find(fontId_) == font_) text->GetRegistry().Unregister(fontId_);
  // The font data may outlive this entity through other references: it must
  // not keep the renderer the renderer entity is about to destroy.
  if (attached_ && font_->GetRenderer() == attached_) font_->SetRenderer(nullptr, nullptr);
  if (rendererEntity_) GetSystem()->ReleaseReference(rendererEntity_);
  if (font_) font_->Unref();
}

KSRF::KSRuntimeClass* HGCcmFontEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCcmFontEntity>::GetInstance();
}

bool HGCcmFontEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind != kHGCommandSetPageTexture) return HGEntity::ExecuteBasicCommand(kind, reader);
  HGCommandPayload<kHGCommandSetPageTexture>::Values values;
  if (!HGCommandPayload<kHGCommandSetPageTexture>::Read(reader, values)) return false;
  SetPageTexture(std::get<0>(values), std::get<1>(values));
  return true;
}

void HGCcmFontEntity::SetPageTexture(uint32_t page, uint32_t textureHandle) {
  if (page >= pageCount_) return;
  HGTextureEntity* entity = HGFindEntity<HGTextureEntity>(GetSystem(), textureHandle);
  if (!entity) return;
  AsRaster(font_)->SetTexture(static_cast<int32_t>(page), entity->GetTexture2D(), 0);
  entity->AddRef();
  if (pages_[page]) pages_[page]->Release();
  pages_[page] = entity;
}

// ---------------------------------------------------------------------------
// Seeds and recorders

KSRF::KSRuntimeClass* HGCcmFontRendererEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCcmFontRendererEntitySeed>::GetInstance();
}

HGEntity* HGCcmFontRendererEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGCcmFontRendererEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* HGCcmFontEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCcmFontEntitySeed>::GetInstance();
}

HGEntity* HGCcmFontEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGCcmFontEntity>(system, handle, *this);
}

void HGCcmFontEntitySeed::ReleaseDeviceReferences() const {
  if (font) font->Unref();
}

uint32_t CreateCcmFontRendererEntity(HGSystem* system, KSKR::KSAllocator* rendererAllocator,
                                     KSKR::KSAllocator* containerAllocator, KSKR::KSAllocator* pageAllocator) {
  return HGRecordCreate<HGCcmFontRendererEntitySeed>(system, {}, rendererAllocator, containerAllocator, pageAllocator);
}

uint32_t CreateCcmFontRendererEntity(HGEntityFactory& factory) {
  return CreateCcmFontRendererEntity(factory.GetSystem());
}

uint32_t CreateCcmFontEntity(HGSystem* system, int32_t fontId, KSGR::KSFontData* font, uint32_t rendererEntity,
                             const void* image) {
  if (font) font->Ref();
  return HGRecordCreate<HGCcmFontEntitySeed>(system, {}, fontId, font, rendererEntity, image);
}

uint32_t CreateCcmFontEntity(HGEntityFactory& factory, int32_t fontId, KSGR::KSFontData* font, uint32_t rendererEntity,
                             const void* image) {
  return CreateCcmFontEntity(factory.GetSystem(), fontId, font, rendererEntity, image);
}

void RecordSetPageTexture(HGCommandBuffer& buffer, uint32_t fontEntity, uint32_t page, uint32_t textureEntity) {
  HGRecordCommand<kHGCommandSetPageTexture>(buffer, fontEntity, page, textureEntity);
}

} // namespace KSHG
