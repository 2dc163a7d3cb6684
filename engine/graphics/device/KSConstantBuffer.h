#pragma once
// A CPU-writable constant buffer of a fixed byte length. The draw device
// pools them by length and draw contexts borrow them per frame.
#include <cstdint>

#include "engine/graphics/device/KSGPUResource.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

// Contract: written through the device context of the thread that owns it;
// no locks of its own.
class KSConstantBuffer : public KSGPUResource {
public:
  explicit KSConstantBuffer(KSDrawDevice* device) : KSGPUResource(device) {}
  ~KSConstantBuffer() override;
  int32_t GetResourceKind() const override { return KS_RESOURCE_CONSTANT_BUFFER; }
  bool IsValid() const override { return static_cast<bool>(buffer_); }

  // The device buffer is the length rounded down to 16 plus 16 bytes, so a
  // shader may read the whole last vector. False when the device refuses it.
  bool Create(int32_t length);
  // Replaces the contents with exactly the stored length of bytes.
  void Write(platform::gpu::Context* context, const void* data);
  // Replaces the first count 16-byte vectors; count 0 leaves the buffer alone.
  void Update(platform::gpu::Context* context, const void* data, uint32_t vectorCount);

  int32_t GetLength() const { return length_; }
  platform::gpu::Buffer* GetD3DObject() const { return buffer_.Get(); }

private:
  platform::gpu::Ref<platform::gpu::Buffer> buffer_;
  int32_t length_ = 0;
};

} // namespace KSGR
