// This file implements the font side of the text system.
#include "engine/graphics/text/KSTextSystem.h"

#include <cstdint>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/texture/KSTextureBuilder_TPF.h"
#include "engine/graphics/texture/KSUnknownLetterImage.h"
#include "engine/runtime/KSPanic.h"

namespace KSGR {

namespace {
KSKR::KSPlainLightMutex* Created(KSKR::KSPlainLightMutex* mutex) {
  if (mutex->Initialize() != 0) KS_PANIC("KSTextSystem", __LINE__, "the text system lock cannot be created");
  return mutex;
}
} // namespace

KSTextSystem::KSTextSystem(KSKR::KSAllocator* allocator, const KSTextProcessorOptions* options)
    : allocator_(allocator), registry_(allocator, Created(&mutex_)),
      processor_(&registry_, &context_, allocator, options), renderer_(&registry_, nullptr, allocator),
      batch_(allocator), missingGlyphImage_(KS_UNKNOWN_LETTER_TPF), missingGlyphImageSize_(KS_UNKNOWN_LETTER_TPF_SIZE) {
  context_.lock = this;
  Created(&buildMutex_);
  Created(&drawMutex_);
}

KSTextSystem::~KSTextSystem() { Reset(); }

// ---------------------------------------------------------------------------
// Drawing side

bool KSTextSystem::Initialize(KSDrawDevice* device, KSStandardRenderStates* states, KSTexture2D* fallback) {
  device_ = device;
  states_ = states;
  renderer_.SetDevice(device, allocator_);
  return fallback ? RegisterUnknownLetterFont(fallback) : SetFontTexture(nullptr);
}

bool KSTextSystem::SetFontTexture(KSTexture2D* texture) {
  if (!texture) texture = KSCreateMissingGlyphTexture(this);
  if (!texture) return false;
  const bool registered = RegisterUnknownLetterFont(texture);
  KSReleaseGfxObject(texture);
  return registered;
}

void KSTextSystem::SetMissingGlyphImage(const void* image, uint32_t size) {
  missingGlyphImage_ = image ? image : KS_UNKNOWN_LETTER_TPF;
  missingGlyphImageSize_ = image ? size : KS_UNKNOWN_LETTER_TPF_SIZE;
}

const void* KSTextSystem::GetMissingGlyphImage(uint32_t* size) const {
  *size = missingGlyphImageSize_;
  return missingGlyphImage_;
}

KSTexture2D* KSCreateMissingGlyphTexture(KSTextSystem* context) {
  uint32_t size;
  const void* image = context->GetMissingGlyphImage(&size);
  if (!context->GetDrawDevice() || size > uint32_t(INT32_MAX)) return nullptr;
  return KSCreateTexture2DFromTPF(context->GetDrawDevice(), image, static_cast<int32_t>(size));
}

KSSamplerState11* KSTextSystem::SamplerOf(const KSTextProcessContext& context) const {
  if (!states_ || context.samplerIndex < 0 || context.samplerIndex >= KSStandardRenderStates::kSamplerStates)
    return nullptr;
  return states_->GetSamplerState(context.samplerIndex);
}

void KSTextSystem::DrawText(KSDrawContext& context, const char16_t* text) {
  KSGlyphVector* vector;
  KSSamplerState11* sampler;
  int32_t clip[4];
  bool clipped;
  {
    KSKR::KSScopedLock<> build(&buildMutex_, KSKR::KS_INFINITE);
    KSKR::KSScopedLock<> system(this, KSKR::KS_INFINITE);
    vector = processor_.CreateGlyphVector(text);
    sampler = SamplerOf(context_);
    clipped = (context_.renderFlags & 0x10) != 0;
    for (int i = 0; i < 4; ++i)
      clip[i] = context_.clip[i];
  }
  if (!vector) return;
  {
    KSKR::KSScopedLock<> draw(&drawMutex_, KSKR::KS_INFINITE);
    renderer_.DrawImmediate(context, *vector, static_cast<uint32_t>(drawFlags_), sampler, clipped ? clip : nullptr);
  }
  vector->Release();
}

void KSTextSystem::FlushBatch(KSDrawContext& context) {
  KSGlyphVectorBatch local(allocator_);
  KSSamplerState11* sampler;
  int32_t clip[4];
  bool clipped;
  {
    KSKR::KSScopedLock<> build(&buildMutex_, KSKR::KS_INFINITE);
    local.Assign(batch_);
    batch_.ClearFrame();
    sampler = SamplerOf(context_);
    clipped = (context_.renderFlags & 0x10) != 0;
    for (int i = 0; i < 4; ++i)
      clip[i] = context_.clip[i];
  }
  KSKR::KSScopedLock<> draw(&drawMutex_, KSKR::KS_INFINITE);
  renderer_.Begin(context, static_cast<uint32_t>(drawFlags_), sampler, clipped ? clip : nullptr);
  local.DrawAll(renderer_, context);
  renderer_.End(context);
}

uint32_t KSTextSystem::AddToList(KSGlyphVector* vector) {
  KSKR::KSScopedLock<> build(&buildMutex_, KSKR::KS_INFINITE);
  return batch_.AddToList(vector);
}

bool KSTextSystem::RemoveFromList(uint32_t entry) {
  KSKR::KSScopedLock<> build(&buildMutex_, KSKR::KS_INFINITE);
  return batch_.RemoveFromList(entry);
}

bool KSTextSystem::AddToFrame(KSGlyphVector* vector) {
  KSKR::KSScopedLock<> build(&buildMutex_, KSKR::KS_INFINITE);
  return batch_.AddToFrame(vector);
}

// ---------------------------------------------------------------------------
// Glyph-vector batch

KSGlyphVectorBatch::~KSGlyphVectorBatch() { Clear(); }

void KSGlyphVectorBatch::Clear() {
  for (const Entry& entry : list_)
    entry.vector->Release();
  list_.clear();
  ClearFrame();
}

uint32_t KSGlyphVectorBatch::AddToList(KSGlyphVector* vector) {
  if (!vector) return 0;
  vector->Ref();
  list_.push_back(Entry{nextId_, vector});
  const uint32_t id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  return id;
}

bool KSGlyphVectorBatch::RemoveFromList(uint32_t entry) {
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (it->id != entry) continue;
    it->vector->Release();
    list_.erase(it);
    return true;
  }
  return false;
}

bool KSGlyphVectorBatch::AddToFrame(KSGlyphVector* vector) {
  if (!vector) return false;
  vector->Ref();
  frame_.push_back(vector);
  return true;
}

void KSGlyphVectorBatch::ClearFrame() {
  for (KSGlyphVector* vector : frame_)
    vector->Release();
  frame_.clear();
}

void KSGlyphVectorBatch::Assign(const KSGlyphVectorBatch& other) {
  if (&other == this) return;
  Clear();
  for (const Entry& entry : other.list_) {
    entry.vector->Ref();
    list_.push_back(entry);
  }
  for (KSGlyphVector* vector : other.frame_) {
    vector->Ref();
    frame_.push_back(vector);
  }
  nextId_ = other.nextId_;
}

void KSGlyphVectorBatch::DrawAll(KSGlyphVectorRenderer& renderer, KSDrawContext& context) const {
  for (const Entry& entry : list_)
    renderer.Draw(context, *entry.vector);
  for (KSGlyphVector* vector : frame_)
    renderer.Draw(context, *vector);
}

void KSTextSystem::ForgetUnknownLetterFont() {
  processor_.SetReplacementCode(0);
  registry_.Unregister(KS_UNKNOWN_LETTER_FONT_ID);
  unknownLetter_ = nullptr;
}

bool KSTextSystem::RegisterUnknownLetterFont(KSTexture2D* texture) {
  ForgetUnknownLetterFont();
  KSFontData* font = KSFontDataFactory(allocator_).CreateUnknownLetter();
  if (!font) return false;
  font->Ref();
  const bool registered = registry_.Register(KS_UNKNOWN_LETTER_FONT_ID, font);
  if (registered) {
    unknownLetter_ = font;
    if (texture) static_cast<KSRasterFontData*>(font)->SetTexture(0, texture, 0);
  }
  font->Unref();
  return registered;
}

bool KSTextSystem::RegisterBuiltInUnknownLetterFont(KSDrawDevice* device) {
  KSTexture2D* texture = KSCreateTexture2DFromTPF(device, KS_UNKNOWN_LETTER_TPF, int32_t(KS_UNKNOWN_LETTER_TPF_SIZE));
  const bool registered = RegisterUnknownLetterFont(texture);
  KSReleaseGfxObject(texture);
  return registered;
}

void KSTextSystem::SetReplacementCode(uint16_t code) {
  ForgetUnknownLetterFont();
  processor_.SetReplacementCode(code);
}

void KSTextSystem::Reset() { ForgetUnknownLetterFont(); }

} // namespace KSGR
