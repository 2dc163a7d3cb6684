#pragma once
// Declares KSCipherKey: key bytes for a cipher.
#include <cstdint>

namespace KSCR {

// Key bytes for a cipher. Immutable after construction, so one key may serve
// cipher objects on several threads; it must outlive every one of them.
class KSCipherKey {
public:
  KSCipherKey() = default;
  KSCipherKey(const KSCipherKey&) = delete;
  KSCipherKey& operator=(const KSCipherKey&) = delete;
  virtual ~KSCipherKey() = default;

  virtual const uint8_t* GetData() const = 0;
  virtual uint64_t GetSize() const = 0;
};

} // namespace KSCR
