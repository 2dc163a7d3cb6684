#pragma once
// The virtual key state of an input device: 128 virtual analog keys (float)
// and 256 virtual digital keys (bits). What a device's mapping produces in
// one update and what the game reads.
#include <cstdint>

#include "engine/input/DynamicBitset.h"
#include "engine/runtime/container/KSVector.h"

namespace KSUID {

constexpr int32_t kVirtualAnalogKeyCount = 128;
constexpr int32_t kVirtualDigitalKeyCount = 256;

template <class T> class VirtualAnalogKeyInfo;

// 128 values on an allocator, all 0 after construction.
template <> class VirtualAnalogKeyInfo<float> : public KSUT::KSVector<float> {
public:
  explicit VirtualAnalogKeyInfo(KSKR::KSAllocator* allocator);
  virtual ~VirtualAnalogKeyInfo() = default;
};

// Owned by value. Not thread-safe: the owning device publishes it.
class VirtualInputData {
public:
  // Analog values 0; the digital words are not cleared (callers Clear).
  explicit VirtualInputData(KSKR::KSAllocator* allocator);
  virtual ~VirtualInputData() = default;
  VirtualInputData(const VirtualInputData&) = delete;
  VirtualInputData& operator=(const VirtualInputData&) = delete;

  void Clear();
  void CopyFrom(const VirtualInputData& other);
  void CopyDigitalFrom(const DynamicBitset& bits);

  VirtualAnalogKeyInfo<float>& GetAnalog() { return analog_; }
  const VirtualAnalogKeyInfo<float>& GetAnalog() const { return analog_; }
  DynamicBitset& GetDigital() { return digital_; }
  const DynamicBitset& GetDigital() const { return digital_; }

private:
  VirtualAnalogKeyInfo<float> analog_;
  DynamicBitset digital_;
};

} // namespace KSUID
