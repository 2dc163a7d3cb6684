#pragma once
// Volume (three-dimensional) textures, made directly or by a texture builder.
#include <cstdint>

#include "engine/graphics/device/texture/KSTextureBase.h"

namespace KSGR {

// Contract: made and released on the render thread; no locks.
class KSTextureVolume : public KSTextureBase {
public:
  explicit KSTextureVolume(KSDrawDevice* device) : KSTextureBase(device) {}
  ~KSTextureVolume() override { Release(); }
  int32_t GetResourceKind() const override { return KS_RESOURCE_TEXTURE_VOLUME; }

  // Bind kinds 0, 1 (render target), 2 (depth) and 512 (dynamic).
  bool Create(uint32_t width, uint32_t height, uint32_t depth, int32_t engineFormat, uint32_t mipLevels,
              const KSTextureOptions* options);
  // Takes the volume the builder makes (a new reference) and views it.
  bool CreateFromBuilder(KSTextureBuilder* builder);
  void Release();

  platform::gpu::Texture3D* GetD3DObject() const { return static_cast<platform::gpu::Texture3D*>(resource_.Get()); }
  uint32_t GetDepth() const { return depth_; }

private:
  bool Finish();

  uint32_t depth_ = 0;
};

} // namespace KSGR
