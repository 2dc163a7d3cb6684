#pragma once
// Process-wide font settings: the allocator of renderer defaults (the
// runtime heap unless one is set) and optional vertex- and pixel-shader
// programs for the font renderers. A renderer made while a program is set
// makes its own shader object from it and binds it in each run; without one
// it leaves the shader stages to the caller.
//
// Contract: made on first use under the singleton-creation lock and never
// destroyed; getters and setters may run on any thread. Programs are kept by
// pointer: the caller keeps the bytes alive while renderers may be made.
#include <atomic>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSGR {

struct KSShaderSource {
  const void* bytecode = nullptr;
  uint32_t length = 0;
};

class KSFontResourceSettings {
public:
  static KSFontResourceSettings* GetInstance();

  // Null selects the runtime heap.
  void SetAllocator(KSKR::KSAllocator* allocator) { allocator_.store(allocator, std::memory_order_release); }
  KSKR::KSAllocator* GetAllocator() const;
  // A null or empty program clears the source.
  void SetVertexShaderSource(const void* bytecode, uint32_t length);
  void SetPixelShaderSource(const void* bytecode, uint32_t length);
  KSShaderSource GetVertexShaderSource();
  KSShaderSource GetPixelShaderSource();

private:
  KSFontResourceSettings() { lock_.Initialize(); }

  std::atomic<KSKR::KSAllocator*> allocator_{nullptr};
  KSKR::KSPlainLightMutex lock_;
  KSShaderSource vertex_;
  KSShaderSource pixel_;
};

} // namespace KSGR
