// This file implements the texture base: bind kinds, reading a resource's
// description back, taking a builder's resource, and buffered uploads.
#include "engine/graphics/device/texture/KSTextureBase.h"

#include <algorithm>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "platform/gpu/Format.h"

namespace KSGR {
namespace gpu = platform::gpu;

gpu::Device* KSTextureBase::D3DDevice() const { return GetDevice() ? GetDevice()->GetD3DDevice() : nullptr; }

KSTextureBase::Binding KSTextureBase::BindingOf(int32_t bindKind, bool smallKinds) {
  const int32_t renderTarget = smallKinds ? int32_t{KS_BIND_SMALL_RENDER_TARGET} : int32_t{KS_BIND_RENDER_TARGET};
  const int32_t depthStencil = smallKinds ? int32_t{KS_BIND_SMALL_DEPTH_STENCIL} : int32_t{KS_BIND_DEPTH_STENCIL};
  if (bindKind == KS_BIND_SHADER_RESOURCE) return {gpu::Usage::Default, gpu::kBindShaderResource, 0};
  if (bindKind == renderTarget) return {gpu::Usage::Default, gpu::kBindShaderResource | gpu::kBindRenderTarget, 0};
  if (bindKind == depthStencil) return {gpu::Usage::Default, gpu::kBindShaderResource | gpu::kBindDepthStencil, 0};
  if (bindKind == KS_BIND_DYNAMIC) return {gpu::Usage::Dynamic, gpu::kBindShaderResource, gpu::kCpuAccessWrite};
  return {gpu::Usage::Default, 0, 0};
}

void KSTextureBase::ReadDescription() {
  gpu::Resource* resource = resource_.Get();
  format_ = KSEngineFormatOf(resource->GetFormat());
  mipCount_ = resource->GetMipLevels();
  const gpu::SubresourceLayout& top = resource->GetLayout(0);
  width_ = top.width;
  height_ = top.height;
  // A volume has no array: its slices are its depth.
  arraySize_ = resource->GetDimension() == gpu::ResourceDimension::Texture3D ? 1 : resource->GetArraySize();
}

bool KSTextureBase::TakeBuilt(KSTextureBuilder* builder, gpu::ResourceDimension dimension) {
  if (!builder || !D3DDevice() || !builder->Build(GetDevice())) return false;
  gpu::Resource* built = nullptr;
  gpu::ShaderResourceView* unused = nullptr;
  builder->GetResource(&built, &unused);
  if (!built || built->GetDimension() != dimension) return false;
  resource_ = gpu::Ref<gpu::Resource>(built);
  return true;
}

bool KSTextureBase::MakeShaderResourceView(const gpu::ViewDesc& desc) {
  return gpu::Succeeded(D3DDevice()->CreateShaderResourceView(resource_.Get(), &desc, view_.Out()));
}

uint32_t KSTextureBase::UploadRowPitch(uint32_t mip) const {
  const gpu::Format format = resource_->GetFormat();
  const uint32_t width = std::max(1u, resource_->GetLayout(mip).width);
  if (gpu::IsBlockCompressed(format)) return gpu::RowPitch(format, width);
  return (gpu::RowPitch(format, width) + 3) & ~3u;
}

uint32_t KSTextureBase::UploadRowCount(uint32_t mip) const {
  return gpu::RowCount(resource_->GetFormat(), std::max(1u, resource_->GetLayout(mip).height));
}

bool KSTextureBase::UploadSubresource(KSDrawContext* context, uint32_t subresource,
                                      const KSTextureUploadRecord* record) {
  if (!record || record->count != 1 || !record->callbacks || !record->callbacks[0].fill) return false;
  // Only default-usage resources take row updates; dynamic ones are mapped.
  if (!resource_ || !context || !context->GetD3DContext() || subresource >= resource_->GetSubresourceCount() ||
      resource_->GetUsage() != gpu::Usage::Default)
    return false;
  KSKR::KSAllocator* allocator = KSGetTextureUploadAllocator(KSGetGraphicsAllocatorContext());
  if (!allocator) return false;
  const uint32_t mip = subresource % mipCount_;
  const uint32_t pitch = UploadRowPitch(mip);
  const uint32_t rows = UploadRowCount(mip);
  void* buffer = allocator->Allocate(static_cast<size_t>(pitch) * rows);
  if (!buffer) return false;
  const KS_LOCKEDRECT rect = {static_cast<int32_t>(pitch), buffer};
  record->callbacks[0].fill(rect, rows, record->callbacks[0].argument);
  context->GetD3DContext()->UpdateSubresource(resource_.Get(), subresource, nullptr, buffer, pitch,
                                              pitch * std::max(1u, height_ >> mip));
  allocator->Free(buffer);
  return true;
}

void KSTextureBase::ReleaseResource() {
  view_.Reset();
  resource_.Reset();
  format_ = KS_TEXTURE_FORMAT_UNKNOWN;
  arraySize_ = mipCount_ = width_ = height_ = 0;
}

} // namespace KSGR
