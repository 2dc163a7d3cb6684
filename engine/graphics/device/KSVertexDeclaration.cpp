// This file implements vertex declarations with their input-layout cache and
// the static vertex and index buffers.
#include "engine/graphics/device/KSVertexDeclaration.h"

#include <cstring>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSShader.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/thread/KSSyncObject.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {

const char* const kSemanticNames[] = {"POSITION",   "BLENDWEIGHT", "BLENDINDICES", "NORMAL", nullptr,
                                      "TEXCOORD",   "TANGENT",     "BINORMAL",     nullptr,  nullptr,
                                      "COLOR",      nullptr,       nullptr,        nullptr,  "INSTANCECOLOR",
                                      "INSTANCEUV", "INSTANCEMTX", "P_INSTANCEMTX"};

struct FormatEntry {
  uint32_t id;
  gpu::Format format;
};
constexpr FormatEntry kFormats[] = {
    {0, gpu::Format::R32Float},          {1, gpu::Format::R32G32Float},        {2, gpu::Format::R32G32B32Float},
    {3, gpu::Format::R32G32B32A32Float}, {16, gpu::Format::B8G8R8A8Unorm},     {17, gpu::Format::R8G8B8A8Uint},
    {19, gpu::Format::R8G8B8A8Unorm},    {21, gpu::Format::R16G16Sint},        {22, gpu::Format::R16G16B16A16Sint},
    {25, gpu::Format::R16G16Snorm},      {26, gpu::Format::R16G16B16A16Snorm}, {40, gpu::Format::R11G11B10Float},
    {45, gpu::Format::R16G16Float},      {46, gpu::Format::R16G16B16A16Float}};

KSKR::KSAllocator* CopyAllocator() { return KSGetShaderBytecodeAllocator(KSGetGraphicsAllocatorContext()); }

gpu::Device* DeclarationDeviceOf(const KSGPUResource& resource) {
  return resource.GetDevice() ? resource.GetDevice()->GetD3DDevice() : nullptr;
}

bool MakeStaticBuffer(gpu::Device* device, uint32_t bindFlag, const void* data, uint32_t byteSize,
                      gpu::Ref<gpu::Buffer>* out) {
  out->Reset();
  if (!device) return false;
  gpu::BufferDesc desc;
  desc.byteWidth = byteSize;
  desc.usage = gpu::Usage::Default;
  desc.bindFlags = bindFlag;
  gpu::SubresourceData initial{data, byteSize, 0};
  return gpu::Succeeded(device->CreateBuffer(desc, data ? &initial : nullptr, out->Out()));
}

} // namespace

const char* KSVertexSemanticName(uint32_t semanticId) {
  return semanticId < std::size(kSemanticNames) ? kSemanticNames[semanticId] : nullptr;
}

gpu::Format KSVertexElementFormat(uint32_t formatId) {
  for (const FormatEntry& entry : kFormats)
    if (entry.id == formatId) return entry.format;
  return gpu::Format::Unknown;
}

bool KSVertexDeclaration::Create(const KSVertexElement* elements, int32_t count) {
  Clear();
  if (count < 0 || count > kMaxElements || (count > 0 && !elements)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!KSVertexSemanticName(elements[i].semanticId) ||
        KSVertexElementFormat(elements[i].formatId) == gpu::Format::Unknown)
      return false;
  if (count == 0) return true;
  auto* copy = static_cast<KSVertexElement*>(GetObjectAllocator()->Allocate(sizeof(KSVertexElement) * count));
  if (!copy) return false;
  std::memcpy(copy, elements, sizeof(KSVertexElement) * count);
  elements_ = copy;
  count_ = count;
  return true;
}

gpu::InputLayout* KSVertexDeclaration::BuildLayout(const KSVertexShader* shader) {
  gpu::InputElementDesc descs[kMaxElements];
  for (int32_t i = 0; i < count_; ++i) {
    const KSVertexElement& e = elements_[i];
    descs[i].semanticName = KSVertexSemanticName(e.semanticId);
    descs[i].semanticIndex = e.semanticIndex;
    descs[i].format = KSVertexElementFormat(e.formatId);
    descs[i].inputSlot = e.inputSlot;
    descs[i].alignedByteOffset = e.byteOffset;
    descs[i].inputClass = e.perInstance ? gpu::InputClass::PerInstance : gpu::InputClass::PerVertex;
    descs[i].instanceStepRate = e.instanceStepRate;
  }
  gpu::InputLayout* layout = nullptr;
  if (gpu::Device* device = DeclarationDeviceOf(*this))
    device->CreateInputLayout(descs, static_cast<uint32_t>(count_), shader->GetBytecode(), shader->GetBytecodeLength(),
                              &layout);
  return layout;
}

gpu::InputLayout* KSVertexDeclaration::FindOrBuild(const KSVertexShader* shader) {
  const uint64_t serial = shader->GetSerial();
  gpu::InputLayout* layout = nullptr;
  if (FindInline(serial, &layout)) return layout;
  KSKR::KSScopedLock lock(cacheLock_);
  // Another thread may have built it while this one waited.
  if (FindInline(serial, &layout)) return layout;
  auto found = layouts_.find(serial);
  if (found != layouts_.end()) return found->second;
  layout = BuildLayout(shader);
  if (inlineCount_ < kInlineLayouts) {
    LayoutEntry* entry = &inline_[serial % kInlineLayouts];
    while (entry->serial.load(std::memory_order_relaxed) != 0)
      entry = &inline_[(entry - inline_ + 1) % kInlineLayouts];
    entry->layout = layout;
    entry->serial.store(serial, std::memory_order_release);
    ++inlineCount_;
  } else {
    layouts_.emplace(serial, layout);
  }
  return layout;
}

size_t KSVertexDeclaration::GetCachedLayoutCount() {
  KSKR::KSScopedLock lock(cacheLock_);
  return inlineCount_ + layouts_.size();
}

gpu::InputLayout* KSVertexDeclaration::GetCachedLayout(const KSVertexShader* shader) {
  gpu::InputLayout* layout = nullptr;
  if (FindInline(shader->GetSerial(), &layout)) return layout;
  KSKR::KSScopedLock lock(cacheLock_);
  auto found = layouts_.find(shader->GetSerial());
  return found == layouts_.end() ? nullptr : found->second;
}

void KSVertexDeclaration::Clear() {
  if (elements_) GetObjectAllocator()->Free(elements_);
  elements_ = nullptr;
  count_ = 0;
  KSKR::KSScopedLock lock(cacheLock_);
  for (LayoutEntry& entry : inline_) {
    if (entry.layout) entry.layout->Release();
    entry.layout = nullptr;
    entry.serial.store(0, std::memory_order_relaxed);
  }
  inlineCount_ = 0;
  for (auto& entry : layouts_)
    if (entry.second) entry.second->Release();
  layouts_.clear();
}

KSVertexBuffer::~KSVertexBuffer() {
  buffer_.Reset();
  FreeCopy();
}

void KSVertexBuffer::FreeCopy() {
  if (copy_) {
    if (KSKR::KSAllocator* allocator = CopyAllocator()) allocator->Free(copy_);
  }
  copy_ = nullptr;
}

bool KSVertexBuffer::MakeBuffer(const void* data, uint32_t byteSize) {
  return MakeStaticBuffer(DeclarationDeviceOf(*this), gpu::kBindVertexBuffer, data, byteSize, &buffer_);
}

bool KSVertexBuffer::Create(const void* data, uint32_t byteSize, bool noCopy) {
  if (!noCopy) return CreateWithCopy(data, byteSize, nullptr);
  FreeCopy();
  return MakeBuffer(data, byteSize);
}

bool KSVertexBuffer::CreateWithCopy(const void* data, uint32_t byteSize, KSKR::KSAllocator*) {
  FreeCopy();
  buffer_.Reset();
  KSKR::KSAllocator* allocator = CopyAllocator();
  if (!allocator || !data || byteSize == 0) return false;
  copy_ = allocator->Allocate(byteSize);
  if (!copy_) return false;
  std::memcpy(copy_, data, byteSize);
  return MakeBuffer(data, byteSize);
}

bool KSVertexBuffer::Update(gpu::Context* context, UpdateCallback callback, void* argument) {
  if (!copy_ || !buffer_ || !context) return false;
  const uint32_t byteWidth = buffer_->GetDesc().byteWidth;
  if (callback) callback(copy_, argument, byteWidth);
  context->UpdateSubresource(buffer_.Get(), 0, nullptr, copy_, byteWidth, byteWidth);
  return true;
}

bool KSVertexBuffer::UpdateFromCopy(KSDrawContext* context, uint32_t offset, uint32_t size, int32_t,
                                    UpdateCallback callback, void* argument) {
  gpu::Context* d3d = context ? context->GetD3DContext() : nullptr;
  if (!copy_ || !buffer_ || !d3d) return false;
  if (uint64_t(offset) + size > buffer_->GetDesc().byteWidth) return false;
  if (callback) callback(copy_, argument, size);
  if (size == 0) return true;
  gpu::Box range;
  range.left = offset;
  range.right = offset + size;
  d3d->UpdateSubresource(buffer_.Get(), 0, &range, static_cast<const uint8_t*>(copy_) + offset, size, size);
  return true;
}

bool KSIndexBuffer::Create(const void* data, uint32_t byteSize) {
  return MakeStaticBuffer(DeclarationDeviceOf(*this), gpu::kBindIndexBuffer, data, byteSize, &buffer_);
}

} // namespace KSGR
