#pragma once
// The heap manager's fast answer to "which heap owns this address": a radix
// table over the user address space holding, per 16 KiB page, the heap that
// owns every byte of that page, "no heap" or "ask the ordered area table"
// (a page shared by the edges of several areas). Pages larger than the
// system's keep the map small: 8 bytes of it per 16 KiB of registered area.
//
// Thread rules: Set is called by one writer at a time (the manager's write
// lock); Get takes no lock and may run beside Set, seeing each page's entry
// either before or after the change. Nodes are never given back, so a reader
// never meets freed memory. Entries are stored and read relaxed: whoever asks
// about a block got it from its heap, after that heap was registered, so the
// owner needs no ordering from the map (and a thread sanitizer would keep a
// sync record for every page written with release order).
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace KSKR {

class KSHeapPageMap {
public:
  static constexpr unsigned kPageShift = 14;
  static constexpr uintptr_t kPageSize = uintptr_t{1} << kPageShift;
  // User addresses on x86-64 Linux lie below 2^47; others are never mapped.
  static constexpr uintptr_t kAddressLimit = uintptr_t{1} << 47;

  static constexpr uintptr_t kNone = 0;
  static constexpr uintptr_t kShared = 1;

  // kNone, kShared or the owner's address. Addresses at or above the limit
  // read as kShared so the ordered table decides.
  uintptr_t Get(uintptr_t address) const {
    if (address >= kAddressLimit) return kShared;
    const Middle* middle = top_[address >> kTopShift].load(std::memory_order_acquire);
    if (!middle) return kNone;
    const Leaf* leaf = middle->leaves[(address >> kMiddleShift) & kLevelMask].load(std::memory_order_acquire);
    if (!leaf) return kNone;
    return leaf->pages[(address >> kPageShift) & kLevelMask].load(std::memory_order_relaxed);
  }

  // Makes the nodes for the pages of [start, end) exist, so the entries can
  // be written. False when memory for a node cannot be had.
  bool Reserve(uintptr_t start, uintptr_t end);
  // Writes the entry of the page holding the address; its nodes exist.
  void Set(uintptr_t address, uintptr_t entry);

private:
  static constexpr unsigned kLevelBits = 12;
  static constexpr uintptr_t kLevelMask = (uintptr_t{1} << kLevelBits) - 1;
  static constexpr unsigned kMiddleShift = kPageShift + kLevelBits;
  static constexpr unsigned kTopShift = kMiddleShift + kLevelBits;
  static constexpr size_t kTopCount = size_t{1} << (47 - kTopShift);

  struct Leaf {
    std::atomic<uintptr_t> pages[size_t{1} << kLevelBits];
  };
  struct Middle {
    std::atomic<Leaf*> leaves[size_t{1} << kLevelBits];
  };

  std::atomic<Middle*> top_[kTopCount] = {};
};

} // namespace KSKR
