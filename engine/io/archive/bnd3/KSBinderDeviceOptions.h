#pragma once
// Declares KSBinderDeviceOptions: what the mounting code tells an archive device.
#include <cstdint>

namespace KSKR {
class KSAllocator;
}

namespace KSIO {

// Flags of KSBinderDeviceOptions.
// The header reader gets a directory index (loaded or built).
constexpr uint32_t KS_BINDER_DEVICE_NAME_TABLE = 0x1;
// The data file is opened once and shared by every operator.
constexpr uint32_t KS_BINDER_DEVICE_SHARED_DATA = 0x2;
// Operators refuse asynchronous reads.
constexpr uint32_t KS_BINDER_DEVICE_NO_ASYNC = 0x4;

// What the mounting code tells an archive device.
struct KSBinderDeviceOptions {
  uint64_t reserved0 = 0;
  uint64_t reserved1 = 0;
  // Null selects the runtime heap.
  KSKR::KSAllocator* allocator = nullptr;
  uint32_t flags = 0;
  // Read by the BND4 device only, as are the key fields.
  uint32_t hashMode = 0;
  const void* keyData = nullptr;
  uint64_t keyLength = 0;
};

} // namespace KSIO
