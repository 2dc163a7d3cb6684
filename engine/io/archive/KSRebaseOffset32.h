#pragma once
// Data files loaded into one block and used in place refer to other parts of
// the block through signed 32-bit offsets from the block's start. Rebasing
// such a field makes it count from the record that holds it, so that a
// record resolves on its own (pointer = owner + field) without knowing where
// the block starts. Loaders rebase each field exactly once after loading: a
// second pass would move it again.
//
// owner: the record the field will count from; field: the offset (it may
// lie anywhere, aligned or not); base: what it counts from now (only its low
// 32 bits take part); keepZero: a field holding 0 means "no reference" and
// stays 0 (the result is then null). Returns the address the field denotes,
// owner + the new value with the value sign-extended.
#include <cstdint>
#include <cstring>

inline uint8_t* KSRebaseOffset32(void* owner, void* field, const void* base, bool keepZero) {
  int32_t value;
  std::memcpy(&value, field, sizeof value);
  if (keepZero && value == 0) return nullptr;
  // The sum wraps in 32 bits, as the field does.
  const uint32_t rebased = static_cast<uint32_t>(value) + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) -
                           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner));
  std::memcpy(field, &rebased, sizeof rebased);
  // Address arithmetic in integers: the result may lie outside the owner.
  const int64_t delta = static_cast<int32_t>(rebased);
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(owner) + static_cast<uintptr_t>(delta));
}
