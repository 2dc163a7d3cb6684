#pragma once
// Shader objects: a compiled program on the graphics device and a private
// copy of its bytecode, which vertex declarations need later to build input
// layouts. The copy comes from, and goes back to, the shader-bytecode
// allocator of the graphics allocator registry.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/device/KSGPUResource.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

// Contract: made and destroyed on the render thread; bound by any draw
// context; no locks. A failed creation keeps the bytecode copy (when one was
// made) until the object is destroyed.
class KSShader : public KSGPUResource {
public:
  ~KSShader() override;
  virtual bool IsStreamOutput() const { return false; }
  // Copies the bytecode, then makes the program of this object's kind; the
  // two further arguments are not used. False when the copy cannot be made
  // or the device refuses the program.
  virtual bool Create(const void* bytecode, uint32_t length, const void* unused1, const void* unused2);
  bool Write(const void* bytecode, uint32_t length) { return Create(bytecode, length, nullptr, nullptr); }

  const void* GetBytecode() const { return bytecode_; }
  uint32_t GetBytecodeLength() const { return length_; }
  // Changes with every object made, so caches keyed by it never find the
  // entry of a freed shader whose address was reused.
  uint64_t GetSerial() const { return serial_; }

protected:
  explicit KSShader(KSDrawDevice* device);
  platform::gpu::Program* GetProgram() const { return program_.Get(); }

private:
  void FreeBytecode();
  platform::gpu::Ref<platform::gpu::Program> program_;
  void* bytecode_ = nullptr;
  uint32_t length_ = 0;
  uint64_t serial_;
};

class KSVertexShader : public KSShader {
public:
  explicit KSVertexShader(KSDrawDevice* device) : KSShader(device) {}
  int32_t GetResourceKind() const override { return KS_RESOURCE_VERTEX_SHADER; }
  bool IsValid() const override { return GetProgram() != nullptr; }
  platform::gpu::VertexShader* GetD3DObject() const;
};

class KSPixelShader : public KSShader {
public:
  explicit KSPixelShader(KSDrawDevice* device) : KSShader(device) {}
  int32_t GetResourceKind() const override { return KS_RESOURCE_PIXEL_SHADER; }
  bool IsValid() const override { return GetProgram() != nullptr; }
  platform::gpu::PixelShader* GetD3DObject() const;
};

class KSComputeShader : public KSShader {
public:
  explicit KSComputeShader(KSDrawDevice* device) : KSShader(device) {}
  int32_t GetResourceKind() const override { return KS_RESOURCE_COMPUTE_SHADER; }
  bool IsValid() const override { return GetProgram() != nullptr; }
  platform::gpu::ComputeShader* GetD3DObject() const;
};

} // namespace KSGR
