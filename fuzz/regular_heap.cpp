// Drives a small regular heap with an operation sequence read from the input
// and stops the process as soon as the heap breaks one of its invariants.
//
// Input: byte 0 picks where the area starts (0-15 bytes into the buffer),
// then each operation is one opcode byte followed by its operands:
//   0-1 Allocate        size (2 bytes)
//   2   AllocateAligned size (2 bytes), alignment (1 byte: a power of two up to
//                        2^15, or with bit 7 set a value that is not one)
//   3   Free            index of a live block (1 byte)
#include "engine/kernel/heap/KSRegularHeap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kAreaSize = 64 * 1024;
constexpr size_t kMaxOperations = 4096;

alignas(4096) uint8_t g_area[kAreaSize + 16];

struct Live {
  uintptr_t data;
  size_t usable;
  uint32_t fill;
};

// Block contents: a slice of this table chosen by the block's fill number, so
// that two blocks rarely hold the same bytes and a check is one memcmp.
const uint8_t* Pattern(uint32_t fill) {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(2 * kAreaSize);
    for (size_t i = 0; i < t.size(); ++i)
      t[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + (i >> 13));
    return t;
  }();
  return table.data() + (fill * 4099u) % kAreaSize;
}

[[noreturn]] void Fail(const char* what, size_t step) {
  std::fprintf(stderr, "regular heap invariant broken at operation %zu: %s\n", step, what);
  std::abort();
}

void Require(bool condition, const char* what, size_t step) {
  if (!condition) Fail(what, step);
}

size_t Rounded(size_t n) { return n <= 24 ? 24 : ((n - 9) / 16) * 16 + 24; }

struct WalkBlock {
  uintptr_t header;
  size_t size;
  bool free;
};

std::vector<WalkBlock> Walk(const KSKR::KSRegularHeap& heap) {
  std::vector<WalkBlock> blocks;
  KSKR::KSHeapBlockInfo info{};
  while (heap.GetNextBlockInfo(&info) && blocks.size() <= kAreaSize / 16) {
    blocks.push_back({reinterpret_cast<uintptr_t>(info.header), info.size, info.isFree != 0});
  }
  return blocks;
}

bool Fits(const std::vector<WalkBlock>& blocks, size_t usable, size_t alignment) {
  const uintptr_t mask = std::max<size_t>(alignment, 16) - 1;
  for (const WalkBlock& b : blocks) {
    const uintptr_t next = b.header + b.size;
    const uintptr_t data = (b.header + 16 + mask) & ~mask;
    if (b.free && data < next && next + 8 - data >= usable) return true;
  }
  return false;
}

void Validate(const KSKR::KSRegularHeap& heap, uintptr_t firstHeader, const std::vector<Live>& live, size_t step) {
  const std::vector<WalkBlock> blocks = Walk(heap);
  std::vector<uintptr_t> used;
  uintptr_t expected = firstHeader;
  size_t freeBytes = 0;
  size_t largest = 0;
  bool previousFree = false;
  for (const WalkBlock& b : blocks) {
    Require(b.header == expected, "walk is not contiguous", step);
    Require(b.size >= 16 && b.size % 16 == 0, "bad block size", step);
    Require(!(b.free && previousFree), "two adjacent free blocks", step);
    void* data = reinterpret_cast<void*>(b.header + 16);
    Require(heap.CheckBlock(data) == nullptr, "CheckBlock reports damage", step);
    Require(heap.Contains(data) != b.free, "Contains disagrees with the walk", step);
    if (b.free) {
      freeBytes += b.size;
      if (b.size >= 32) largest = std::max(largest, b.size - 8);
    } else {
      used.push_back(b.header + 16);
      Require(heap.GetBlockSize(data) == b.size - 8, "GetBlockSize disagrees with the walk", step);
    }
    previousFree = b.free;
    expected = b.header + b.size;
  }
  Require(expected - firstHeader == heap.GetTotalSize(), "walk does not cover the area", step);
  Require(freeBytes == heap.GetFreeSize(), "free bytes are off", step);
  Require(largest == heap.GetLargestFreeBlockSize(), "largest free block is off", step);
  Require(used.size() == heap.GetAllocatedBlockCount(), "allocated count is off", step);
  Require(used.size() == live.size(), "walk and held blocks differ in number", step);

  std::vector<Live> sorted = live;
  std::sort(sorted.begin(), sorted.end(), [](const Live& a, const Live& b) { return a.data < b.data; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    Require(sorted[i].data == used[i], "walk and held blocks differ", step);
    Require(i == 0 || sorted[i - 1].data + sorted[i - 1].usable <= sorted[i].data, "live blocks overlap", step);
    const void* bytes = reinterpret_cast<const void*>(sorted[i].data);
    Require(std::memcmp(bytes, Pattern(sorted[i].fill), sorted[i].usable) == 0, "block contents changed", step);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(g_area) + (data[0] & 15);
  KSKR::KSRegularHeap heap;
  Require(heap.Initialize(reinterpret_cast<void*>(start), kAreaSize), "Initialize failed", 0);
  const uintptr_t firstHeader = ((start + 8 + 15) & ~uintptr_t{15}) - 16;
  std::vector<Live> live;
  uint32_t nextFill = 1;

  size_t at = 1;
  auto take = [&]() -> uint32_t { return at < size ? data[at++] : 0; };
  for (size_t step = 1; at < size && step <= kMaxOperations; ++step) {
    const uint32_t op = take() & 3;
    if (op == 3) {
      if (live.empty()) continue;
      const size_t index = take() % live.size();
      heap.Free(reinterpret_cast<void*>(live[index].data));
      live[index] = live.back();
      live.pop_back();
    } else {
      size_t request = take();
      request |= static_cast<size_t>(take()) << 8;
      request >>= (request >> 14) * 2; // favour small sizes
      size_t alignment = 0;
      bool aligned = op == 2;
      if (aligned) {
        const uint32_t a = take();
        alignment = (a & 0x80) ? 48 + 16 * (a & 7) : size_t{1} << (a % 16);
      }
      const std::vector<WalkBlock> before = Walk(heap);
      const size_t freeBefore = heap.GetFreeSize();
      void* p = aligned ? heap.AllocateAligned(request, alignment) : heap.Allocate(request);
      const bool badAlignment = aligned && (alignment & (alignment - 1)) != 0;
      if (p == nullptr) {
        Require(badAlignment || request > freeBefore || !Fits(before, Rounded(request), alignment),
                "a request that fits was refused", step);
        Require(heap.GetFreeSize() == freeBefore, "a refused request changed the heap", step);
      } else {
        Require(!badAlignment, "a bad alignment was served", step);
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        Require(address % std::max<size_t>(alignment, 16) == 0, "block is misaligned", step);
        const size_t usable = heap.GetBlockSize(p);
        Require(usable == Rounded(request), "usable size is not the rounded request", step);
        Require(freeBefore - heap.GetFreeSize() == usable + 8, "free bytes dropped by the wrong amount", step);
        const uint32_t fill = nextFill++;
        std::memcpy(p, Pattern(fill), usable);
        live.push_back({address, usable, fill});
      }
    }
    Validate(heap, firstHeader, live, step);
  }

  for (const Live& block : live)
    heap.Free(reinterpret_cast<void*>(block.data));
  live.clear();
  Validate(heap, firstHeader, live, kMaxOperations + 1);
  Require(heap.GetFreeSize() == heap.GetTotalSize(), "freeing everything did not restore the heap", 0);
  heap.Finalize();
  return 0;
}
