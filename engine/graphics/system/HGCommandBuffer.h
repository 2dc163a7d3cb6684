#pragma once
// One frame's graphics command buffer: the main thread records commands into
// it, and one frame later the render thread replays it through the same
// object, which then serves as the reader that entity handlers take.
//
// Payloads grow upward from the start of the block, 32-bit header words (and
// the handle word of a command for a new entity) downward from its end.
// Every payload item is placed at an alignment computed on its absolute
// address, so the reader, aligning the same way from the same start, finds
// the same padding. Recording never writes outside the block: a frame that
// would make the two regions meet, or a payload longer than a header can
// describe, stops the program with a message naming the buffer's size.
//
// Threads: one thread records, and a buffer is replayed only once its
// recording has been closed and handed over; the object takes no lock.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/graphics/system/HGCommandKind.h"

namespace KSHG {

// The alignment word written before a seed: 16 for seeds that need it, 8 for
// every other.
template <class Seed> constexpr uint64_t kHGSeedAlignment = alignof(Seed) > 8 ? 16 : 8;

class HGCommandBuffer {
public:
  HGCommandBuffer() = default;
  HGCommandBuffer(void* base, uint64_t size) { SetMemory(base, size); }
  HGCommandBuffer(const HGCommandBuffer&) = delete;
  HGCommandBuffer& operator=(const HGCommandBuffer&) = delete;

  // Hands the buffer its block and puts it in the reset state, which is also
  // the starting state of a reader.
  void SetMemory(void* base, uint64_t size);
  void Reset();

  void* GetBase() const { return base_; }
  uint64_t GetSize() const { return size_; }

  // Recording.
  void BeginCommand(uint32_t kind, uint32_t handle);
  void EndCommand();
  // The next size bytes of the open command's payload at the given alignment
  // (a power of two up to 16), zero-filled padding before them.
  void* Reserve(uint64_t size, uint64_t alignment);
  template <class T> void Write(const T& value, uint64_t alignment) {
    std::memcpy(Reserve(sizeof(T), alignment), &value, sizeof(T));
  }
  void WriteBytes(const void* data, uint64_t size, uint64_t alignment) {
    if (size) std::memcpy(Reserve(size, alignment), data, size);
  }
  // Records a whole create command for the handle except the seed's bytes
  // and returns where the caller constructs the seed.
  template <class Seed> void* AllocateSeed(uint32_t handle) {
    constexpr uint64_t alignment = kHGSeedAlignment<Seed>;
    static_assert(alignof(Seed) <= alignment, "a seed fits the alignment its create command announces");
    BeginCommand(kHGCommandCreate, handle);
    Write<uint64_t>(alignment, 8);
    void* seed = Reserve(sizeof(Seed), alignment);
    EndCommand();
    return seed;
  }
  // Closes the frame: a zero header word and a zero handle word.
  void Terminate();
  uint64_t GetUsedPayloadBytes() const;
  uint64_t GetUsedHeaderBytes() const;
  bool IsCommandOpen() const { return open_; }

  // Reading. NextCommand moves to the next command and is false at the end
  // of the frame; the payload position then starts the command's payload.
  bool NextCommand();
  uint32_t GetKind() const { return kind_ & kHGCommandKindMask; }
  uint32_t GetHandle() const { return handle_; }
  bool IsSameEntity() const { return (kind_ & kHGSameEntityBit) != 0; }
  const uint8_t* GetPayloadPosition() const { return payload_; }
  void SetPayloadPosition(const void* position) { payload_ = static_cast<uint8_t*>(const_cast<void*>(position)); }
  const uint8_t* GetPayloadEnd() const { return payloadStart_; }
  // Aligns the read position and hands out the next size payload bytes, or
  // null (position unchanged) when the command's payload holds fewer.
  const void* Take(uint64_t size, uint64_t alignment);
  template <class T> bool Read(T& value, uint64_t alignment) {
    const void* at = Take(sizeof(T), alignment);
    if (!at) return false;
    std::memcpy(&value, at, sizeof(T));
    return true;
  }

private:
  uint8_t* HeaderLimit() const;
  [[noreturn]] void Overflow(const char* what) const;

  // While recording: the write position and the open command's payload
  // start. While reading: the read position and the current payload's end.
  uint8_t* payload_ = nullptr;
  uint8_t* payloadStart_ = nullptr;
  uint32_t handle_ = 0;
  uint32_t kind_ = 0;
  uint8_t* header_ = nullptr;
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
  uint8_t* headerTop_ = nullptr;
  bool open_ = false;
};

} // namespace KSHG
