#pragma once
// The record a graphics system is built from: its heaps, entity count,
// command-buffer size, render-thread settings, the heap transporters the
// render thread registers, the display block handed to the draw device and
// the window. The constructor sets the engine's defaults; the game changes
// the fields it needs before CreateSystem.
#include <cstdint>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSHG {

class HGSystemHolder;
class HGSystemWindow;

// Hands the render thread a heap to register with the graphics allocators.
class HGSystemConfig_HeapTransporter {
public:
  virtual ~HGSystemConfig_HeapTransporter() = default;
  virtual void Reset(void* block, uint64_t size) {
    (void)block;
    (void)size;
  }
  virtual KSKR::KSAllocator* GetHeap() = 0;
};

// Contract: plain data read by CreateSystem on the calling thread and by the
// render thread while the creator waits inside CreateSystem; nothing in it is
// owned.
class HGSystemConfig {
public:
  static constexpr uint32_t kDefaultEntityCount = 4096;
  static constexpr uint64_t kDefaultCommandBufferSize = 3145728;
  static constexpr int32_t kDefaultPriority = 3;
  static constexpr uint64_t kDefaultStackSize = 65536;
  static constexpr uint32_t kDefaultDisplayWidth = 640;
  static constexpr uint32_t kDefaultDisplayHeight = 480;

  HGSystemConfig();

  void SetEntityManageNum(uint32_t count) { entityCount = count; }
  // Builds the system and its render thread, waits until the thread has made
  // the window, the device and the workers, and hands back the holder, which
  // owns the system and keeps the render lock for the calling thread.
  HGSystemHolder* CreateSystem();

  KSKR::KSAllocator* allocator = nullptr;
  KSKR::KSAllocator* secondAllocator = nullptr;
  uint32_t entityCount = kDefaultEntityCount;
  uint64_t commandBufferSize = kDefaultCommandBufferSize;
  int32_t reserved0 = 0;
  int32_t reserved1 = 14;
  int32_t renderThreadPriority = kDefaultPriority;
  uint64_t renderThreadStackSize = kDefaultStackSize;
  uint64_t renderThreadTemporaryHeapSize = 0;
  int32_t sizes[4] = {2048, 2048, 2048, 2048};
  KSKR::KSAllocator* graphicsObjectAllocator = nullptr;
  KSKR::KSAllocator* secondGraphicsObjectAllocator = nullptr;
  KSKR::KSAllocator* physicalHeap = nullptr;
  KSKR::KSAllocator* mappedHeap = nullptr;
  HGSystemConfig_HeapTransporter* physicalHeapTransporter = nullptr;
  HGSystemConfig_HeapTransporter* mappedHeapTransporter = nullptr;
  uint32_t unusedSizes[2] = {1044480, 34603008};
  uint64_t reserved2 = 0;
  const char16_t* commandBufferDumpPath = nullptr;
  uint64_t reserved3[3] = {};
  KSGR::KSDrawDeviceParams display;
  HGSystemWindow* window = nullptr;
};

} // namespace KSHG
