// This file implements one-dimensional textures and their locks.
#include "engine/graphics/device/texture/KSTextureLine.h"

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"

namespace KSGR {
namespace gpu = platform::gpu;

bool KSTextureLine::Create(uint32_t width, int32_t engineFormat, uint32_t mipLevels, const KSTextureOptions* options) {
  ReleaseResource();
  gpu::Device* device = D3DDevice();
  if (!device) return false;
  bindKind_ = options ? options->bindKind : 0;
  const Binding bind = BindingOf(bindKind_, true);
  gpu::Texture1DDesc desc;
  desc.width = width;
  desc.mipLevels = mipLevels;
  desc.arraySize = 1;
  desc.format = KSDeviceFormatOf(engineFormat);
  desc.usage = bind.usage;
  desc.bindFlags = bind.bindFlags;
  desc.cpuAccessFlags = bind.cpuAccess;
  gpu::Texture1D* made = nullptr;
  if (!gpu::Succeeded(device->CreateTexture1D(desc, nullptr, &made))) return false;
  resource_ = gpu::Ref<gpu::Resource>::Adopt(made);
  gpu::ViewDesc view;
  view.format = desc.format;
  view.dimension = gpu::ViewDimension::Texture1D;
  if (!MakeShaderResourceView(view)) {
    ReleaseResource();
    return false;
  }
  ReadDescription();
  return true;
}

bool KSTextureLine::Lock(KSDrawContext* context, uint32_t mip, KSTextureLockRecord* record) {
  if (!record || record->count != 1 || !record->rects) return false;
  record->rects[0] = {0, nullptr};
  // Only default-usage resources take the unlock's row update.
  if (!resource_ || !context || mip >= mipCount_ || resource_->GetUsage() != gpu::Usage::Default) return false;
  KSKR::KSAllocator* allocator = KSGetTextureUploadAllocator(KSGetGraphicsAllocatorContext());
  if (!allocator) return false;
  const uint32_t pitch = UploadRowPitch(mip);
  void* buffer = allocator->Allocate(pitch);
  if (!buffer) return false;
  record->rects[0] = {static_cast<int32_t>(pitch), buffer};
  return true;
}

bool KSTextureLine::Unlock(KSDrawContext* context, KSTextureLockRecord* record, uint32_t mip) {
  if (!record || record->count != 1 || !record->rects || !record->rects[0].pBits) return false;
  KSKR::KSAllocator* allocator = KSGetTextureUploadAllocator(KSGetGraphicsAllocatorContext());
  KS_LOCKEDRECT& rect = record->rects[0];
  const bool write = resource_ && context && context->GetD3DContext() && mip < mipCount_;
  if (write)
    context->GetD3DContext()->UpdateSubresource(resource_.Get(), mip, nullptr, rect.pBits,
                                                static_cast<uint32_t>(rect.Pitch), static_cast<uint32_t>(rect.Pitch));
  if (allocator) allocator->Free(rect.pBits);
  rect = {0, nullptr};
  return write;
}

} // namespace KSGR
