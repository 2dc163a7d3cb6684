// This file implements the font side of the text system.
#include "engine/graphics/text/KSTextSystem.h"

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
      processor_(&registry_, &context_, allocator, options) {
  context_.lock = this;
}

KSTextSystem::~KSTextSystem() { Reset(); }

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
