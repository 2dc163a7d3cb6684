// Tests of the device-layer object base and the per-thread graphics state.
#include <gtest/gtest.h>

#include <thread>

#include "engine/graphics/device/KSGraphicsThreadLocalSystem.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {
using namespace device_test;

struct Probe : KSGR::KSGfxReferenceCountObject {
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }
  int* destroyed_;
};

TEST(GfxObjectTest, LastReleaseDestroysAndFreesToTheAllocatorItCameFrom) {
  TestAllocator own(7200);
  ScopedGraphicsAllocators registered;
  int destroyed = 0;
  Probe* probe = KSGR::KSNewGfxObject<Probe>(&own, &destroyed);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->GetRefCount(), 1);
  EXPECT_EQ(probe->GetObjectAllocator(), &own);
  EXPECT_EQ(registered.objects.liveBlocks, 0u);

  // Entity seeds hold device objects through the device-object interface.
  KSHG::HGDeviceObject* seedView = probe;
  seedView->AddDeviceReference();
  probe->Unref();
  EXPECT_EQ(destroyed, 0);
  seedView->ReleaseDeviceReference();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(own.liveBlocks, 0u);
}

TEST(GfxObjectTest, NoAllocatorNamedUsesTheRegisteredObjectAllocator) {
  ScopedGraphicsAllocators registered;
  int destroyed = 0;
  Probe* probe = KSGR::KSNewGfxObject<Probe>(nullptr, &destroyed);
  EXPECT_EQ(registered.objects.liveBlocks, 1u);
  probe->Unref();
  EXPECT_EQ(registered.objects.liveBlocks, 0u);
}

TEST(GfxObjectTest, ReleaseBelowZeroStopsWithTheReferenceMessage) {
  ScopedGraphicsAllocators registered;
  int destroyed = 0;
  Probe* probe = KSGR::KSNewGfxObject<Probe>(nullptr, &destroyed);
  probe->Ref();
  probe->Unref();
  probe->Unref();
  EXPECT_EQ(destroyed, 1);
  // A fresh object whose count was never raised.
  TestAllocator own(7201);
  Probe* bare = new (own.Allocate(sizeof(Probe))) Probe(&destroyed);
  EXPECT_EQ(PanicMessageOf([&] { bare->Unref(); }),
            "KSReferenceCountObject: Invalid Unref() call. m_nRefCount is 0 or less");
  bare->~Probe();
  own.Free(bare);
}

TEST(GfxObjectTest, OutOfMemoryGivesNull) {
  TestAllocator own(7202);
  own.budget = 0;
  int destroyed = 0;
  EXPECT_EQ(KSGR::KSNewGfxObject<Probe>(&own, &destroyed), nullptr);
}

TEST(GraphicsThreadLocalSystemTest, ModesAndTheSecondInitialize) {
  ScopedGraphicsAllocators registered;
  struct Case {
    int32_t mode;
    bool result;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(KSGR::KSGraphicsThreadLocalSystem::Initialize({c.mode}, nullptr), c.result);
    EXPECT_EQ(KSGR::KSGraphicsThreadLocalSystem::IsInitialized(), c.result);
    if (c.result) {
      EXPECT_EQ(KSGR::KSGraphicsThreadLocalSystem::GetMode(), c.mode);
      EXPECT_EQ(PanicMessageOf([] { KSGR::KSGraphicsThreadLocalSystem::Initialize({0}, nullptr); }),
                "KSGraphicsThreadLocalSystem is already initialized.");
    }
    KSGR::KSGraphicsThreadLocalSystem::Finalize();
  }
  ScopedPanicMode throwing;
  EXPECT_THROW(KSGR::KSGraphicsThreadLocalSystem::Initialize({4}, nullptr), kestrane2::KSPanicException);
  EXPECT_FALSE(KSGR::KSGraphicsThreadLocalSystem::IsInitialized());
}

TEST(GraphicsThreadLocalSystemTest, EachThreadHasItsOwnBlockAndNeedsAnAllocator) {
  {
    ScopedGraphicsAllocators registered;
    ASSERT_TRUE(KSGR::KSGraphicsThreadLocalSystem::Initialize({1}, nullptr));
    bool other = false;
    std::thread([&] {
      other = KSGR::KSGraphicsThreadLocalSystem::Initialize({0}, nullptr);
      KSGR::KSGraphicsThreadLocalSystem::Finalize();
    }).join();
    EXPECT_TRUE(other);
    KSGR::KSGraphicsThreadLocalSystem::Finalize();
  }
  KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
  KSKR::KSAllocator* previous = KSGetGraphicsObjectAllocator(context);
  KSSetGraphicsObjectAllocator(context, nullptr);
  EXPECT_FALSE(KSGR::KSGraphicsThreadLocalSystem::Initialize({0}, nullptr));
  TestAllocator own(7203);
  EXPECT_TRUE(KSGR::KSGraphicsThreadLocalSystem::Initialize({0}, &own));
  KSGR::KSGraphicsThreadLocalSystem::Finalize();
  KSSetGraphicsObjectAllocator(context, previous);
}

} // namespace
