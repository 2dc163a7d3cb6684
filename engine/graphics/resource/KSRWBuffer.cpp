// This file implements the structured read-write GPU buffer.
#include "engine/graphics/resource/KSRWBuffer.h"

#include <cstring>

#include "engine/graphics/device/KSDrawDevice.h"

namespace KSGR {

namespace gpu = platform::gpu;

bool KSRWBuffer::Create(uint32_t elementSize, uint32_t elementCount, uint32_t flags) {
  flags_ = flags;
  elementCount_ = elementCount;
  elementSize_ = elementSize;
  size_ = elementSize * elementCount;
  gpu::Device* device = GetDevice() ? GetDevice()->GetD3DDevice() : nullptr;
  if (!device) return false;
  const bool dynamic = flags & KS_RWBUFFER_DYNAMIC;
  gpu::BufferDesc desc;
  desc.byteWidth = size_;
  desc.usage = dynamic ? gpu::Usage::Dynamic : gpu::Usage::Default;
  desc.bindFlags = gpu::kBindShaderResource | (dynamic ? 0u : uint32_t{gpu::kBindUnorderedAccess});
  desc.cpuAccessFlags = (flags & KS_RWBUFFER_CPU_READ ? uint32_t{gpu::kCpuAccessRead} : 0u) |
                        (dynamic ? uint32_t{gpu::kCpuAccessWrite} : 0u);
  desc.miscFlags = gpu::kMiscBufferStructured;
  desc.structureByteStride = elementSize;
  if (!gpu::Succeeded(device->CreateBuffer(desc, nullptr, buffer_.Out()))) return false;
  gpu::ViewDesc view;
  view.format = gpu::Format::Unknown;
  view.dimension = gpu::ViewDimension::Buffer;
  view.firstElement = 0;
  view.elementCount = elementCount;
  if (!gpu::Succeeded(device->CreateShaderResourceView(buffer_.Get(), &view, view_.Out()))) return false;
  if (dynamic) return true;
  return gpu::Succeeded(device->CreateUnorderedAccessView(buffer_.Get(), &view, uav_.Out()));
}

bool KSRWBuffer::Recreate(uint32_t elementSize, uint32_t elementCount) {
  Release();
  return Create(elementSize, elementCount, 0);
}

void KSRWBuffer::Release() {
  uav_.Reset();
  view_.Reset();
  buffer_.Reset();
  size_ = elementSize_ = elementCount_ = flags_ = 0;
}

void KSRWBuffer::Upload(const void* data, uint32_t length) {
  if (!buffer_ || length > size_) return;
  KSDrawDevice* device = GetDevice();
  gpu::Context* context = device ? device->GetImmediateContext() : nullptr;
  if (!context) return;
  KSKR::KSScopedLock lock(device->GetPoolLock());
  gpu::MappedSubresource mapped;
  if (!gpu::Succeeded(context->Map(buffer_.Get(), 0, gpu::MapKind::WriteDiscard, &mapped)) || !mapped.data) return;
  if (length) std::memcpy(mapped.data, data, length);
  context->Unmap(buffer_.Get(), 0);
}

KSRWBuffer* KSCreateRWBuffer(KSDrawDevice* device) { return KSNewGfxObject<KSRWBuffer>(nullptr, device); }

} // namespace KSGR
