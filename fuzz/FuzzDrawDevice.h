#pragma once
// The headless draw device the graphics fuzz targets draw on: graphics
// objects, shader bytecode and texture uploads from the runtime heap, a
// device set up and initialised with zeroed parameters. Null when the
// stand-in refuses either step. Callers keep it for the whole process.
// Also the process-wide counting device and entity heap the draw-plan and
// register-writer targets share.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "platform/gpu/GpuConfig.h"

namespace graphicsfuzz {

inline KSGR::KSDrawDevice* MakeHeadlessDrawDevice() {
  KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
  KSSetGraphicsObjectAllocator(context, KSGetRuntimeHeapAllocator());
  KSSetShaderBytecodeAllocator(context, KSGetRuntimeHeapAllocator());
  KSSetTextureUploadAllocator(context, KSGetRuntimeHeapAllocator());
  KSGR::KSDrawDevice* made = KSGR::KSCreateDrawDevice(KSGR::KSCreateSDObjectFactory());
  KSGR::KSDrawDeviceParams params;
  std::memset(&params, 0, sizeof(params));
  if (!made || !made->Setup(nullptr) || !made->Initialize(params)) return nullptr;
  return made;
}

// The process's device, counting draws instead of logging them; a device
// the stand-in refuses stops the process, since no input could be judged.
inline KSGR::KSDrawDevice* CountingDrawDevice() {
  static KSGR::KSDrawDevice* device = [] {
    platform::gpu::GpuConfig config;
    config.drawLog = platform::gpu::DrawLogMode::CountOnly;
    platform::gpu::SetGpuConfig(config);
    KSGR::KSDrawDevice* made = MakeHeadlessDrawDevice();
    if (!made) {
      std::fprintf(stderr, "fuzz set-up: the stand-in refused the draw device\n");
      std::abort();
    }
    return made;
  }();
  return device;
}

using EntityHeap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

// A heap of Size bytes for the whole process, whose block count tells
// whether an input left entities or memory behind.
template <size_t Size> EntityHeap& ProcessEntityHeap() {
  static EntityHeap* heap = [] {
    auto* made = new EntityHeap();
    made->Initialize(std::aligned_alloc(4096, Size), Size, 0);
    return made;
  }();
  return *heap;
}

} // namespace graphicsfuzz
