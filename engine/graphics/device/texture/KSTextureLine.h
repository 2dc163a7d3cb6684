#pragma once
// One-dimensional textures (a row of texels, such as a lookup table). Their
// contents are written through a lock: the lock hands out a buffer from the
// texture-upload allocator and the unlock writes it into the mip.
#include <cstdint>

#include "engine/graphics/device/texture/KSTextureBase.h"

namespace KSGR {

// Contract: made, locked and released on the render thread; no locks.
class KSTextureLine : public KSTextureBase {
public:
  explicit KSTextureLine(KSDrawDevice* device) : KSTextureBase(device) {}
  ~KSTextureLine() override { ReleaseResource(); }
  int32_t GetResourceKind() const override { return KS_RESOURCE_TEXTURE_LINE; }

  // Bind kinds 0, 1 (render target), 2 (depth) and 512 (dynamic).
  bool Create(uint32_t width, int32_t engineFormat, uint32_t mipLevels, const KSTextureOptions* options);
  // Fills the record's one entry with the mip's row pitch and a buffer of
  // that size. False for another entry count, a mip out of range, a dynamic
  // texture, or no upload allocator or room in it.
  bool Lock(KSDrawContext* context, uint32_t mip, KSTextureLockRecord* record);
  // Writes the locked buffer into the mip and frees it (the entry's pointer
  // is cleared). False when the record holds no locked buffer.
  bool Unlock(KSDrawContext* context, KSTextureLockRecord* record, uint32_t mip);
  void Release() { ReleaseResource(); }

  platform::gpu::Texture1D* GetD3DObject() const { return static_cast<platform::gpu::Texture1D*>(resource_.Get()); }
};

} // namespace KSGR
