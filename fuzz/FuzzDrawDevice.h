#pragma once
// The headless draw device the graphics fuzz targets draw on: graphics
// objects, shader bytecode and texture uploads from the runtime heap, a
// device set up and initialised with zeroed parameters. Null when the
// stand-in refuses either step. Callers keep it for the whole process.
#include <cstring>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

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

} // namespace graphicsfuzz
