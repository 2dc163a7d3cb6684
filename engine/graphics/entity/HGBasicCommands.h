#pragma once
// Recording the basic command set on the main thread. Destinations are typed
// pointers: memory that the render thread may write during the replay, as a
// rule a field of the addressed entity or of an object it owns. A copy reads
// its source during the replay, so the source must stay valid and unchanged
// until the frame has been replayed.
#include <cstdint>
#include <type_traits>

#include "engine/graphics/system/HGPayload.h"

namespace KSHG {

namespace detail {
template <size_t Bytes> constexpr uint32_t kCopyKind = 0;
template <> inline constexpr uint32_t kCopyKind<1> = kHGCommandCopyU8;
template <> inline constexpr uint32_t kCopyKind<2> = kHGCommandCopyU16;
template <> inline constexpr uint32_t kCopyKind<4> = kHGCommandCopyU32;
template <> inline constexpr uint32_t kCopyKind<8> = kHGCommandCopyU32x2;
template <> inline constexpr uint32_t kCopyKind<16> = kHGCommandCopyU32x4;
} // namespace detail

// Copies one T (1, 2, 4, 8 or 16 bytes) at replay.
template <class T> void RecordCopy(HGCommandBuffer& buffer, uint32_t handle, T* destination, const T* source) {
  static_assert(std::is_trivially_copyable_v<T>, "the replay copies bytes");
  constexpr uint32_t kind = detail::kCopyKind<sizeof(T)>;
  static_assert(kind != 0, "a copy command moves 1, 2, 4, 8 or 16 bytes");
  HGRecordCommand<kind>(buffer, handle, static_cast<void*>(destination), static_cast<const void*>(source));
}

inline void RecordCopyBlock(HGCommandBuffer& buffer, uint32_t handle, void* destination, const void* source,
                            uint64_t size) {
  HGRecordCommand<kHGCommandCopyBlock>(buffer, handle, destination, source, size);
}

inline void RecordSet(HGCommandBuffer& buffer, uint32_t handle, uint8_t* destination, uint8_t value) {
  HGRecordCommand<kHGCommandSetU8>(buffer, handle, static_cast<void*>(destination), value);
}
inline void RecordSet(HGCommandBuffer& buffer, uint32_t handle, uint16_t* destination, uint16_t value) {
  HGRecordCommand<kHGCommandSetU16>(buffer, handle, static_cast<void*>(destination), value);
}
inline void RecordSet(HGCommandBuffer& buffer, uint32_t handle, uint32_t* destination, uint32_t value) {
  HGRecordCommand<kHGCommandSetU32>(buffer, handle, static_cast<void*>(destination), value);
}
// Two and four consecutive words from destination on.
inline void RecordSetU32x2(HGCommandBuffer& buffer, uint32_t handle, uint32_t* destination, uint32_t first,
                           uint32_t second) {
  HGRecordCommand<kHGCommandSetU32x2>(buffer, handle, static_cast<void*>(destination), first, second);
}
inline void RecordSetU32x4(HGCommandBuffer& buffer, uint32_t handle, uint32_t* destination, uint32_t v0, uint32_t v1,
                           uint32_t v2, uint32_t v3) {
  HGRecordCommand<kHGCommandSetU32x4>(buffer, handle, static_cast<void*>(destination), v0, v1, v2, v3);
}
// The bytes travel inline in the payload (at most 131,068 bytes with their
// size word; larger data goes by pointer through RecordCopyBlock).
inline void RecordSetBlock(HGCommandBuffer& buffer, uint32_t handle, void* destination, const void* data,
                           uint64_t size) {
  HGRecordCommand<kHGCommandSetBlock>(buffer, handle, destination, HGInlineBytes{data, size});
}

inline void RecordAddRef(HGCommandBuffer& buffer, uint32_t handle) {
  HGRecordCommand<kHGCommandAddRef>(buffer, handle);
}
inline void RecordRelease(HGCommandBuffer& buffer, uint32_t handle) {
  HGRecordCommand<kHGCommandRelease>(buffer, handle);
}

} // namespace KSHG
