#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace csi {

std::atomic<int32_t> destroyed{0};

// Made by name; counts its destructions so a double or missing destroy shows.
struct Gadget {
  Gadget() = default;
  explicit Gadget(int32_t v) : value(v) {}
  virtual ~Gadget() { destroyed.fetch_add(1); }
  int32_t value = 5;
  char padding[40] = {};
};

struct NoConstructors {};

} // namespace csi

namespace {

using KSRF::KSRuntimeClass;
using KSRF::KSRuntimeConstructionContext;
using KSRF::KSTypedArg;
using KSUT::KSMakeTypeList;
using SharedInstance = KSSharedPtr<KSTypedArg>;

KSRF::KSConcreteConstructor<csi::Gadget, KSMakeTypeList<>> gadgetPlain;
KSRF::KSConcreteConstructor<csi::Gadget, KSMakeTypeList<int32_t>> gadgetValue;

// The classes stay out of the registry (another test counts what this binary
// registers); creation goes through the class objects themselves.
KSRuntimeClass* GadgetClass() { return KSRF::KSRuntimeClassImpl<csi::Gadget>::GetInstance(); }

TEST(KSCreateSharedInstanceTest, ObjectAndBlockComeFromTheContextAllocatorAndTheLastOwnerDestroysOnce) {
  csi::destroyed = 0;
  TestAllocator allocator;
  KSRuntimeConstructionContext context(&allocator);
  context.SetInt(0, 31);
  {
    SharedInstance owner = GadgetClass()->CreateSharedInstance(&context);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner.GetRuntimeClass(), GadgetClass());
    EXPECT_EQ(static_cast<csi::Gadget*>(owner.GetObject())->value, 31);
    EXPECT_EQ(owner.GetPointeeAllocator(), &allocator);
    EXPECT_EQ(owner.GetBlockAllocator(), &allocator);
    EXPECT_EQ(allocator.liveBlocks, 2u); // the object and its sharing block
    SharedInstance copy = owner;
    EXPECT_EQ(owner.GetUseCount(), 2);
    owner.Release();
    EXPECT_FALSE(owner);
    EXPECT_EQ(csi::destroyed, 0);
    owner.Release();
    EXPECT_EQ(copy.GetUseCount(), 1);
  }
  EXPECT_EQ(csi::destroyed, 1);
  EXPECT_EQ(allocator.liveBlocks, 0u);
}

TEST(KSCreateSharedInstanceTest, WithoutAContextTheObjectLivesOnTheRuntimeHeapAndGoesBackThere) {
  csi::destroyed = 0;
  SharedInstance owner = GadgetClass()->CreateSharedInstance(nullptr);
  ASSERT_TRUE(owner);
  EXPECT_EQ(static_cast<csi::Gadget*>(owner.GetObject())->value, 5);
  EXPECT_EQ(KSFindHeapOfAddress(owner.GetObject()), KSGetRuntimeHeapAllocator());
  EXPECT_EQ(owner.GetPointeeAllocator(), nullptr);
  EXPECT_EQ(owner.GetBlockAllocator(), KSGetRuntimeHeapAllocator());
  owner.Reset();
  EXPECT_EQ(csi::destroyed, 1);
}

TEST(KSCreateSharedInstanceTest, FailedCreationGivesAnEmptyPointerWithoutABlock) {
  TestAllocator allocator;
  allocator.budget = 0;
  KSRuntimeConstructionContext starved(&allocator);
  const SharedInstance failed = GadgetClass()->CreateSharedInstance(&starved);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.GetUseCount(), 0);
  EXPECT_EQ(failed.GetRuntimeClass(), GadgetClass());
  EXPECT_EQ(allocator.allocations, 0u);

  const SharedInstance none =
      KSRF::KSRuntimeClassImpl<csi::NoConstructors>::GetInstance()->CreateSharedInstance(nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.GetRuntimeClass(), nullptr);
}

TEST(KSCreateSharedInstanceTest, AnObjectWhoseSharingBlockCannotBeHadIsDestroyedNotLost) {
  csi::destroyed = 0;
  TestAllocator allocator;
  allocator.budget = sizeof(csi::Gadget); // room for the object only
  KSRuntimeConstructionContext context(&allocator);
  EXPECT_EQ(PanicMessageOf([&] { GadgetClass()->CreateSharedInstance(&context); }), "Out of Memory");
  EXPECT_EQ(allocator.allocations, 1u);
  EXPECT_EQ(allocator.liveBlocks, 0u);
  EXPECT_EQ(csi::destroyed, 1);
}

TEST(KSCreateSharedInstanceTest, MisuseStops) {
  TestAllocator allocator;
  SharedInstance owner = GadgetClass()->CreateSharedInstance(nullptr);
  EXPECT_EQ(PanicMessageOf([&] {
              owner.Attach({GadgetClass(), &allocator});
            }),
            "logical error. sharing information not null.");
  SharedInstance empty;
  int32_t unnamed = 0;
  EXPECT_EQ(PanicMessageOf([&] {
              empty.Attach({nullptr, &unnamed});
            }),
            "logical error. shared object has no runtime class.");
  EXPECT_FALSE(empty);
}

TEST(KSCreateSharedInstanceTest, CopiesReleasedOnManyThreadsDestroyOnce) {
  csi::destroyed = 0;
  TestAllocator allocator;
  KSRuntimeConstructionContext context(&allocator);
  {
    SharedInstance owner = GadgetClass()->CreateSharedInstance(&context);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 6; ++t)
      threads.emplace_back([copy = owner]() mutable {
        for (int32_t i = 0; i < 1000; ++i) {
          SharedInstance again = copy;
          SharedInstance moved = std::move(again);
        }
        copy.Release();
      });
    for (std::thread& thread : threads)
      thread.join();
    EXPECT_EQ(owner.GetUseCount(), 1);
    EXPECT_EQ(csi::destroyed, 0);
  }
  EXPECT_EQ(csi::destroyed, 1);
  EXPECT_EQ(allocator.liveBlocks, 0u);
}

} // namespace
