#pragma once
// Cube textures: six square faces per cube (arrays of cubes too), sampled
// through a cube view; a cube render target holds one surface per face and
// mip, and a face can be read back to the CPU through a staging copy.
#include <cstdint>

#include "engine/graphics/device/texture/KSTextureBase.h"

namespace KSGR {

class KSSurface;
struct KSSurfaceParams;

// Contract: made and released on the render thread; no locks. Each surface
// holds a reference on the cube, so the owner calls Release (which lets go
// of the surfaces) before dropping its own reference.
class KSTextureCube : public KSTextureBase {
public:
  static constexpr uint32_t kFaces = 6;

  explicit KSTextureCube(KSDrawDevice* device) : KSTextureBase(device) {}
  ~KSTextureCube() override { Release(); }
  int32_t GetResourceKind() const override { return KS_RESOURCE_TEXTURE_CUBE; }

  // cubeCount cubes of edgeSize; a cube view for one cube, a cube-array view
  // for more.
  bool Create(uint32_t edgeSize, int32_t engineFormat, uint32_t cubeCount, uint32_t mipLevels,
              const KSTextureOptions* options);
  // Takes the cube the builder makes (a new reference) and views it.
  bool CreateFromBuilder(KSTextureBuilder* builder);
  // One cube with a surface per face and mip and no shader-resource view.
  bool CreateRenderTarget(uint32_t edgeSize, int32_t surfaceKind, uint32_t mipLevels, const KSTextureOptions* options,
                          const KSSurfaceParams* params);
  // Copies mip 0 of the face to a staging texture and hands it, mapped, to
  // the callback. True at once with the skip flag; false without a resource,
  // a face out of range or when the copy cannot be made or mapped.
  bool ReadBack(KSDrawContext* context, uint32_t face, bool skip, KSReadBackCallback callback, void* argument);
  void Release();

  platform::gpu::Texture2D* GetD3DObject() const { return static_cast<platform::gpu::Texture2D*>(resource_.Get()); }
  KSSurface* GetSurface(uint32_t face, uint32_t mip) const;
  uint32_t GetSurfaceCount() const { return surfaceCount_; } // per face

private:
  bool MakeTexture(uint32_t edgeSize, uint32_t arraySize, int32_t engineFormat, uint32_t mipLevels);
  bool MakeView();
  bool MakeSurfaces(const KSSurfaceParams* params);
  void ReleaseSurfaces();

  KSSurface** surfaces_[kFaces] = {}; // one reference each
  uint32_t surfaceCount_ = 0;
};

} // namespace KSGR
