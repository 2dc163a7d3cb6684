// This file implements surfaces and 2D textures: creation by bind kind, the
// per-mip surfaces of render targets, the read-only depth surface and resize.
#include "engine/graphics/device/KSSurface.h"

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/texture/KSTextureCube.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {

gpu::Device* D3DDeviceOf(const KSGPUResource& resource) {
  return resource.GetDevice() ? resource.GetDevice()->GetD3DDevice() : nullptr;
}

gpu::Texture2D* Texture2DOf(const KSTextureBase* texture) {
  gpu::Resource* resource = texture ? texture->GetD3DResource() : nullptr;
  return resource && resource->GetDimension() == gpu::ResourceDimension::Texture2D
             ? static_cast<gpu::Texture2D*>(resource)
             : nullptr;
}

} // namespace

KSSurface* KSCreateSurface(KSSDObjectFactory*, KSDrawDevice* device, KSKR::KSAllocator* allocator) {
  return KSNewGfxObject<KSSurface>(allocator, device);
}

gpu::Texture2DDesc KSSurface::Attach(KSTextureBase* texture, int32_t mip, const KSSurfaceParams* params, int32_t type) {
  texture->Ref();
  texture_ = texture;
  const gpu::Texture2DDesc desc = Texture2DOf(texture)->GetDesc();
  width_ = desc.width;
  height_ = desc.height;
  mip_ = mip;
  surfaceKind_ = KSSurfaceKindOf(desc.format);
  if (params) {
    params_ = *params;
    paramsGiven_ = true;
  } else {
    params_ = {};
    params_.words[0] = desc.sampleQuality;
    paramsGiven_ = false;
  }
  type_ = type;
  boundWord_ = 0;
  return desc;
}

bool KSSurface::CreateView(KSTexture2D* texture, int32_t mip, const KSSurfaceParams* params) {
  ReleaseView();
  gpu::Device* device = D3DDeviceOf(*this);
  if (!Texture2DOf(texture) || !device) return false;
  const gpu::Texture2DDesc desc = Attach(texture, mip, params, kType2D);

  gpu::ViewDesc view;
  view.dimension = gpu::ViewDimension::Texture2D;
  if (mip >= 0 && (desc.bindFlags & gpu::kBindRenderTarget)) {
    view.format = desc.format;
    view.mipSlice = static_cast<uint32_t>(mip);
    return gpu::Succeeded(device->CreateRenderTargetView(texture->GetD3DObject(), &view, renderTarget_.Out()));
  }
  if (desc.bindFlags & gpu::kBindDepthStencil) {
    view.format = gpu::Format::D24UnormS8Uint;
    view.mipSlice = mip >= 0 ? static_cast<uint32_t>(mip) : 0;
    view.flags = mip >= 0 ? 0 : gpu::kDsvReadOnlyDepth | gpu::kDsvReadOnlyStencil;
    return gpu::Succeeded(device->CreateDepthStencilView(texture->GetD3DObject(), &view, depthStencil_.Out()));
  }
  return false;
}

bool KSSurface::CreateCubeView(KSTextureCube* texture, int32_t face, int32_t mip, const KSSurfaceParams* params) {
  ReleaseView();
  gpu::Device* device = D3DDeviceOf(*this);
  KSTextureBase* base = texture;
  if (!Texture2DOf(base) || !device || face < 0 || face >= 6) return false;
  const gpu::Texture2DDesc desc = Attach(base, mip, params, kTypeCubeFace);
  face_ = face;
  if (mip < 0 || !(desc.bindFlags & gpu::kBindRenderTarget)) return false;
  gpu::ViewDesc view;
  view.format = desc.format;
  view.dimension = gpu::ViewDimension::Texture2DArray;
  view.mipSlice = static_cast<uint32_t>(mip);
  view.firstArraySlice = static_cast<uint32_t>(face);
  view.arraySize = 1;
  return gpu::Succeeded(device->CreateRenderTargetView(base->GetD3DResource(), &view, renderTarget_.Out()));
}

void KSSurface::ReleaseView() {
  renderTarget_.Reset();
  depthStencil_.Reset();
  KSReleaseGfxObject(texture_);
  face_ = 0;
  width_ = 0;
  surfaceKind_ = KS_SURFACE_KIND_NONE;
  paramsGiven_ = false;
  params_ = {};
}

bool KSSurface::CopyTo(gpu::Context* context, int32_t, KSTexture2D* destination) {
  if (!texture_ || !D3DDeviceOf(*this) || !context) return false;
  if (destination && destination->GetD3DObject() && destination->GetD3DResource() != texture_->GetD3DResource())
    context->CopyResource(destination->GetD3DObject(), texture_->GetD3DResource());
  return true;
}

bool KSTexture2D::MakeTexture(uint32_t width, uint32_t height, uint32_t arraySize, int32_t engineFormat,
                              uint32_t mipLevels) {
  gpu::Device* device = D3DDevice();
  if (!device) return false;
  const Binding bind = bindKind_ == KS_BIND_UNORDERED_ACCESS
                           ? Binding{gpu::Usage::Default, gpu::kBindShaderResource | gpu::kBindUnorderedAccess, 0}
                           : BindingOf(bindKind_, false);
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.mipLevels = mipLevels;
  desc.arraySize = arraySize;
  desc.format = KSDeviceFormatOf(engineFormat);
  // Unordered access cannot store the blue-first order.
  if (bindKind_ == KS_BIND_UNORDERED_ACCESS && desc.format == gpu::Format::B8G8R8A8Unorm)
    desc.format = gpu::Format::R8G8B8A8Unorm;
  desc.usage = bind.usage;
  desc.bindFlags = bind.bindFlags;
  desc.cpuAccessFlags = bind.cpuAccess;
  gpu::Texture2D* made = nullptr;
  if (!gpu::Succeeded(device->CreateTexture2D(desc, nullptr, &made))) return false;
  resource_ = gpu::Ref<gpu::Resource>::Adopt(made);
  if (!MakeViews()) {
    ReleaseResourceAndViews();
    return false;
  }
  ReadDescription();
  return true;
}

bool KSTexture2D::MakeViews() {
  gpu::Device* device = D3DDevice();
  const gpu::Texture2DDesc desc = GetD3DObject()->GetDesc();
  gpu::ViewDesc view;
  view.format = desc.format == gpu::Format::R24G8Typeless ? gpu::Format::R24UnormX8Typeless : desc.format;
  view.dimension = desc.arraySize == 1 ? gpu::ViewDimension::Texture2D : gpu::ViewDimension::Texture2DArray;
  view.arraySize = desc.arraySize;
  if (!MakeShaderResourceView(view)) return false;
  if (bindKind_ != KS_BIND_UNORDERED_ACCESS) return true;
  uavs_ = static_cast<gpu::UnorderedAccessView**>(
      GetObjectAllocator()->Allocate(sizeof(gpu::UnorderedAccessView*) * desc.mipLevels));
  if (!uavs_) return false;
  for (uint32_t mip = 0; mip < desc.mipLevels; ++mip) {
    gpu::ViewDesc uav;
    uav.format = desc.format;
    uav.dimension = desc.arraySize == 1 ? gpu::ViewDimension::Texture2D : gpu::ViewDimension::Texture2DArray;
    uav.mipSlice = mip;
    uav.arraySize = desc.arraySize;
    uavs_[mip] = nullptr;
    if (!gpu::Succeeded(device->CreateUnorderedAccessView(resource_.Get(), &uav, &uavs_[mip]))) return false;
    uavCount_ = mip + 1;
  }
  return true;
}

bool KSTexture2D::Create(uint32_t width, uint32_t height, uint32_t arraySize, int32_t engineFormat, uint32_t mipLevels,
                         const KSTextureOptions* options) {
  Release();
  bindKind_ = options ? options->bindKind : 0;
  return MakeTexture(width, height, arraySize, engineFormat, mipLevels);
}

bool KSTexture2D::CreateFromDescription(const KSTexture2D* other) {
  if (!other) return false;
  KSTextureOptions options = {{}, other->bindKind_};
  return Create(other->width_ ? other->width_ : 1, other->height_ ? other->height_ : 1, other->arraySize_,
                other->format_, other->mipCount_, &options);
}

bool KSTexture2D::CreateFromResource(gpu::Texture2D* resource) {
  Release();
  if (!resource || !D3DDevice()) return false;
  resource_ = gpu::Ref<gpu::Resource>(resource);
  if ((resource->GetDesc().bindFlags & gpu::kBindShaderResource) && !MakeViews()) {
    ReleaseResourceAndViews();
    return false;
  }
  ReadDescription();
  return true;
}

bool KSTexture2D::CreateFromBuilder(KSTextureBuilder* builder) {
  Release();
  if (!TakeBuilt(builder, gpu::ResourceDimension::Texture2D) || !MakeViews()) {
    Release();
    return false;
  }
  ReadDescription();
  return true;
}

bool KSTexture2D::MakeSurfaces(const KSSurfaceParams* params) {
  surfaces_ = static_cast<KSSurface**>(GetObjectAllocator()->Allocate(sizeof(KSSurface*) * mipCount_));
  if (!surfaces_) return false;
  for (uint32_t mip = 0; mip < mipCount_; ++mip) {
    KSDrawDevice* device = GetDevice();
    KSSurface* surface = KSCreateSurface(device->GetFactory(), device, nullptr);
    if (!surface) return false;
    surfaces_[surfaceCount_++] = surface;
    if (!surface->CreateView(this, static_cast<int32_t>(mip), params)) return false;
  }
  return true;
}

bool KSTexture2D::CreateRenderTarget(uint32_t width, uint32_t height, int32_t surfaceKind, uint32_t mipLevels,
                                     const KSTextureOptions* options, const KSSurfaceParams* params) {
  Release();
  bindKind_ = (options ? options->bindKind : 0) +
              (surfaceKind < KS_SURFACE_KIND_FIRST_DEPTH ? KS_BIND_RENDER_TARGET : KS_BIND_DEPTH_STENCIL);
  if (!MakeTexture(width, height, 1, KSRenderTargetFormatOf(surfaceKind), mipLevels) || !MakeSurfaces(params)) {
    Release();
    return false;
  }
  return true;
}

KSSurface* KSTexture2D::GetReadOnlyDepthSurface() {
  if (!readOnlyDepth_ && resource_) {
    KSDrawDevice* device = GetDevice();
    readOnlyDepth_ = KSCreateSurface(device->GetFactory(), device, nullptr);
    if (readOnlyDepth_) readOnlyDepth_->CreateView(this, -1, nullptr);
  }
  return readOnlyDepth_;
}

gpu::UnorderedAccessView* KSTexture2D::GetUnorderedAccessView(uint32_t mip) const {
  return mip < uavCount_ ? uavs_[mip] : nullptr;
}

bool KSTexture2D::ResizeRenderTarget(uint32_t width, uint32_t height) {
  if (GetResourceKind() != KS_RESOURCE_TEXTURE_2D || surfaceCount_ == 0) return false;
  const int32_t format = KSRenderTargetFormatOf(surfaces_[0]->GetSurfaceKind());
  KSReleaseGfxObject(readOnlyDepth_);
  // The surfaces hold references on this texture: save their blocks and let
  // go of their views before the resource goes.
  KSSurfaceParams saved[16];
  KSSurfaceParams* blocks =
      surfaceCount_ <= 16
          ? saved
          : static_cast<KSSurfaceParams*>(GetObjectAllocator()->Allocate(sizeof(KSSurfaceParams) * surfaceCount_));
  if (!blocks) return false;
  for (uint32_t i = 0; i < surfaceCount_; ++i) {
    surfaces_[i]->GetParams(&blocks[i]);
    surfaces_[i]->ReleaseView();
  }
  const uint32_t arraySize = arraySize_;
  const uint32_t mipCount = mipCount_;
  ReleaseResourceAndViews();
  bool ok = MakeTexture(width, height, arraySize, format, mipCount);
  for (uint32_t i = 0; ok && i < surfaceCount_; ++i)
    ok = surfaces_[i]->CreateView(this, static_cast<int32_t>(i), &blocks[i]);
  if (blocks != saved) GetObjectAllocator()->Free(blocks);
  if (!ok) {
    for (uint32_t i = 0; i < surfaceCount_; ++i)
      surfaces_[i]->ReleaseView();
    ReleaseResourceAndViews();
  }
  return ok;
}

bool KSTexture2D::Upload(KSDrawContext* context, uint32_t mip, const KSTextureUploadRecord* record) {
  if (!resource_ || mip >= mipCount_) return false;
  return UploadSubresource(context, mip, record);
}

void KSTexture2D::ReleaseResourceAndViews() {
  for (uint32_t i = 0; i < uavCount_; ++i)
    if (uavs_[i]) uavs_[i]->Release();
  if (uavs_) GetObjectAllocator()->Free(uavs_);
  uavs_ = nullptr;
  uavCount_ = 0;
  view_.Reset();
  resource_.Reset();
}

void KSTexture2D::ReleaseSurfaces() {
  KSReleaseGfxObject(readOnlyDepth_);
  for (uint32_t i = 0; i < surfaceCount_; ++i)
    KSReleaseGfxObject(surfaces_[i]);
  if (surfaces_) GetObjectAllocator()->Free(surfaces_);
  surfaces_ = nullptr;
  surfaceCount_ = 0;
}

void KSTexture2D::Release() {
  ReleaseSurfaces();
  ReleaseResourceAndViews();
  ReleaseResource();
}

} // namespace KSGR
