// This file implements the light-probe atlas: its cube array, free-slot
// stack and probe map.
#include "game/render/LightProbeAtlas.h"

#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/system/HGSystem.h"

namespace NS_PYRN {

namespace {

constexpr size_t kInitialBuckets = 8;

uint32_t MipCountOf(uint32_t size) {
  uint32_t count = 0;
  for (; size; size >>= 1)
    ++count;
  return count;
}

} // namespace

LightProbeAtlas::LightProbeAtlas() {
  probes_.max_load_factor(1.0f);
  probes_.rehash(kInitialBuckets);
}

LightProbeAtlas::~LightProbeAtlas() { KSGR::KSReleaseGfxObject(texture_); }

void LightProbeAtlas::Construct(KSHG::HGSystem* system, int32_t format, uint32_t faceSize, int32_t capacity) {
  KSGR::KSReleaseGfxObject(texture_);
  texture_ = system ? system->NewTextureCube() : nullptr;
  if (texture_ && !texture_->Create(faceSize, format, static_cast<uint32_t>(capacity > 0 ? capacity : 0),
                                    MipCountOf(faceSize), nullptr))
    KSGR::KSReleaseGfxObject(texture_);
  free_.clear();
  for (int32_t slot = 0; slot < capacity; ++slot)
    free_.push_back(slot);
  position_ = 0;
}

bool LightProbeAtlas::Matches(int32_t format, uint32_t faceSize) const {
  if (!texture_) return false;
  const uint32_t width = texture_->GetWidth() ? texture_->GetWidth() : 1;
  return texture_->GetFormat() == format && width == faceSize;
}

int32_t LightProbeAtlas::AllocateSlot() {
  if (position_ >= static_cast<int32_t>(free_.size())) return kNoSlot;
  return free_[static_cast<size_t>(position_++)];
}

void LightProbeAtlas::FreeSlot(int32_t slot) {
  // A stack holding every slot already has no room: a slot freed twice
  // would otherwise be written below its start.
  if (position_ <= 0) return;
  free_[static_cast<size_t>(--position_)] = slot;
}

int32_t& LightProbeAtlas::InsertProbe(uint32_t key) { return probes_.try_emplace(key, 0).first->second; }

void LightProbeAtlas::ReleaseProbe(uint32_t key) {
  int32_t& slot = InsertProbe(key);
  FreeSlot(slot);
  slot = 0;
}

} // namespace NS_PYRN
