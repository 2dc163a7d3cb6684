// This file implements the constant buffer: creation and discarding writes.
#include "engine/graphics/device/KSConstantBuffer.h"

#include <cstring>

#include "engine/graphics/device/KSDrawDevice.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {
constexpr uint32_t kVectorBytes = 16;
} // namespace

KSConstantBuffer::~KSConstantBuffer() {
  buffer_.Reset();
  length_ = 0;
}

bool KSConstantBuffer::Create(int32_t length) {
  buffer_.Reset();
  length_ = length;
  gpu::Device* device = GetDevice() ? GetDevice()->GetD3DDevice() : nullptr;
  if (!device || length < 0) return false;
  gpu::BufferDesc desc;
  desc.byteWidth = static_cast<uint32_t>(length) / kVectorBytes * kVectorBytes + kVectorBytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::kBindConstantBuffer;
  desc.cpuAccessFlags = gpu::kCpuAccessWrite;
  return gpu::Succeeded(device->CreateBuffer(desc, nullptr, buffer_.Out()));
}

void KSConstantBuffer::Write(gpu::Context* context, const void* data) {
  if (!buffer_ || !context) return;
  gpu::MappedSubresource mapped;
  if (!gpu::Succeeded(context->Map(buffer_.Get(), 0, gpu::MapKind::WriteDiscard, &mapped))) return;
  std::memcpy(mapped.data, data, static_cast<size_t>(length_));
  context->Unmap(buffer_.Get(), 0);
}

void KSConstantBuffer::Update(gpu::Context* context, const void* data, uint32_t vectorCount) {
  if (vectorCount == 0 || !buffer_ || !context) return;
  // More vectors than the buffer holds would write past its storage.
  const uint32_t capacity = buffer_->GetDesc().byteWidth / kVectorBytes;
  if (vectorCount > capacity) vectorCount = capacity;
  gpu::MappedSubresource mapped;
  if (!gpu::Succeeded(context->Map(buffer_.Get(), 0, gpu::MapKind::WriteDiscard, &mapped))) return;
  std::memcpy(mapped.data, data, size_t{vectorCount} * kVectorBytes);
  context->Unmap(buffer_.Get(), 0);
}

} // namespace KSGR
