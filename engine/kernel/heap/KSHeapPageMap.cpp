// Implements KSHeapPageMap: the page-to-heap radix table.
#include "engine/kernel/heap/KSHeapPageMap.h"

#include <new>

#include "platform/os/process/Memory.h"

namespace KSKR {

namespace {

// Nodes come straight from the platform: the map sits under every heap, so it
// must not allocate from one.
template <typename Node> Node* NewNode() {
  void* memory = platform::os::AlignedAllocate(sizeof(Node), 64);
  return memory ? new (memory) Node{} : nullptr;
}

} // namespace

bool KSHeapPageMap::Reserve(uintptr_t start, uintptr_t end) {
  if (end > kAddressLimit) end = kAddressLimit;
  if (start >= end) return true;
  uintptr_t last = end - 1;
  for (uintptr_t at = start & ~((uintptr_t{1} << kMiddleShift) - 1); at <= last; at += uintptr_t{1} << kMiddleShift) {
    std::atomic<Middle*>& middleSlot = top_[at >> kTopShift];
    Middle* middle = middleSlot.load(std::memory_order_relaxed);
    if (!middle) {
      middle = NewNode<Middle>();
      if (!middle) return false;
      middleSlot.store(middle, std::memory_order_release);
    }
    std::atomic<Leaf*>& leafSlot = middle->leaves[(at >> kMiddleShift) & kLevelMask];
    if (!leafSlot.load(std::memory_order_relaxed)) {
      Leaf* leaf = NewNode<Leaf>();
      if (!leaf) return false;
      leafSlot.store(leaf, std::memory_order_release);
    }
  }
  return true;
}

void KSHeapPageMap::Set(uintptr_t address, uintptr_t entry) {
  Middle* middle = top_[address >> kTopShift].load(std::memory_order_relaxed);
  Leaf* leaf = middle->leaves[(address >> kMiddleShift) & kLevelMask].load(std::memory_order_relaxed);
  std::atomic<uintptr_t>& page = leaf->pages[(address >> kPageShift) & kLevelMask];
  if (page.load(std::memory_order_relaxed) != entry) page.store(entry, std::memory_order_relaxed);
}

} // namespace KSKR
