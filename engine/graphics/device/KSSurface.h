#pragma once
// Surfaces and 2D textures. A texture holds the device resource with its
// shader-resource view (and unordered-access views for compute targets); a
// render-target texture also holds one surface per mip, and a surface is the
// render-target or depth-stencil view that draw contexts bind as a target.
#include <cstdint>

#include "engine/graphics/device/KSGPUResource.h"
#include "engine/graphics/device/KSTextureFormat.h"
#include "engine/graphics/device/texture/KSTextureBase.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

class KSSDObjectFactory;
class KSTexture2D;
class KSTextureCube;

// 32 bytes that belong to the caller; a surface keeps them across resizes.
struct KSSurfaceParams {
  uint32_t words[8];
};

// Contract: made and resized on the render thread; no locks.
class KSSurface : public KSGPUResource {
public:
  static constexpr int32_t kTypeNone = 4;
  static constexpr int32_t kType2D = 1;
  static constexpr int32_t kTypeCubeFace = 2;

  explicit KSSurface(KSDrawDevice* device) : KSGPUResource(device) {}
  ~KSSurface() override { ReleaseView(); }
  int32_t GetResourceKind() const override { return KS_RESOURCE_SURFACE; }
  bool IsValid() const override { return renderTarget_ || depthStencil_; }

  // Views a mip of the texture: a render-target view when the texture is a
  // render target, a depth view when it is a depth target, a read-only depth
  // view for mip -1. False (no view) otherwise.
  bool CreateView(KSTexture2D* texture, int32_t mip, const KSSurfaceParams* params);
  // Views one face and mip of a cube render target; false (no view) when
  // the cube is not a render target or the mip is negative.
  bool CreateCubeView(KSTextureCube* texture, int32_t face, int32_t mip, const KSSurfaceParams* params);
  void ReleaseView();
  // Copies the whole texture into the destination's resource (unless it is
  // the same one). False without a texture or device.
  bool CopyTo(platform::gpu::Context* context, int32_t index, KSTexture2D* destination);
  // Storage is only ever a view of a texture: these report success.
  bool CreateStorage(uint32_t, uint32_t, int32_t, uint32_t, bool, const KSSurfaceParams*) { return true; }
  bool Resolve(platform::gpu::Context*) { return true; }

  platform::gpu::RenderTargetView* GetRenderTargetView() const { return renderTarget_.Get(); }
  platform::gpu::DepthStencilView* GetDepthStencilView() const { return depthStencil_.Get(); }
  KSTextureBase* GetTexture() const { return texture_; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  int32_t GetSurfaceKind() const { return surfaceKind_; }
  uint32_t GetFurtherWord() const { return furtherWord_; }
  int32_t GetMip() const { return mip_; }
  int32_t GetFace() const { return face_; }
  int32_t GetSurfaceType() const { return type_; }
  int32_t GetBoundWord() const { return boundWord_; }
  bool HasParams() const { return paramsGiven_; }
  void GetParams(KSSurfaceParams* out) const { *out = params_; }

private:
  // Takes the texture and records what every view kind records; the
  // description is that of the texture's resource.
  platform::gpu::Texture2DDesc Attach(KSTextureBase* texture, int32_t mip, const KSSurfaceParams* params, int32_t type);

  KSTextureBase* texture_ = nullptr; // one reference
  platform::gpu::Ref<platform::gpu::RenderTargetView> renderTarget_;
  platform::gpu::Ref<platform::gpu::DepthStencilView> depthStencil_;
  int32_t face_ = 0;
  int32_t mip_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int32_t boundWord_ = -1;
  int32_t surfaceKind_ = KS_SURFACE_KIND_NONE;
  uint32_t furtherWord_ = 0;
  KSSurfaceParams params_ = {};
  bool paramsGiven_ = false;
  int32_t type_ = kTypeNone;
};

// A surface of the device, with one reference, from the given allocator (the
// graphics object allocator when none).
KSSurface* KSCreateSurface(KSSDObjectFactory* factory, KSDrawDevice* device, KSKR::KSAllocator* allocator);

// Contract: made, resized and released on the render thread; no locks. Each
// surface holds a reference on its texture, including the surfaces the
// texture made itself, so its owner calls Release (which lets go of the
// surfaces) before dropping its own reference.
class KSTexture2D : public KSTextureBase {
public:
  explicit KSTexture2D(KSDrawDevice* device) : KSTextureBase(device) {}
  ~KSTexture2D() override { Release(); }
  int32_t GetResourceKind() const override { return KS_RESOURCE_TEXTURE_2D; }

  bool Create(uint32_t width, uint32_t height, uint32_t arraySize, int32_t engineFormat, uint32_t mipLevels,
              const KSTextureOptions* options);
  bool CreateFromDescription(const KSTexture2D* other);
  // Takes the 2D resource the builder makes (a new reference) and views it.
  bool CreateFromBuilder(KSTextureBuilder* builder);
  // Wraps a texture made elsewhere (a swap-chain buffer), taking a new
  // reference; a shader-resource view is made only when it can be sampled.
  bool CreateFromResource(platform::gpu::Texture2D* resource);
  bool CreateRenderTarget(uint32_t width, uint32_t height, int32_t surfaceKind, uint32_t mipLevels,
                          const KSTextureOptions* options, const KSSurfaceParams* params);
  // Made on first use: a read-only depth view of the texture.
  KSSurface* GetReadOnlyDepthSurface();
  // Remakes the texture at the new size, keeping array size, mips, bind kind
  // and every surface's parameter block. False for a failure on the way.
  bool ResizeRenderTarget(uint32_t width, uint32_t height);
  // Lets the record's one callback fill the mip's rows (slice 0) and writes
  // them. False for another callback count, a mip out of range, a dynamic
  // texture or no upload allocator.
  bool Upload(KSDrawContext* context, uint32_t mip, const KSTextureUploadRecord* record);
  void Release();

  platform::gpu::Texture2D* GetD3DObject() const { return static_cast<platform::gpu::Texture2D*>(resource_.Get()); }
  platform::gpu::UnorderedAccessView* GetUnorderedAccessView(uint32_t mip) const;
  KSSurface* GetSurface(uint32_t mip) const { return mip < surfaceCount_ ? surfaces_[mip] : nullptr; }
  uint32_t GetSurfaceCount() const { return surfaceCount_; }

private:
  bool MakeTexture(uint32_t width, uint32_t height, uint32_t arraySize, int32_t engineFormat, uint32_t mipLevels);
  bool MakeViews();
  bool MakeSurfaces(const KSSurfaceParams* params);
  void ReleaseResourceAndViews();
  void ReleaseSurfaces();

  platform::gpu::UnorderedAccessView** uavs_ = nullptr;
  uint32_t uavCount_ = 0;
  KSSurface** surfaces_ = nullptr; // one reference each
  uint32_t surfaceCount_ = 0;
  KSSurface* readOnlyDepth_ = nullptr;
};

// Always empty: every operation answers false or 0.
class KSTextureArray : public KSGPUResource {
public:
  explicit KSTextureArray(KSDrawDevice* device) : KSGPUResource(device) {}
  int32_t GetResourceKind() const override { return KS_RESOURCE_TEXTURE_ARRAY; }
  bool IsValid() const override { return false; }
};

} // namespace KSGR
