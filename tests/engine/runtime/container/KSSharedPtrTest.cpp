#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/container/KSSharedPtr.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

std::atomic<int32_t> destructions{0};

struct Payload {
  ~Payload() { destructions.fetch_add(1); }
  int64_t value = 42;
};

struct Base {
  virtual ~Base() = default;
  int64_t a = 1;
};
struct Derived : Base {
  ~Derived() override { destructions.fetch_add(1); }
  int64_t b = 2;
};

TEST(KSSharedPtrTest, CopiesOnManyThreadsDestroyThePointeeOnceThroughItsAllocator) {
  destructions = 0;
  TestAllocator objects;
  TestAllocator blocks;
  {
    KSSharedPtr<Payload> owner(KSNewObject<Payload>(&objects), &objects, &blocks);
    EXPECT_EQ(objects.liveBlocks, 1u);
    EXPECT_EQ(blocks.liveBlocks, 1u);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 8; ++t) {
      threads.emplace_back([copy = owner]() mutable {
        for (int32_t i = 0; i < 5000; ++i) {
          KSSharedPtr<Payload> local(copy);
          KSSharedPtr<Payload> other;
          other = local;
          EXPECT_EQ(other->value, 42);
        }
        copy.Release();
        copy.Release();
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    EXPECT_EQ(owner.GetUseCount(), 1);
    EXPECT_EQ(destructions.load(), 0);
  }
  EXPECT_EQ(destructions.load(), 1);
  EXPECT_EQ(objects.liveBlocks, 0u);
  EXPECT_EQ(blocks.liveBlocks, 0u);
}

TEST(KSSharedPtrTest, WithoutAPointeeAllocatorTheOwningHeapFreesTheWholeObject) {
  destructions = 0;
  {
    KSSharedPtr<Base> owner(KSNewObject<Derived>(KSGetRuntimeHeapAllocator()));
    KSSharedPtr<Base> copy;
    copy = owner;
    owner.Reset();
    EXPECT_EQ(destructions.load(), 0);
    EXPECT_EQ(copy.GetUseCount(), 1);
  }
  EXPECT_EQ(destructions.load(), 1);
}

TEST(KSSharedPtrTest, ResetWithNullAllocatesNothingAndAttachOnAnOwnerStops) {
  TestAllocator blocks;
  KSSharedPtr<Payload> empty;
  empty.Reset(nullptr, nullptr, &blocks);
  EXPECT_FALSE(empty);
  EXPECT_EQ(blocks.allocations, 0u);

  destructions = 0;
  Payload second;
  KSSharedPtr<Payload> owner;
  owner.Reset(KSNewObject<Payload>(KSGetRuntimeHeapAllocator()), nullptr, &blocks);
  EXPECT_EQ(PanicMessageOf([&] { owner.Attach(&second); }), "logical error. sharing information not null.");
  EXPECT_EQ(owner.GetUseCount(), 1);
  KSSharedPtr<Payload> moved(std::move(owner));
  EXPECT_FALSE(owner);
  auto& alias = moved; // self-move through another name
  moved = std::move(alias);
  EXPECT_EQ(moved.GetUseCount(), 1);
  moved.Release();
  EXPECT_EQ(destructions.load(), 1);
  EXPECT_EQ(blocks.liveBlocks, 0u);

  blocks.budget = 0;
  EXPECT_EQ(PanicMessageOf([&] { KSSharedPtr<Payload> failing(&second, nullptr, &blocks); }), "Out of Memory");
}

} // namespace
