// This file implements the shader objects: the bytecode copy and the program
// made from it by the object's kind.
#include "engine/graphics/device/KSShader.h"

#include <atomic>
#include <cstring>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {
std::atomic<uint64_t> g_nextShaderSerial{1};

KSKR::KSAllocator* BytecodeAllocator() { return KSGetShaderBytecodeAllocator(KSGetGraphicsAllocatorContext()); }

template <class P>
gpu::Result MakeProgram(gpu::Result (gpu::Device::*create)(const void*, size_t, P**), gpu::Device* device,
                        const void* bytecode, uint32_t length, gpu::Ref<gpu::Program>* out) {
  P* program = nullptr;
  const gpu::Result result = (device->*create)(bytecode, length, &program);
  *out = gpu::Ref<gpu::Program>::Adopt(program);
  return result;
}
} // namespace

KSShader::KSShader(KSDrawDevice* device)
    : KSGPUResource(device), serial_(g_nextShaderSerial.fetch_add(1, std::memory_order_relaxed)) {}

KSShader::~KSShader() {
  program_.Reset();
  FreeBytecode();
}

void KSShader::FreeBytecode() {
  if (bytecode_) {
    if (KSKR::KSAllocator* allocator = BytecodeAllocator()) allocator->Free(bytecode_);
  }
  bytecode_ = nullptr;
}

bool KSShader::Create(const void* bytecode, uint32_t length, const void*, const void*) {
  program_.Reset();
  FreeBytecode();
  length_ = length;
  KSKR::KSAllocator* allocator = BytecodeAllocator();
  if (!allocator || !bytecode || length == 0) return false;
  bytecode_ = allocator->Allocate(length);
  if (!bytecode_) return false;
  std::memcpy(bytecode_, bytecode, length);

  gpu::Device* device = GetDevice() ? GetDevice()->GetD3DDevice() : nullptr;
  if (!device) return false;
  gpu::Result result = gpu::Result::Failed;
  switch (GetResourceKind()) {
  case KS_RESOURCE_VERTEX_SHADER:
    result = MakeProgram(&gpu::Device::CreateVertexShader, device, bytecode_, length, &program_);
    break;
  case KS_RESOURCE_PIXEL_SHADER:
    result = MakeProgram(&gpu::Device::CreatePixelShader, device, bytecode_, length, &program_);
    break;
  case KS_RESOURCE_COMPUTE_SHADER:
    result = MakeProgram(&gpu::Device::CreateComputeShader, device, bytecode_, length, &program_);
    break;
  default:
    return false;
  }
  return gpu::Succeeded(result);
}

gpu::VertexShader* KSVertexShader::GetD3DObject() const { return static_cast<gpu::VertexShader*>(GetProgram()); }
gpu::PixelShader* KSPixelShader::GetD3DObject() const { return static_cast<gpu::PixelShader*>(GetProgram()); }
gpu::ComputeShader* KSComputeShader::GetD3DObject() const { return static_cast<gpu::ComputeShader*>(GetProgram()); }

} // namespace KSGR
