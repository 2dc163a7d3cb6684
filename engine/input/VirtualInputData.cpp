// Implements VirtualInputData: the virtual key state of an input device.
#include "engine/input/VirtualInputData.h"

#include <algorithm>
#include <cstring>

namespace KSUID {

VirtualAnalogKeyInfo<float>::VirtualAnalogKeyInfo(KSKR::KSAllocator* allocator)
    : KSUT::KSVector<float>(kVirtualAnalogKeyCount, 0.0f, allocator) {}

VirtualInputData::VirtualInputData(KSKR::KSAllocator* allocator)
    : analog_(allocator), digital_(kVirtualDigitalKeyCount, allocator) {}

void VirtualInputData::Clear() {
  for (size_t i = analog_.size(); i-- > 0;)
    analog_[i] = 0.0f;
  digital_.Clear();
}

void VirtualInputData::CopyFrom(const VirtualInputData& other) {
  const size_t n = std::min(analog_.size(), other.analog_.size());
  for (size_t i = 0; i < n; ++i)
    analog_[i] = other.analog_[i];
  CopyDigitalFrom(other.digital_);
}

void VirtualInputData::CopyDigitalFrom(const DynamicBitset& bits) {
  const uint64_t n = std::min(digital_.GetByteLength(), bits.GetByteLength());
  if (digital_.GetWords() && bits.GetWords()) std::memcpy(digital_.GetWords(), bits.GetWords(), static_cast<size_t>(n));
}

} // namespace KSUID
