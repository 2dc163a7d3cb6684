#pragma once
// The structured GPU buffer that shaders read and, unless it is dynamic, also
// write through an unordered-access view; render-side code fills a dynamic
// one from memory with Upload.
#include <cstdint>

#include "engine/graphics/device/KSGPUResource.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

// Creation flags.
enum KSRWBufferFlag : uint32_t {
  KS_RWBUFFER_CPU_READ = 1,
  // The CPU rewrites the whole buffer by mapping it; no unordered access.
  KS_RWBUFFER_DYNAMIC = 2,
};

// Contract: made, resized and released on the render thread. Upload maps the
// device's immediate context under the device's pool lock, the lock under
// which deferred command lists execute on that context, so an upload never
// overlaps their replay. A failed creation keeps what was made before the
// failing step; IsValid tells whether the buffer exists.
class KSRWBuffer : public KSGPUResource {
public:
  explicit KSRWBuffer(KSDrawDevice* device) : KSGPUResource(device) {}
  ~KSRWBuffer() override { Release(); }
  int32_t GetResourceKind() const override { return KS_RESOURCE_RW_BUFFER; }
  int32_t GetResourceType() const { return GetResourceKind(); }
  bool IsValid() const override { return static_cast<bool>(buffer_); }
  bool IsCreated() const { return IsValid(); }

  // Stores the sizes and flags, then makes the buffer, its shader-resource
  // view and (unless dynamic) its unordered-access view; false at the first
  // step the device refuses.
  bool Create(uint32_t elementSize, uint32_t elementCount, uint32_t flags);
  // Releases everything and creates again with flags 0.
  bool Recreate(uint32_t elementSize, uint32_t elementCount);
  bool Resize(uint32_t elementSize, uint32_t elementCount) { return Recreate(elementSize, elementCount); }
  // Drops the views and the buffer and clears sizes and flags.
  void Release();
  // Writes length bytes at the start of a dynamic buffer; nothing when there
  // is no buffer, length exceeds the size, or the map is refused.
  void Upload(const void* data, uint32_t length);
  void Upload(const void* data) { Upload(data, size_); }
  void Update(const void* data, uint32_t length) { Upload(data, length); }
  void Update(const void* data) { Upload(data); }

  platform::gpu::Buffer* GetD3DObject() const { return buffer_.Get(); }
  platform::gpu::ShaderResourceView* GetShaderResourceView() const { return view_.Get(); }
  platform::gpu::UnorderedAccessView* GetUnorderedAccessView() const { return uav_.Get(); }
  uint32_t GetSize() const { return size_; }
  uint32_t GetElementSize() const { return elementSize_; }
  uint32_t GetElementCount() const { return elementCount_; }
  uint32_t GetFlags() const { return flags_; }

private:
  platform::gpu::Ref<platform::gpu::Buffer> buffer_;
  platform::gpu::Ref<platform::gpu::ShaderResourceView> view_;
  platform::gpu::Ref<platform::gpu::UnorderedAccessView> uav_;
  uint32_t size_ = 0;
  uint32_t elementSize_ = 0;
  uint32_t elementCount_ = 0;
  uint32_t flags_ = 0;
};

// An empty buffer for the device from the graphics object allocator, with
// one reference; null when the allocation fails.
KSRWBuffer* KSCreateRWBuffer(KSDrawDevice* device);

} // namespace KSGR
