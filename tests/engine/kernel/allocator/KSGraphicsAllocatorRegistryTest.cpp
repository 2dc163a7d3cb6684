#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/support/ScopedPanicMode.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/kernel/thread/KSPlainSync.h"

namespace {

// Distinct allocator identities; the registry never calls through them.
KSKR::KSAllocator* Fake(uintptr_t n) { return reinterpret_cast<KSKR::KSAllocator*>(n * 64); }

// Each test starts from a fresh zeroed record, as after process start.
class GraphicsAllocatorRegistry : public testing::Test {
protected:
  void SetUp() override { KSDetachGraphicsAllocatorRecord(); }
  void TearDown() override { KSDetachGraphicsAllocatorRecord(); }
};

TEST_F(GraphicsAllocatorRegistry, EverySlotReadsNullUntilSet) {
  KSGraphicsAllocatorContext* c = KSGetGraphicsAllocatorContext();
  EXPECT_EQ(KSGetGraphicsObjectAllocator(c), nullptr);
  EXPECT_EQ(KSGetGraphicsPhysicalAllocator(c), nullptr);
  EXPECT_EQ(KSGetGraphicsMappedAllocator(c), nullptr);
  EXPECT_EQ(KSGetGfxMemoryModelAllocator(c), nullptr);
}

TEST_F(GraphicsAllocatorRegistry, BothNameSetsReachTheSameFourSlotsInOrder) {
  KSGraphicsAllocatorContext* c = KSGetGraphicsAllocatorContext();
  SetObjectAllocator(c, Fake(1));
  KSSetShaderBytecodeAllocator(c, Fake(2));
  SetMappedAllocator(c, Fake(3));
  KSSetGfxMemoryModelAllocator(c, Fake(4));
  EXPECT_EQ(KSGetGraphicsObjectAllocator(c), Fake(1));
  EXPECT_EQ(KSGetGraphicsPhysicalAllocator(c), Fake(2));
  EXPECT_EQ(KSGetShaderBytecodeAllocator(c), Fake(2));
  EXPECT_EQ(KSGetGraphicsMappedAllocator(c), Fake(3));
  EXPECT_EQ(KSGetTextureUploadAllocator(c), Fake(3));
  EXPECT_EQ(KSGetGfxMemoryModelAllocator(c), Fake(4));
  KSGraphicsAllocatorRecord* record = KSGetGraphicsAllocatorRecord();
  for (int i = 0; i < KS_GRAPHICS_ALLOCATOR_SLOT_COUNT; ++i)
    EXPECT_EQ(record->slots[i].load(), Fake(i + 1)) << i;

  // The window code's setters write the first and fourth slot only.
  KSSetGraphicsObjectAllocator(c, Fake(9));
  KSSetTextureUploadAllocator(c, Fake(8));
  SetPhysicalAllocator(c, Fake(7));
  SetMemoryModelAllocator(c, Fake(6));
  EXPECT_EQ(record->slots[0].load(), Fake(9));
  EXPECT_EQ(record->slots[1].load(), Fake(7));
  EXPECT_EQ(record->slots[2].load(), Fake(8));
  EXPECT_EQ(record->slots[3].load(), Fake(6));
}

TEST_F(GraphicsAllocatorRegistry, StoringNullClearsTheSlot) {
  KSGraphicsAllocatorContext* c = KSGetGraphicsAllocatorContext();
  SetObjectAllocator(c, Fake(1));
  SetMemoryModelAllocator(c, Fake(2));
  SetObjectAllocator(c, nullptr);
  EXPECT_EQ(KSGetGraphicsObjectAllocator(c), nullptr);
  EXPECT_EQ(KSGetGfxMemoryModelAllocator(c), Fake(2)) << "other slots keep theirs";
}

TEST_F(GraphicsAllocatorRegistry, DetachHandsTheRecordOutOnceAndANewOneStartsZeroed) {
  KSGraphicsAllocatorContext* c = KSGetGraphicsAllocatorContext();
  SetMappedAllocator(c, Fake(5));
  KSGraphicsAllocatorRecord* first = KSGetGraphicsAllocatorRecord();
  EXPECT_EQ(KSDetachGraphicsAllocatorRecord(), first);
  EXPECT_EQ(KSDetachGraphicsAllocatorRecord(), nullptr);
  EXPECT_EQ(first->slots[KS_GRAPHICS_ALLOCATOR_MAPPED].load(), Fake(5)) << "a detached record stays readable";

  EXPECT_EQ(KSGetGraphicsMappedAllocator(c), nullptr);
  KSGraphicsAllocatorRecord* second = KSGetGraphicsAllocatorRecord();
  EXPECT_NE(second, first);
  EXPECT_EQ(KSGetGraphicsAllocatorRecord(), second);
  EXPECT_EQ(KSGetGraphicsAllocatorContext(), c) << "the context is not the record";
}

TEST_F(GraphicsAllocatorRegistry, ARecordIsMadeOnceUnderTheSingletonLock) {
  auto* creationLock = KSGetSingletonCreationMutex();
  creationLock->Lock(KSKR::KS_INFINITE);
  std::atomic<int> returned{0};
  std::array<KSGraphicsAllocatorRecord*, 4> seen{};
  std::array<std::thread, 4> threads;
  for (size_t i = 0; i < threads.size(); ++i)
    threads[i] = std::thread([&, i] {
      seen[i] = KSGetGraphicsAllocatorRecord();
      returned.fetch_add(1);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(returned.load(), 0) << "nobody makes the record while the lock is held";
  creationLock->Unlock();
  for (std::thread& t : threads)
    t.join();
  for (KSGraphicsAllocatorRecord* r : seen)
    EXPECT_EQ(r, KSGetGraphicsAllocatorRecord());
}

TEST_F(GraphicsAllocatorRegistry, AUserWithoutFallBackStopsNamingTheEmptySlot) {
  KSGraphicsAllocatorContext* c = KSGetGraphicsAllocatorContext();
  EXPECT_EQ(PanicMessageOf([] { KSRequireGraphicsAllocator(KS_GRAPHICS_ALLOCATOR_SHADER_BYTECODE); }),
            "Graphics allocator registry: the shader-bytecode (physical) allocator is not set.");
  EXPECT_EQ(PanicMessageOf([] { KSRequireGraphicsAllocator(KS_GRAPHICS_ALLOCATOR_OBJECT); }),
            "Graphics allocator registry: the graphics object allocator is not set.");
  KSKR::KSAllocator* runtime = KSGetRuntimeHeapAllocator();
  SetObjectAllocator(c, runtime);
  EXPECT_EQ(KSRequireGraphicsAllocator(KS_GRAPHICS_ALLOCATOR_OBJECT), runtime);
}

} // namespace
