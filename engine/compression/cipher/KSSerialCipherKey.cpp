// Implements KSSerialCipherKey: the key is the raw bytes given, copied into a block of the allocator.
#include "engine/compression/cipher/KSSerialCipherKey.h"

#include <cstring>

#include "engine/compression/cipher/KSCipherMemory.h"

namespace KSCR {

KSSerialCipherKey::KSSerialCipherKey(const void* bytes, uint64_t count, KSKR::KSAllocator* allocator)
    : allocator_(allocator) {
  if (!bytes || count == 0 || !allocator) return;
  data_ = static_cast<uint8_t*>(KSAllocateFrom(static_cast<size_t>(count), allocator));
  if (!data_) return;
  std::memcpy(data_, bytes, static_cast<size_t>(count));
  size_ = count;
}

KSSerialCipherKey::~KSSerialCipherKey() {
  if (!data_) return;
  detail::WipeMemory(data_, static_cast<size_t>(size_));
  KSFreeTo(data_, allocator_);
}

} // namespace KSCR
