#pragma once
// Declares KSSerialCipherKey: the key is the raw bytes given, copied into a block of the allocator.
#include "engine/compression/cipher/KSCipherKey.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR {

// The key is the raw bytes given, copied into a block of the allocator. The
// copy is wiped before it goes back.
class KSSerialCipherKey : public KSCipherKey {
public:
  // IsValid() tells whether the copy could be made.
  KSSerialCipherKey(const void* bytes, uint64_t count, KSKR::KSAllocator* allocator);
  ~KSSerialCipherKey() override;

  bool IsValid() const { return data_ != nullptr; }

  const uint8_t* GetData() const override { return data_; }
  uint64_t GetSize() const override { return size_; }

private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSCR
