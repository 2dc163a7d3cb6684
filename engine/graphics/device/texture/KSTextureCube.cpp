// This file implements cube textures: creation with cube or cube-array
// views, cube render targets with a surface per face and mip, and face
// read-back through a staging copy.
#include "engine/graphics/device/texture/KSTextureCube.h"

#include <cstring>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSSurface.h"

namespace KSGR {
namespace gpu = platform::gpu;

bool KSTextureCube::MakeTexture(uint32_t edgeSize, uint32_t arraySize, int32_t engineFormat, uint32_t mipLevels) {
  gpu::Device* device = D3DDevice();
  if (!device) return false;
  const Binding bind = BindingOf(bindKind_, false);
  gpu::Texture2DDesc desc;
  desc.width = edgeSize;
  desc.height = edgeSize;
  desc.mipLevels = mipLevels;
  desc.arraySize = arraySize;
  desc.format = KSDeviceFormatOf(engineFormat);
  desc.usage = bind.usage;
  desc.bindFlags = bind.bindFlags;
  desc.cpuAccessFlags = bind.cpuAccess;
  desc.miscFlags = gpu::kMiscTextureCube;
  gpu::Texture2D* made = nullptr;
  if (!gpu::Succeeded(device->CreateTexture2D(desc, nullptr, &made))) return false;
  resource_ = gpu::Ref<gpu::Resource>::Adopt(made);
  return true;
}

bool KSTextureCube::MakeView() {
  const gpu::Texture2DDesc desc = GetD3DObject()->GetDesc();
  gpu::ViewDesc view;
  view.format = desc.format;
  view.mostDetailedMip = 0;
  if (desc.arraySize < 7) {
    view.dimension = gpu::ViewDimension::TextureCube;
  } else {
    view.dimension = gpu::ViewDimension::TextureCubeArray;
    view.arraySize = desc.arraySize / kFaces;
  }
  return MakeShaderResourceView(view);
}

bool KSTextureCube::Create(uint32_t edgeSize, int32_t engineFormat, uint32_t cubeCount, uint32_t mipLevels,
                           const KSTextureOptions* options) {
  Release();
  bindKind_ = options ? options->bindKind : 0;
  if (!MakeTexture(edgeSize, kFaces * cubeCount, engineFormat, mipLevels) || !MakeView()) {
    Release();
    return false;
  }
  ReadDescription();
  return true;
}

bool KSTextureCube::CreateFromBuilder(KSTextureBuilder* builder) {
  Release();
  if (!TakeBuilt(builder, gpu::ResourceDimension::Texture2D) || !MakeView()) {
    Release();
    return false;
  }
  ReadDescription();
  return true;
}

bool KSTextureCube::MakeSurfaces(const KSSurfaceParams* params) {
  KSDrawDevice* device = GetDevice();
  for (uint32_t face = 0; face < kFaces; ++face) {
    surfaces_[face] = static_cast<KSSurface**>(GetObjectAllocator()->Allocate(sizeof(KSSurface*) * mipCount_));
    if (!surfaces_[face]) return false;
    std::memset(surfaces_[face], 0, sizeof(KSSurface*) * mipCount_);
  }
  surfaceCount_ = mipCount_;
  for (uint32_t face = 0; face < kFaces; ++face) {
    for (uint32_t mip = 0; mip < mipCount_; ++mip) {
      KSSurface* surface = KSCreateSurface(device->GetFactory(), device, nullptr);
      if (!surface) return false;
      surfaces_[face][mip] = surface;
      if (!surface->CreateCubeView(this, static_cast<int32_t>(face), static_cast<int32_t>(mip), params)) return false;
    }
  }
  return true;
}

bool KSTextureCube::CreateRenderTarget(uint32_t edgeSize, int32_t surfaceKind, uint32_t mipLevels,
                                       const KSTextureOptions* options, const KSSurfaceParams* params) {
  Release();
  bindKind_ = (options ? options->bindKind : 0) +
              (surfaceKind < KS_SURFACE_KIND_FIRST_DEPTH ? KS_BIND_RENDER_TARGET : KS_BIND_DEPTH_STENCIL);
  if (!MakeTexture(edgeSize, kFaces, KSRenderTargetFormatOf(surfaceKind), mipLevels)) {
    Release();
    return false;
  }
  ReadDescription();
  if (!MakeSurfaces(params)) {
    Release();
    return false;
  }
  return true;
}

bool KSTextureCube::ReadBack(KSDrawContext* context, uint32_t face, bool skip, KSReadBackCallback callback,
                             void* argument) {
  if (skip) return true;
  gpu::Context* d3d = context ? context->GetD3DContext() : nullptr;
  // Reading needs the immediate context: a recorded copy has not run yet.
  if (!resource_ || !d3d || d3d->GetContextKind() != gpu::ContextKind::Immediate || face >= arraySize_ || !callback)
    return false;
  gpu::Texture2DDesc desc = GetD3DObject()->GetDesc();
  desc.arraySize = 1;
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::kCpuAccessRead;
  desc.miscFlags = 0;
  gpu::Ref<gpu::Texture2D> staging;
  if (!gpu::Succeeded(D3DDevice()->CreateTexture2D(desc, nullptr, staging.Out()))) return false;
  d3d->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, resource_.Get(), mipCount_ * face, nullptr);
  gpu::MappedSubresource mapped;
  if (!gpu::Succeeded(d3d->Map(staging.Get(), 0, gpu::MapKind::Read, &mapped))) return false;
  KS_LOCKEDRECT rect = {static_cast<int32_t>(mapped.rowPitch), mapped.data};
  callback(&rect, argument);
  d3d->Unmap(staging.Get(), 0);
  return true;
}

KSSurface* KSTextureCube::GetSurface(uint32_t face, uint32_t mip) const {
  return face < kFaces && mip < surfaceCount_ ? surfaces_[face][mip] : nullptr;
}

void KSTextureCube::ReleaseSurfaces() {
  for (KSSurface**& faceSurfaces : surfaces_) {
    if (!faceSurfaces) continue;
    for (uint32_t mip = 0; mip < surfaceCount_; ++mip)
      KSReleaseGfxObject(faceSurfaces[mip]);
    GetObjectAllocator()->Free(faceSurfaces);
    faceSurfaces = nullptr;
  }
  surfaceCount_ = 0;
}

void KSTextureCube::Release() {
  ReleaseSurfaces();
  ReleaseResource();
}

} // namespace KSGR
