#pragma once
// Pieces every heap algorithm's tests share: an aligned area to lay a heap
// over, and the heap walk as comparable records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/kernel/allocator/KSAllocator.h"

namespace heap_test {

inline uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline void* Pointer(uintptr_t a) { return reinterpret_cast<void*>(a); }

// Memory for a heap area, zeroed and 4096-aligned so that tests control where
// the area starts relative to large alignments.
class Buffer {
public:
  explicit Buffer(size_t size) : size_((size + 4095) & ~size_t{4095}) {
    memory_ = static_cast<uint8_t*>(std::aligned_alloc(4096, size_));
    std::memset(memory_, 0, size_);
  }
  ~Buffer() { std::free(memory_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* At(size_t offset) const { return memory_ + offset; }

private:
  size_t size_;
  uint8_t* memory_;
};

// One step of a heap walk.
struct Block {
  uintptr_t header;
  uintptr_t data;
  size_t size;
  size_t usable;
  bool free;
  bool operator==(const Block&) const = default;
};

// The whole walk; stops at a million blocks so a broken heap cannot hang a test.
template <class Heap> std::vector<Block> Walk(const Heap& heap) {
  std::vector<Block> blocks;
  KSKR::KSHeapBlockInfo info{};
  while (heap.GetNextBlockInfo(&info)) {
    blocks.push_back({Address(info.header), Address(info.data), info.size, info.usableSize, info.isFree != 0});
    if (blocks.size() > 1000000) break;
  }
  return blocks;
}

// What a failed operation must leave unchanged.
struct Snapshot {
  std::vector<Block> blocks;
  size_t freeBytes;
  size_t count;
  size_t largest;
  bool operator==(const Snapshot&) const = default;
};

template <class Heap> Snapshot Take(const Heap& heap) {
  return {Walk(heap), heap.GetFreeSize(), heap.GetAllocatedBlockCount(), heap.GetLargestFreeBlockSize()};
}

} // namespace heap_test
