#pragma once
// The fixed-size bit set of the input layer: 256 digital keys of a device,
// key k being bit k mod 32 of 32-bit word k / 32. Owners read and write the
// words directly; the set only owns them.
#include <cstdint>

namespace KSKR {
class KSAllocator;
} // namespace KSKR

namespace KSUID {

// Owns its words on the allocator it was built with. Not thread-safe; the
// device that holds it decides who may write.
class DynamicBitset {
public:
  // Words are left as the allocator gives them: owners clear before use.
  DynamicBitset(uint64_t bits, KSKR::KSAllocator* allocator);
  DynamicBitset(const DynamicBitset& other);
  DynamicBitset& operator=(const DynamicBitset&) = delete;
  // A bit set without a size is a programming error: it stops the program.
  DynamicBitset();
  virtual ~DynamicBitset();

  // Always a whole number of 32-bit words: ((bits + 31) / 32) * 4.
  uint64_t GetByteLength() const { return byteLength_; }
  uint32_t* GetWords() { return words_; }
  const uint32_t* GetWords() const { return words_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  bool Test(uint32_t bit) const { return (words_[bit >> 5] >> (bit & 31)) & 1u; }
  void Set(uint32_t bit, bool on) {
    const uint32_t mask = 1u << (bit & 31);
    words_[bit >> 5] = on ? (words_[bit >> 5] | mask) : (words_[bit >> 5] & ~mask);
  }
  void Clear();

private:
  uint64_t byteLength_ = 0;
  uint32_t* words_ = nullptr;
  KSKR::KSAllocator* allocator_ = nullptr;
};

} // namespace KSUID
