#pragma once
// One conformance run for every heap algorithm: random front and back
// allocations, aligned allocations, reallocations and frees against a model of
// the live blocks, with the heap's own bookkeeping checked after every step.
//
// A heap type takes part with whatever it offers of Allocate, AllocateAligned,
// AllocateBack, AllocateBackAligned, Reallocate, ReallocateBack, Free,
// FreeBack, GetBlockSize, GetFreeSize, GetTotalSize, GetNextBlockInfo,
// CheckHeap, CheckBlock and Contains; operations it lacks are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/kernel/allocator/KSAllocator.h"

struct HeapConformanceOptions {
  int steps = 4000;
  uint32_t seed = 1;
  size_t maxSize = 4096;        // largest request; sizes are drawn log-uniformly from 1
  size_t maxAlignment = 256;    // aligned requests use powers of two up to this
  size_t minimumAlignment = 16; // what a plain request is guaranteed
  size_t maxLive = 200;
  bool allowZeroSize = false;
  // The walk's blocks tile the heap and add up to GetTotalSize, and the free
  // ones add up to GetFreeSize.
  bool walkAccountsForEverything = true;
};

namespace heap_conformance {

struct Live {
  uint8_t* p;
  size_t size;
  size_t alignment;
  bool back;
  uint8_t tag;
};

inline void Fill(const Live& b) {
  for (size_t i = 0; i < b.size; ++i)
    b.p[i] = static_cast<uint8_t>(b.tag + i * 7);
}

inline bool Intact(const Live& b) {
  for (size_t i = 0; i < b.size; ++i)
    if (b.p[i] != static_cast<uint8_t>(b.tag + i * 7)) return false;
  return true;
}

template <class Heap> void* DoAllocate(Heap& heap, size_t size, size_t alignment, bool back) {
  if (back) {
    if constexpr (requires { heap.AllocateBackAligned(size, alignment); })
      if (alignment > 0) return heap.AllocateBackAligned(size, alignment);
    if constexpr (requires { heap.AllocateBack(size); }) return heap.AllocateBack(size);
    return nullptr;
  }
  if constexpr (requires { heap.AllocateAligned(size, alignment); })
    if (alignment > 0) return heap.AllocateAligned(size, alignment);
  return heap.Allocate(size);
}

template <class Heap> void DoFree(Heap& heap, void* p, bool back) {
  if constexpr (requires { heap.FreeBack(p); })
    if (back) return heap.FreeBack(p);
  heap.Free(p);
}

template <class Heap> void* DoReallocate(Heap& heap, void* p, size_t size, bool back) {
  if (back) {
    if constexpr (requires { heap.ReallocateBack(p, size); }) return heap.ReallocateBack(p, size);
  } else {
    if constexpr (requires { heap.Reallocate(p, size); }) return heap.Reallocate(p, size);
  }
  return nullptr;
}

template <class Heap> constexpr bool kHasBack = requires(Heap& h) { h.AllocateBack(size_t(1)); };
template <class Heap> constexpr bool kHasRealloc = requires(Heap& h) { h.Reallocate(nullptr, size_t(1)); };

template <class Heap> void CheckState(Heap& heap, std::vector<Live>& live, const HeapConformanceOptions& o, int step) {
  for (const Live& b : live) {
    ASSERT_TRUE(Intact(b)) << "step " << step << ": block " << static_cast<void*>(b.p) << " overwritten";
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b.p) % std::max(b.alignment, o.minimumAlignment), 0u) << "step " << step;
    if constexpr (requires { heap.GetBlockSize(b.p); }) {
      ASSERT_GE(heap.GetBlockSize(b.p), b.size) << "step " << step;
    }
    if constexpr (requires { heap.CheckBlock(b.p); }) {
      ASSERT_EQ(heap.CheckBlock(b.p), nullptr) << "step " << step;
    }
    if constexpr (requires { heap.Contains(b.p); }) {
      ASSERT_TRUE(heap.Contains(b.p)) << "step " << step;
    }
  }
  std::vector<Live> sorted = live;
  std::sort(sorted.begin(), sorted.end(), [](const Live& a, const Live& b) { return a.p < b.p; });
  for (size_t i = 1; i < sorted.size(); ++i)
    ASSERT_LE(sorted[i - 1].p + std::max<size_t>(sorted[i - 1].size, 1), sorted[i].p) << "step " << step << ": overlap";
  if constexpr (requires { heap.CheckHeap(); }) {
    ASSERT_TRUE(heap.CheckHeap()) << "step " << step;
  }

  if constexpr (requires(KSKR::KSHeapBlockInfo * info) { heap.GetNextBlockInfo(info); }) {
    if (!o.walkAccountsForEverything) return;
    KSKR::KSHeapBlockInfo info{};
    uintptr_t expectedHeader = 0;
    size_t total = 0, freeBytes = 0, used = 0;
    std::vector<uintptr_t> usedData;
    while (heap.GetNextBlockInfo(&info)) {
      auto header = reinterpret_cast<uintptr_t>(info.header);
      if (expectedHeader) {
        ASSERT_EQ(header, expectedHeader) << "step " << step << ": walk leaves a gap";
      }
      expectedHeader = header + info.size;
      total += info.size;
      if (info.isFree) {
        freeBytes += info.size;
      } else {
        ++used;
        usedData.push_back(reinterpret_cast<uintptr_t>(info.data));
      }
    }
    if constexpr (requires { heap.GetTotalSize(); }) {
      ASSERT_EQ(total, heap.GetTotalSize()) << "step " << step;
    }
    if constexpr (requires { heap.GetFreeSize(); }) {
      ASSERT_EQ(freeBytes, heap.GetFreeSize()) << "step " << step;
    }
    ASSERT_EQ(used, live.size()) << "step " << step;
    std::sort(usedData.begin(), usedData.end());
    for (size_t i = 0; i < sorted.size(); ++i)
      ASSERT_EQ(usedData[i], reinterpret_cast<uintptr_t>(sorted[i].p)) << "step " << step;
  }
}

} // namespace heap_conformance

// Drives the heap through a random sequence and checks it after every step.
// Leaves every block freed at the end.
template <class Heap> void RunHeapConformance(Heap& heap, const HeapConformanceOptions& o = {}) {
  using namespace heap_conformance;
  std::mt19937 rng(o.seed);
  std::vector<Live> live;
  auto drawSize = [&] {
    std::uniform_real_distribution<double> logSize(0.0, std::log2(static_cast<double>(o.maxSize)));
    size_t s = static_cast<size_t>(std::exp2(logSize(rng)));
    return o.allowZeroSize && rng() % 50 == 0 ? size_t(0) : std::max<size_t>(s, 1);
  };
  uint8_t tag = 1;
  for (int step = 0; step < o.steps; ++step) {
    uint32_t action = rng() % 100;
    bool back = kHasBack<Heap> && rng() % 3 == 0;
    if ((action < 55 && live.size() < o.maxLive) || live.empty()) {
      size_t size = drawSize();
      size_t alignment = 0;
      if (rng() % 4 == 0) alignment = size_t(1) << (rng() % (std::countr_zero(o.maxAlignment) + 1));
      void* p = DoAllocate(heap, size, alignment, back);
      if (p) {
        Live b{static_cast<uint8_t*>(p), size, alignment, back, tag++};
        Fill(b);
        live.push_back(b);
      }
    } else if (action < 70 && kHasRealloc<Heap>) {
      size_t i = rng() % live.size();
      Live& b = live[i];
      if (b.alignment > 16) continue; // reallocation keeps the default alignment only
      size_t size = drawSize();
      void* q = DoReallocate(heap, b.p, size, b.back);
      if (q) {
        Live moved = b;
        moved.p = static_cast<uint8_t*>(q);
        size_t kept = std::min(size, b.size);
        for (size_t k = 0; k < kept; ++k)
          ASSERT_EQ(moved.p[k], static_cast<uint8_t>(b.tag + k * 7)) << "step " << step << ": realloc lost data";
        moved.size = size;
        moved.alignment = 0;
        Fill(moved);
        b = moved;
      }
    } else {
      size_t i = rng() % live.size();
      DoFree(heap, live[i].p, live[i].back);
      live[i] = live.back();
      live.pop_back();
    }
    CheckState(heap, live, o, step);
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (const Live& b : live)
    DoFree(heap, b.p, b.back);
  live.clear();
  CheckState(heap, live, o, o.steps);
}
