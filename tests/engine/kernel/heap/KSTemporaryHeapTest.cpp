#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/KSAsan.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "platform/os/thread/Thread.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace temporary_heap_test {

namespace {

using TemporaryInts = std::vector<int, KSKR::KSStdAllocator<int, KSUT::KSTemporaryMemoryTraits>>;

constexpr const char* kForeign = "given memory block does not seem to belong here.";

// Temporary heaps are per thread: each test that depends on a fresh heap runs
// on a thread of its own.
template <class F> void OnFreshThread(F&& f) {
  std::thread t([&] {
    ScopedPanicMode mode;
    f();
  });
  t.join();
}

bool HasHeap() { return KSKR::detail::t_kernelState.temporaryHeap != nullptr; }

TEST(KSTemporaryHeap, FirstUseCreatesAHeapOfTheRequestedSize) {
  struct Case {
    uint64_t requested;
    size_t area;
  } cases[] = {{0, 65536 - 56}, {4096, 4096 - 56}, {56, 0}};
  for (const Case& c : cases) {
    OnFreshThread([&] {
      KSSetThreadTemporaryHeapSize(c.requested);
      EXPECT_EQ(KSGetThreadTemporaryHeapSize(), c.requested);
      EXPECT_FALSE(HasHeap());
      void* mark = KSGetThreadTemporaryMark();
      EXPECT_TRUE(HasHeap());
      EXPECT_EQ(KSGetThreadTemporaryTotalSize(), c.area) << c.requested;
      EXPECT_EQ(KSGetThreadTemporaryFreeSize(), c.area);
      // The heap's management part sits in the same block, just below.
      KSKR::detail::TemporaryHeapBlock* block = KSKR::detail::t_kernelState.temporaryHeap;
      EXPECT_EQ(static_cast<unsigned char*>(mark), reinterpret_cast<unsigned char*>(block) + 56);
      EXPECT_EQ(KSGetThreadTemporaryFrontAllocator(), &block->front);
      EXPECT_EQ(KSGetThreadTemporaryAllocator(), &block->back);
      if (c.area == 0) {
        EXPECT_EQ(KSAllocateThreadTemporary(1), nullptr);
        EXPECT_EQ(KSAllocateThreadTemporaryBack(1), nullptr);
      }
      // Only creation reads the requested size.
      KSSetThreadTemporaryHeapSize(1 << 20);
      EXPECT_EQ(KSGetThreadTemporaryTotalSize(), c.area);
    });
  }
}

TEST(KSTemporaryHeap, SettingsThatCannotMakeAHeapStop) {
  struct Case {
    uint64_t requested;
    const char* message;
  } cases[] = {
      {55, "Temporary heap setting is too small."},
      {1, "Temporary heap setting is too small."},
      {uint64_t{1} << 62, "Could not allocate temporary heap for thread. Out of memory."},
  };
  for (const Case& c : cases)
    OnFreshThread([&] {
      KSSetThreadTemporaryHeapSize(c.requested);
      EXPECT_EQ(PanicMessageOf([] { KSAllocateThreadTemporary(1); }), c.message) << c.requested;
      EXPECT_FALSE(HasHeap());
    });
}

TEST(KSTemporaryHeap, QueriesOnAThreadWithoutAHeapCreateNone) {
  OnFreshThread([] {
    KSKR::TemporaryAllocator anyObject; // every front allocator acts on the calling thread's heap
    KSKR::KSAllocator* front = &anyObject;
    int local = 0;
    KSKR::KSHeapBlockInfo info;
    EXPECT_FALSE(front->Contains(&local));
    EXPECT_TRUE(front->CheckHeap());
    EXPECT_FALSE(front->GetNextBlockInfo(&info));
    EXPECT_EQ(front->CheckBlock(&local), nullptr);
    EXPECT_FALSE(KSIsThreadTemporaryAddress(&local));
    EXPECT_FALSE(KSThreadTemporaryContains(&local));
    EXPECT_FALSE(KSGetThreadTemporaryNextBlockInfo(&info));
    EXPECT_EQ(KSCheckThreadTemporaryBlock(&local), nullptr);
    EXPECT_EQ(front->GetHeapId(), 1026);
    EXPECT_FALSE(HasHeap());
    // Any other operation makes the heap.
    EXPECT_EQ(front->GetFreeSize(), 65536u - 56);
    EXPECT_TRUE(HasHeap());
  });
}

TEST(KSTemporaryHeap, ScopesGiveBackTheirBlocksInStackOrder) {
  OnFreshThread([] {
    void* start = KSGetThreadTemporaryMark();
    void* kept = KSAllocateThreadTemporary(100);
    {
      KSKR::KSTemporaryHeap outer;
      EXPECT_EQ(outer.GetMark(), static_cast<char*>(kept) + 100);
      void* a = KSAllocateThreadTemporary(10);
      void* b = KSAllocateThreadTemporaryAligned(32, 64);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
      {
        KSKR::KSTemporaryHeap inner;
        KSAllocateThreadTemporary(1000);
      }
      EXPECT_EQ(KSGetThreadTemporaryMark(), static_cast<char*>(b) + 32);
      (void)a;
    }
    EXPECT_EQ(KSGetThreadTemporaryMark(), static_cast<char*>(kept) + 100);
    // A mark above the front changes nothing.
    void* here = KSGetThreadTemporaryMark();
    KSReleaseThreadTemporaryToMark(static_cast<char*>(here) + 500);
    EXPECT_EQ(KSGetThreadTemporaryMark(), here);
    KSReleaseThreadTemporaryToMark(start);
    EXPECT_EQ(KSGetThreadTemporaryFreeSize(), 65536u - 56);
    int local = 0;
    EXPECT_EQ(PanicMessageOf([&] { KSReleaseThreadTemporaryToMark(&local); }),
              "KSLinearHeap::FreeUntil() got mark that doesn't belong to its heap.");
  });
}

TEST(KSTemporaryHeap, PeakUsageIsTheFullestMomentOfBothEnds) {
  OnFreshThread([] {
    EXPECT_EQ(KSGetThreadTemporaryPeakUsage(), 0u);
    {
      KSKR::KSTemporaryHeap scope;
      KSAllocateThreadTemporary(1000);
      void* back = KSAllocateThreadTemporaryBack(100); // 120 with its header and rounding
      KSAllocateThreadTemporary(8);
      KSFreeThreadTemporaryBack(back);
      KSAllocateThreadTemporary(50);
    }
    EXPECT_EQ(KSGetThreadTemporaryPeakUsage(), 1000u + 120 + 8);
    KSAllocateThreadTemporary(2000);
    EXPECT_EQ(KSGetThreadTemporaryPeakUsage(), 2000u); // the fullest moment is now
    KSDestroyThreadTemporaryHeap();
    EXPECT_EQ(KSGetThreadTemporaryPeakUsage(), 0u);
    KSAllocateThreadTemporary(10);
    EXPECT_EQ(KSGetThreadTemporaryPeakUsage(), 10u);
  });
}

TEST(KSTemporaryHeap, FrontAllocatorIdentityAndItsBackView) {
  KSKR::KSAllocator* front = KSGetThreadTemporaryFrontAllocator();
  KSKR::KSAllocator* back = KSGetThreadTemporaryAllocator();
  EXPECT_EQ(front->GetHeapId(), 1026);
  EXPECT_EQ(front->GetAllocatorId(), -1);
  EXPECT_EQ(front->GetCapabilities(0), 0x11u);
  EXPECT_EQ(front->GetCapabilities(1), 0x33u);
  EXPECT_EQ(front->GetCapabilities(7), 0x33u);
  EXPECT_EQ(back->GetHeapId(), 1026);
  EXPECT_EQ(back->GetAllocatorId(), -1);
  EXPECT_EQ(back->GetCapabilities(0), 0x33u);
  EXPECT_EQ(back->GetCapabilities(1), 0x33u);
  EXPECT_EQ(back->GetTotalSize(), front->GetTotalSize());
  EXPECT_EQ(front->GetAllocatedBlockCount(), 0u);
  front->Lock();
  front->Unlock();

  struct Case {
    const char* what;
    void (*call)(KSKR::KSAllocator*);
  } unsupported[] = {
      {"FreeAll", [](KSKR::KSAllocator* a) { a->FreeAll(); }},
      {"AllocateBack", [](KSKR::KSAllocator* a) { a->AllocateBack(8); }},
      {"AllocateBackAligned", [](KSKR::KSAllocator* a) { a->AllocateBackAligned(8, 8); }},
      {"ReallocateBack", [](KSKR::KSAllocator* a) { a->ReallocateBack(nullptr, 8); }},
      {"ReallocateBackAligned", [](KSKR::KSAllocator* a) { a->ReallocateBackAligned(nullptr, 8, 8); }},
      {"FreeBack", [](KSKR::KSAllocator* a) { a->FreeBack(nullptr); }},
  };
  for (const Case& c : unsupported)
    EXPECT_EQ(PanicMessageOf([&] { c.call(back); }), "Operation not supported") << c.what;
}

TEST(KSTemporaryHeap, FrontBlocksAreKeptUntilAMarkBackBlocksUntilTheBackViewFreesThem) {
  OnFreshThread([] {
    KSKR::KSAllocator* front = KSGetThreadTemporaryFrontAllocator();
    KSKR::KSAllocator* back = KSGetThreadTemporaryAllocator();
    const size_t empty = front->GetFreeSize();
    void* f = front->Allocate(40);
    EXPECT_EQ(front->GetFreeSize(), empty - 40);
    front->Free(f);
    KSDelete(f);
    EXPECT_EQ(front->GetFreeSize(), empty - 40);

    void* b = back->Allocate(100);
    ASSERT_NE(b, nullptr);
    // The back view takes from the top of the area.
    EXPECT_EQ(static_cast<char*>(b) + 104, static_cast<char*>(KSGetThreadTemporaryMark()) - 40 + empty);
    EXPECT_EQ(KSFindHeapOfAddress(b), front);
    KSDelete(b); // resolves to the front allocator, which frees nothing
    EXPECT_EQ(front->GetFreeSize(), empty - 40 - 120);
    back->Free(b);
    EXPECT_EQ(front->GetFreeSize(), empty - 40);
    back->Free(nullptr);
    front->FreeAll(); // does nothing
    EXPECT_EQ(front->GetFreeSize(), empty - 40);
    int local = 0;
    EXPECT_EQ(PanicMessageOf([&] { front->Free(&local); }), kForeign);
    EXPECT_EQ(PanicMessageOf([&] { back->Free(&local); }), kForeign);
  });
}

TEST(KSTemporaryHeap, ContainersLiveOnTheBackViewOnly) {
  OnFreshThread([] {
    const size_t empty = KSGetThreadTemporaryFreeSize();
    {
      TemporaryInts values;
      EXPECT_EQ(values.get_allocator().GetAllocator(), KSGetThreadTemporaryAllocator());
      for (int i = 0; i < 1000; ++i)
        values.push_back(i);
      EXPECT_EQ(values[999], 999);
      EXPECT_TRUE(KSIsThreadTemporaryAddress(values.data()));
      EXPECT_LT(KSGetThreadTemporaryFreeSize(), empty);
    }
    // Every block went back one by one.
    EXPECT_EQ(KSGetThreadTemporaryFreeSize(), empty);

    EXPECT_EQ(PanicMessageOf([] {
                TemporaryInts v{
                    KSKR::KSStdAllocator<int, KSUT::KSTemporaryMemoryTraits>(KSGetThreadTemporaryFrontAllocator())};
              }),
              "Tried to create container with incompatible heap.");
    // A full back end fails like any exhausted container heap.
    EXPECT_EQ(PanicMessageOf([] {
                TemporaryInts v;
                v.resize(65536);
              }),
              "Transaction failed. See above message for detail.");
  });
}

TEST(KSTemporaryHeap, FrontReallocationCopiesTheNewSizeFromALiveFrontBlock) {
  OnFreshThread([] {
    KSKR::KSAllocator* front = KSGetThreadTemporaryFrontAllocator();
    auto* p = static_cast<char*>(front->Allocate(8));
    std::memcpy(p, "abcdefgh", 8);
    // The new block starts right behind the old one: the ranges overlap.
    auto* q = static_cast<char*>(front->Reallocate(p, 16));
    ASSERT_EQ(q, p + 8);
    EXPECT_EQ(std::memcmp(q, "abcdefgh", 8), 0);
    auto* r = static_cast<char*>(KSReallocateThreadTemporaryAligned(q, 4, 32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 32, 0u);
    EXPECT_EQ(std::memcmp(r, "abcd", 4), 0);
    void* fresh = front->Reallocate(nullptr, 24);
    EXPECT_EQ(fresh, r + 4);
    const size_t free = front->GetFreeSize();
    EXPECT_EQ(front->Reallocate(r, 0), nullptr); // frees nothing
    EXPECT_EQ(front->GetFreeSize(), free);
    EXPECT_EQ(front->Reallocate(r, 1 << 20), nullptr);

    void* backBlock = KSAllocateThreadTemporaryBack(16);
    void* mark = KSGetThreadTemporaryMark();
    KSAllocateThreadTemporary(8);
    void* released = KSAllocateThreadTemporary(8);
    KSReleaseThreadTemporaryToMark(mark);
    int local = 0;
    for (void* bad : {backBlock, released, static_cast<void*>(&local)})
      EXPECT_EQ(PanicMessageOf([&] { front->Reallocate(bad, 16); }), kForeign);
  });
}

TEST(KSTemporaryHeap, BackReallocationMovesWithinTheBackEnd) {
  OnFreshThread([] {
    KSKR::KSAllocator* back = KSGetThreadTemporaryAllocator();
    const size_t empty = KSGetThreadTemporaryFreeSize();
    auto* p = static_cast<char*>(back->Reallocate(nullptr, 12));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789ab", 12);
    auto* q = static_cast<char*>(back->Reallocate(p, 100));
    ASSERT_NE(q, nullptr);
    EXPECT_LT(q, p);
    EXPECT_EQ(std::memcmp(q, "0123456789ab", 12), 0);
    auto* r = static_cast<char*>(KSReallocateThreadTemporaryBackAligned(q, 5, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 64, 0u);
    EXPECT_EQ(std::memcmp(r, "01234", 5), 0);
    EXPECT_EQ(back->Reallocate(r, 1 << 20), nullptr);
    EXPECT_EQ(std::memcmp(r, "01234", 5), 0); // untouched when no room
    EXPECT_EQ(back->Reallocate(r, 0), nullptr);
    EXPECT_EQ(KSGetThreadTemporaryFreeSize(), empty);
    int local = 0;
    EXPECT_EQ(PanicMessageOf([&] { back->Reallocate(&local, 8); }), kForeign);
  });
}

TEST(KSTemporaryHeap, AddressAndIdLookupsFindTheCallingThreadsHeap) {
  OnFreshThread([] {
    EXPECT_FALSE(HasHeap());
    KSKR::KSAllocator* byId = KSFindHeapById(1026);
    EXPECT_TRUE(HasHeap());
    EXPECT_EQ(byId, KSGetThreadTemporaryFrontAllocator());
    EXPECT_EQ(KSFindHeapById(2048), KSGetSystemHeapAllocator());
  });

  // A registered area around this thread's heap does not hide it from this
  // thread; another thread resolves the same address by the table.
  void* block = KSAllocateThreadTemporaryBack(64);
  KSKR::detail::TemporaryHeapBlock* heap = KSKR::detail::t_kernelState.temporaryHeap;
  TestAllocator around(7400);
  ASSERT_TRUE(KSRegisterHeapArea(&around, heap, 65536));
  EXPECT_EQ(KSFindHeapOfAddress(block), KSGetThreadTemporaryFrontAllocator());
  EXPECT_EQ(KSFindHeapOfAddress(heap), &around); // the management part is not the heap's area
  KSKR::KSAllocator* seenElsewhere = nullptr;
  std::thread other([&] { seenElsewhere = KSFindHeapOfAddress(block); });
  other.join();
  EXPECT_EQ(seenElsewhere, &around);
  KSUnregisterHeapArea(&around);
  KSFreeThreadTemporaryBack(block);
}

TEST(KSTemporaryHeap, EachThreadHasItsOwnAndGivesItBackWhenItEnds) {
  const size_t before = KSGetThreadTemporaryHeapCount();
  std::atomic<int> ready{0};
  std::atomic<bool> release{false};
  std::vector<void*> marks(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      TemporaryInts values(100, i);
      marks[i] = KSGetThreadTemporaryMark();
      EXPECT_EQ(values.get_allocator().GetAllocator(), KSGetThreadTemporaryAllocator());
      ++ready;
      while (!release)
        platform::os::SleepMilliseconds(1);
      EXPECT_EQ(values[99], i);
    });
  while (ready < 4)
    platform::os::SleepMilliseconds(1);
  EXPECT_EQ(KSGetThreadTemporaryHeapCount(), before + 4);
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      EXPECT_NE(marks[i], marks[j]);
  release = true;
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(KSGetThreadTemporaryHeapCount(), before);
}

TEST(KSTemporaryHeap, TemporaryMemoryNeverCrossesThreads) {
  void* block = KSAllocateThreadTemporaryBack(32);
  void* mark = KSGetThreadTemporaryMark();
  const uint32_t owner = platform::os::CurrentThreadId();
  std::string freeMessage, markMessage;
  uint32_t intruder = 0;
  OnFreshThread([&] {
    intruder = platform::os::CurrentThreadId();
    freeMessage = PanicMessageOf([&] { KSGetThreadTemporaryAllocator()->Free(block); });
    markMessage = PanicMessageOf([&] { KSReleaseThreadTemporaryToMark(mark); });
  });
#ifndef NDEBUG
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "Temporary memory of thread %u used by thread %u: temporary blocks never cross threads.", owner,
                intruder);
  EXPECT_EQ(freeMessage, expected);
  EXPECT_EQ(markMessage, expected);
#else
  (void)owner;
  EXPECT_EQ(freeMessage, kForeign);
  EXPECT_EQ(markMessage, "KSLinearHeap::FreeUntil() got mark that doesn't belong to its heap.");
#endif
  // The owner still frees it.
  KSGetThreadTemporaryAllocator()->Free(block);
}

#ifdef KS_ASAN
TEST(KSTemporaryHeap, SanitizerCatchesUseAfterReleaseToMark) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  volatile char* stale = nullptr;
  {
    KSKR::KSTemporaryHeap scope;
    stale = static_cast<char*>(KSAllocateThreadTemporary(64));
    stale[63] = 1;
  }
  EXPECT_DEATH(stale[0] = 1, "use-after-poison");
  auto* backBlock = static_cast<volatile char*>(KSAllocateThreadTemporaryBack(16));
  KSFreeThreadTemporaryBack(const_cast<char*>(backBlock));
  EXPECT_DEATH((void)backBlock[0], "use-after-poison");
}
#endif

} // namespace

} // namespace temporary_heap_test
