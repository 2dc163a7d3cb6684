#pragma once
// Graphics entity handles and the slot words of the entity table.
//
// A handle is the slot index in bits 0 to 23, the slot's generation when the
// handle was issued in bits 24 to 30 and the valid bit 31; 0 names nothing.
// A slot word is a free, reserved or failed marker (the generation in bits 24
// to 30, the state in the two low bits) or the address of the live entity.
#include <cstdint>

namespace KSHG {

constexpr uint32_t kHGHandleValidBit = 0x80000000u;
constexpr uint32_t kHGHandleIndexMask = 0x00FFFFFFu;
constexpr uint32_t kHGHandleGenerationShift = 24;
constexpr uint32_t kHGHandleGenerationMask = 0x7Fu;
constexpr uint32_t kHGMaxEntitySlots = kHGHandleIndexMask + 1;

constexpr uint64_t kHGSlotStateMask = 3;
constexpr uint64_t kHGSlotFree = 1;
constexpr uint64_t kHGSlotReserved = 2;
// The slot of a handle whose CreateEntity returned null. Keeping the
// generation lets the creator's release find and free the slot.
constexpr uint64_t kHGSlotFailed = 3;

constexpr uint32_t HGHandleIndex(uint32_t handle) { return handle & kHGHandleIndexMask; }
constexpr uint32_t HGHandleGeneration(uint32_t handle) {
  return (handle >> kHGHandleGenerationShift) & kHGHandleGenerationMask;
}
constexpr uint64_t HGSlotMarker(uint32_t generation, uint64_t state) {
  return uint64_t{generation & kHGHandleGenerationMask} << kHGHandleGenerationShift | state;
}
constexpr uint32_t HGSlotGeneration(uint64_t word) {
  return static_cast<uint32_t>(word >> kHGHandleGenerationShift) & kHGHandleGenerationMask;
}

} // namespace KSHG
