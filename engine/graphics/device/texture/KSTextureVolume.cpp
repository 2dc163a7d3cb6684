// This file implements volume textures.
#include "engine/graphics/device/texture/KSTextureVolume.h"

namespace KSGR {
namespace gpu = platform::gpu;

bool KSTextureVolume::Finish() {
  gpu::ViewDesc view;
  view.format = resource_->GetFormat();
  view.dimension = gpu::ViewDimension::Texture3D;
  if (!MakeShaderResourceView(view)) {
    Release();
    return false;
  }
  ReadDescription();
  depth_ = resource_->GetLayout(0).depth;
  return true;
}

bool KSTextureVolume::Create(uint32_t width, uint32_t height, uint32_t depth, int32_t engineFormat, uint32_t mipLevels,
                             const KSTextureOptions* options) {
  Release();
  gpu::Device* device = D3DDevice();
  if (!device) return false;
  bindKind_ = options ? options->bindKind : 0;
  const Binding bind = BindingOf(bindKind_, true);
  gpu::Texture3DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  desc.mipLevels = mipLevels;
  desc.format = KSDeviceFormatOf(engineFormat);
  desc.usage = bind.usage;
  desc.bindFlags = bind.bindFlags;
  desc.cpuAccessFlags = bind.cpuAccess;
  gpu::Texture3D* made = nullptr;
  if (!gpu::Succeeded(device->CreateTexture3D(desc, nullptr, &made))) return false;
  resource_ = gpu::Ref<gpu::Resource>::Adopt(made);
  return Finish();
}

bool KSTextureVolume::CreateFromBuilder(KSTextureBuilder* builder) {
  Release();
  if (!TakeBuilt(builder, gpu::ResourceDimension::Texture3D)) return false;
  return Finish();
}

void KSTextureVolume::Release() {
  ReleaseResource();
  depth_ = 0;
}

} // namespace KSGR
