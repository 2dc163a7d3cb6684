#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/heap/KSHeapPageMap.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {
alignas(16) unsigned char g_area[8192];
void* Ptr(size_t offset) { return g_area + offset; }

// Whole pages of the map, as heaps from the platform have them.
constexpr size_t kPage = KSKR::KSHeapPageMap::kPageSize;
alignas(KSKR::KSHeapPageMap::kPageSize) unsigned char g_pages[6 * kPage];
void* Page(size_t offset) { return g_pages + offset; }

// Addresses nothing maps; registering them reads no byte.
void* Fake(uintptr_t address) { return reinterpret_cast<void*>(address); }
} // namespace

TEST(KSSystemHeap, IdentityAndUnsupportedFreeAll) {
  KSKR::KSAllocator* system = KSGetSystemHeapAllocator();
  EXPECT_EQ(system->GetHeapId(), 2048);
  EXPECT_EQ(KSGetSystemHeapId(), 2048);
  EXPECT_EQ(system->GetCapabilities(0), 0x73u);
  EXPECT_EQ(system->GetCapabilities(1), 0x73u);
  EXPECT_EQ(system->GetAllocatorId(), -1);
  EXPECT_TRUE(system->CheckHeap());
  EXPECT_GT(system->GetTotalSize(), 1000000u); // the test application's 1 MiB
  EXPECT_EQ(PanicMessageOf([&] { system->FreeAll(); }), "Operation unsupported");
}

TEST(KSSystemHeap, BlocksResolveToItAndReallocateKeepsContents) {
  KSKR::KSAllocator* system = KSGetSystemHeapAllocator();
  auto* p = static_cast<unsigned char*>(KSAllocateFrom(100, 16, system));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(p), system);
  EXPECT_TRUE(system->Contains(p));
  EXPECT_EQ(system->GetBlockSize(p), 104u);
  for (int i = 0; i < 100; ++i)
    p[i] = static_cast<unsigned char>(i);
  auto* q = static_cast<unsigned char*>(system->ReallocateBack(p, 1000));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(q[i], i);
  auto* r = static_cast<unsigned char*>(system->Reallocate(q, 10));
  EXPECT_EQ(r[9], 9);
  EXPECT_EQ(system->Reallocate(r, 0), nullptr);
  EXPECT_FALSE(system->Contains(r));
}

TEST(KSSystemHeap, APanicInsideAHeapOperationLeavesNoLockHeld) {
  KSKR::KSAllocator* system = KSGetSystemHeapAllocator();
  void* p = system->Allocate(64);
  system->Free(p);
  EXPECT_EQ(PanicMessageOf([&] { system->Free(p); }), "given memory block seems to be improper or freed already.");
  auto other = std::async(std::launch::async, [system] {
    void* q = system->Allocate(64);
    system->Free(q);
    return q != nullptr;
  });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(other.get());
}

TEST(KSHeapManager, NestedAreasResolveInnermostFirst) {
  TestAllocator outer(7100), inner(7101);
  ASSERT_TRUE(KSRegisterHeapArea(&outer, Ptr(0), 4096, 128));
  ASSERT_TRUE(KSRegisterHeapArea(&inner, Ptr(1024), 1024));
  struct Case {
    size_t offset;
    KSKR::KSAllocator* owner;
  } cases[] = {{0, &outer}, {1023, &outer}, {1024, &inner}, {2047, &inner}, {2048, &outer}, {4095, &outer}};
  for (const Case& c : cases)
    EXPECT_EQ(KSFindHeapOfAddress(Ptr(c.offset)), c.owner) << c.offset;
  EXPECT_EQ(KSFindHeapOfAddress(Ptr(4096)), KSGetRuntimeHeapAllocator());

  EXPECT_EQ(KSFindHeapById(7101), &inner);
  EXPECT_EQ(KSFindHeapById(7100), &outer);
  EXPECT_EQ(KSFindHeapById(2048), KSGetSystemHeapAllocator());
  EXPECT_EQ(KSFindHeapById(12345), KSGetRuntimeHeapAllocator());

  KSUnregisterHeapArea(&inner);
  EXPECT_EQ(KSFindHeapOfAddress(Ptr(1500)), &outer);
  KSUnregisterHeapArea(&outer);
  EXPECT_EQ(KSFindHeapOfAddress(Ptr(1500)), KSGetRuntimeHeapAllocator());
  KSUnregisterHeapArea(&outer); // no area left: nothing happens
  KSUnregisterHeapArea(nullptr);
}

TEST(KSHeapManager, RegistrationRules) {
  TestAllocator a(7200), b(7201), c(7202);
  ASSERT_TRUE(KSRegisterHeapArea(&a, Ptr(0), 4096));
  EXPECT_FALSE(KSRegisterHeapArea(nullptr, Ptr(0), 16));
  EXPECT_FALSE(KSRegisterHeapArea(&a, Ptr(0), 4096)); // the same area again
  EXPECT_TRUE(KSRegisterHeapArea(&b, Ptr(512), 512)); // inside a
  EXPECT_EQ(PanicMessageOf([&] { KSRegisterHeapArea(&c, Ptr(3000), 2000); }), "Heap area contradiction.");
  // Begins before b and ends inside it: as crossing as the case above.
  EXPECT_EQ(PanicMessageOf([&] { KSRegisterHeapArea(&c, Ptr(256), 512); }), "Heap area contradiction.");
  EXPECT_TRUE(KSRegisterHeapArea(&c, Ptr(0), 8192)); // wholly around both
  EXPECT_EQ(KSFindHeapOfAddress(Ptr(600)), &b);
  EXPECT_EQ(KSFindHeapOfAddress(Ptr(5000)), &c);
  KSUnregisterHeapArea(&a);
  KSUnregisterHeapArea(&b);
  KSUnregisterHeapArea(&c);
}

TEST(KSHeapManager, WholePageAreasAnswerAtEveryEdge) {
  TestAllocator outer(7400), inner(7401);
  KSKR::KSAllocator* none = KSGetRuntimeHeapAllocator();
  ASSERT_TRUE(KSRegisterHeapArea(&outer, Page(kPage), 4 * kPage));
  ASSERT_TRUE(KSRegisterHeapArea(&inner, Page(2 * kPage), kPage));
  struct Case {
    size_t offset;
    KSKR::KSAllocator* owner;
  } withInner[] = {{kPage - 1, none},       {kPage, &outer},     {2 * kPage - 1, &outer}, {2 * kPage, &inner},
                   {3 * kPage - 1, &inner}, {3 * kPage, &outer}, {5 * kPage - 1, &outer}, {5 * kPage, none}},
    withoutInner[] = {{2 * kPage, &outer}, {3 * kPage - 1, &outer}, {5 * kPage, none}};
  for (const Case& c : withInner)
    EXPECT_EQ(KSFindHeapOfAddress(Page(c.offset)), c.owner) << c.offset;
  KSUnregisterHeapArea(&inner);
  for (const Case& c : withoutInner)
    EXPECT_EQ(KSFindHeapOfAddress(Page(c.offset)), c.owner) << c.offset;
  // The same pages for another heap: nothing of the last owner stays behind.
  ASSERT_TRUE(KSRegisterHeapArea(&inner, Page(2 * kPage), kPage));
  KSUnregisterHeapArea(&outer);
  EXPECT_EQ(KSFindHeapOfAddress(Page(kPage)), none);
  EXPECT_EQ(KSFindHeapOfAddress(Page(2 * kPage)), &inner);
  KSUnregisterHeapArea(&inner);
  EXPECT_EQ(KSFindHeapOfAddress(Page(2 * kPage)), none);
}

TEST(KSHeapManager, AreasMeetingInsideAPageKeepTheirOwnBytes) {
  TestAllocator low(7410), high(7411), nested(7412);
  KSKR::KSAllocator* none = KSGetRuntimeHeapAllocator();
  ASSERT_TRUE(KSRegisterHeapArea(&low, Page(100), 2000));           // [100, 2100)
  ASSERT_TRUE(KSRegisterHeapArea(&high, Page(2100), 3 * kPage));    // [2100, 14388)
  ASSERT_TRUE(KSRegisterHeapArea(&nested, Page(kPage + 8), kPage)); // [4104, 8200)
  struct Case {
    size_t offset;
    KSKR::KSAllocator* owner;
  } cases[] = {{99, none},
               {100, &low},
               {2099, &low},
               {2100, &high},
               {kPage + 7, &high},
               {kPage + 8, &nested},
               {2 * kPage, &nested},
               {2 * kPage + 7, &nested},
               {2 * kPage + 8, &high},
               {2100 + 3 * kPage - 1, &high},
               {2100 + 3 * kPage, none}};
  for (const Case& c : cases)
    EXPECT_EQ(KSFindHeapOfAddress(Page(c.offset)), c.owner) << c.offset;
  KSUnregisterHeapArea(&low);
  EXPECT_EQ(KSFindHeapOfAddress(Page(100)), none);
  EXPECT_EQ(KSFindHeapOfAddress(Page(2100)), &high);
  KSUnregisterHeapArea(&nested);
  EXPECT_EQ(KSFindHeapOfAddress(Page(kPage + 8)), &high);
  EXPECT_EQ(KSFindHeapOfAddress(Page(2 * kPage)), &high);
  KSUnregisterHeapArea(&high);
  EXPECT_EQ(KSFindHeapOfAddress(Page(3 * kPage)), none);
}

TEST(KSHeapManager, ForeignAddressesAndAreasAcrossTheMapsSeams) {
  KSKR::KSAllocator* none = KSGetRuntimeHeapAllocator();
  for (uintptr_t address : {uintptr_t{0x10}, uintptr_t{0x7fffffffffff}, uintptr_t{0x800000000000},
                            uintptr_t{0xffff800000001000}, ~uintptr_t{0}})
    EXPECT_EQ(KSFindHeapOfAddress(Fake(address)), none) << std::hex << address;

  // One area across a node seam of the map (a multiple of 2^38) and one across the top of
  // user space, half of it where the map does not reach.
  TestAllocator seam(7420), top(7421);
  constexpr uintptr_t kSeam = uintptr_t{5} << 44;
  constexpr uintptr_t kTop = uintptr_t{1} << 47;
  ASSERT_TRUE(KSRegisterHeapArea(&seam, Fake(kSeam - 3 * kPage - 10), 5 * kPage + 20));
  ASSERT_TRUE(KSRegisterHeapArea(&top, Fake(kTop - 2 * kPage), 4 * kPage));
  struct Case {
    uintptr_t address;
    KSKR::KSAllocator* owner;
  } cases[] = {{kSeam - 3 * kPage - 11, none},
               {kSeam - 3 * kPage - 10, &seam},
               {kSeam - 1, &seam},
               {kSeam, &seam},
               {kSeam + 2 * kPage + 9, &seam},
               {kSeam + 2 * kPage + 10, none},
               {kTop - 2 * kPage - 1, none},
               {kTop - 2 * kPage, &top},
               {kTop - 1, &top},
               {kTop, &top},
               {kTop + 2 * kPage - 1, &top},
               {kTop + 2 * kPage, none}};
  for (const Case& c : cases)
    EXPECT_EQ(KSFindHeapOfAddress(Fake(c.address)), c.owner) << std::hex << c.address;
  KSUnregisterHeapArea(&seam);
  KSUnregisterHeapArea(&top);
  EXPECT_EQ(KSFindHeapOfAddress(Fake(kSeam)), none);
  EXPECT_EQ(KSFindHeapOfAddress(Fake(kTop - 1)), none);
  EXPECT_EQ(KSFindHeapOfAddress(Fake(kTop)), none);
}

TEST(KSHeapManager, IssuedIdsSkipRegisteredHeapsAndWrap) {
  int32_t first = KSIssueHeapId();
  ASSERT_GE(first, 4096);
  ASSERT_LE(first, 65535);
  int32_t expected = first < 65535 ? first + 1 : 4096;
  TestAllocator holder(expected);
  ASSERT_TRUE(KSRegisterHeapArea(&holder, Ptr(0), 64));
  int32_t next = KSIssueHeapId();
  EXPECT_EQ(next, expected < 65535 ? expected + 1 : 4096);
  KSUnregisterHeapArea(&holder);

  bool wrapped = false;
  int32_t previous = next;
  for (int i = 0; i < 61441 && !wrapped; ++i) {
    int32_t id = KSIssueHeapId();
    ASSERT_GE(id, 4096);
    if (id < previous) {
      EXPECT_EQ(previous, 65535);
      EXPECT_EQ(id, 4096);
      wrapped = true;
    }
    previous = id;
  }
  EXPECT_TRUE(wrapped);
}

// Inner areas come and go inside a shared page (the ordered table answers)
// and over whole pages (the page map answers); lookups beside them only ever
// see the outer or the inner heap.
TEST(KSHeapManager, LookupsFromManyThreadsWhileHeapsComeAndGo) {
  struct Layout {
    void* outerStart;
    size_t outerSize;
    void* innerStart;
    size_t innerSize;
    void* probe;
    void* outerOnly;
  } layouts[] = {{Ptr(0), 8192, Ptr(1024), 2048, Ptr(2000), Ptr(100)},
                 {Page(0), 6 * kPage, Page(kPage), 3 * kPage, Page(2 * kPage + 8), Page(5 * kPage)}};
  for (const Layout& layout : layouts) {
    TestAllocator outer(7300), inner(7301);
    ASSERT_TRUE(KSRegisterHeapArea(&outer, layout.outerStart, layout.outerSize));
    std::atomic<bool> stop{false}, wrong{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
      readers.emplace_back([&] {
        while (!stop) {
          KSKR::KSAllocator* a = KSFindHeapOfAddress(layout.probe);
          if (a != &outer && a != &inner) wrong = true;
          if (KSFindHeapOfAddress(layout.outerOnly) != &outer) wrong = true;
        }
      });
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(KSRegisterHeapArea(&inner, layout.innerStart, layout.innerSize));
      KSUnregisterHeapArea(&inner);
    }
    stop = true;
    for (auto& t : readers)
      t.join();
    EXPECT_FALSE(wrong.load());
    KSUnregisterHeapArea(&outer);
  }
}

TEST(KSNew, NullBlocksAndNullAllocators) {
  KSDelete(nullptr);
  TestAllocator heap;
  KSFreeTo(nullptr, 16, &heap);
  KSFreeTo(nullptr, 16, nullptr);
  void* p = KSAllocateFrom(32, 16, &heap);
  EXPECT_EQ(PanicMessageOf([&] { KSFreeTo(p, 16, nullptr); }), "Heap not found for releasing buffer.");
  KSFreeTo(p, 16, &heap);
  EXPECT_EQ(heap.liveBlocks, 0u);
}

namespace {
struct Base {
  virtual ~Base() = default;
  int64_t base = 1;
};
struct Derived : Base {
  explicit Derived(int* destroyed) : destroyed_(destroyed) {}
  ~Derived() override { ++*destroyed_; }
  int* destroyed_;
};
} // namespace

TEST(KSNew, ObjectsGoBackToTheHeapThatOwnsTheirAddress) {
  int destroyed = 0;
  Base* object = KSNewObject<Derived>(KSGetSystemHeapAllocator(), &destroyed);
  ASSERT_NE(object, nullptr);
  size_t before = KSGetSystemHeapAllocatedBlockCount();
  KSDeleteObject(object);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(KSGetSystemHeapAllocatedBlockCount(), before - 1);
  KSDeleteObject(static_cast<Base*>(nullptr));
}
