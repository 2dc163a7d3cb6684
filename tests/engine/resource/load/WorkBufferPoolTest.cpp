#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

using KSRSD::WorkBufferPool;

namespace {

TEST(WorkBufferPoolTest, StrideRoundsUpAndLeavesRoomForTheSlotHeader) {
  struct Case {
    uint64_t onceReadSize;
    uint32_t stride;
  };
  for (const Case& c : {Case{65536, 65552}, Case{65537, 65568}, Case{1, 32}, Case{16, 32}}) {
    WorkBufferPool pool;
    ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), c.onceReadSize, 2));
    EXPECT_EQ(pool.GetStride(), c.stride) << c.onceReadSize;
    EXPECT_GE(pool.GetBufferSize(), c.onceReadSize);
  }
}

TEST(WorkBufferPoolTest, RefusesWhatItCannotHold) {
  TestAllocator tight;
  tight.budget = 1000;
  WorkBufferPool pool;
  EXPECT_FALSE(pool.Create(&tight, 65536, 4)) << "allocation refused";
  EXPECT_FALSE(pool.Create(KSGetRuntimeHeapAllocator(), 65536, 0));
  EXPECT_FALSE(pool.Create(KSGetRuntimeHeapAllocator(), 4u << 20, 4)) << "16 MiB does not fit the 20-bit index";
  ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 65536, 4));
  EXPECT_FALSE(pool.Create(KSGetRuntimeHeapAllocator(), 65536, 4)) << "made already";
}

TEST(WorkBufferPoolTest, LastReleasedIsNextHandedOutAndReferencesCount) {
  WorkBufferPool pool;
  ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 256, 4));
  void* blocks[4];
  for (void*& block : blocks)
    ASSERT_NE(block = pool.AcquireWorkBuffer(), nullptr);
  EXPECT_EQ(pool.TryAcquireWorkBuffer(), nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 0u);

  // One more holder: the block comes back after both releases, in either order.
  pool.AddRefWorkBuffer(blocks[2]);
  pool.ReleaseWorkBuffer(blocks[2]);
  EXPECT_EQ(pool.TryAcquireWorkBuffer(), nullptr);
  pool.ReleaseWorkBuffer(blocks[2]);
  EXPECT_EQ(pool.GetFreeCount(), 1u);
  pool.ReleaseWorkBuffer(blocks[0]);
  EXPECT_EQ(pool.AcquireWorkBuffer(), blocks[0]) << "last in, first out";
  EXPECT_EQ(pool.AcquireWorkBuffer(), blocks[2]);

  // Buffers that are not the pool's change nothing.
  uint8_t destination[64];
  pool.AddRefWorkBuffer(destination);
  pool.ReleaseWorkBuffer(destination);
  pool.ReleaseWorkBuffer(nullptr);
  pool.ReleaseWorkBuffer(static_cast<uint8_t*>(blocks[1]) + 1);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  for (void* block : blocks)
    pool.ReleaseWorkBuffer(block);
  EXPECT_EQ(pool.GetFreeCount(), 4u);
  EXPECT_EQ(PanicMessageOf([&] { pool.ReleaseWorkBuffer(blocks[3]); }),
            "Logical error. A free work buffer was released.");
}

TEST(WorkBufferPoolTest, FifthAcquireWaitsForARelease) {
  WorkBufferPool pool;
  ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 1024, 4));
  void* blocks[4];
  for (void*& block : blocks)
    block = pool.AcquireWorkBuffer();
  std::promise<void*> got;
  std::thread waiter([&] { got.set_value(pool.AcquireWorkBuffer()); });
  std::future<void*> result = got.get_future();
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  pool.ReleaseWorkBuffer(blocks[1]);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(result.get(), blocks[1]);
  waiter.join();
}

TEST(WorkBufferPoolTest, AbandonableAcquireGivesUpWhenWoken) {
  WorkBufferPool pool;
  ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 1024, 1));
  void* only = pool.AcquireWorkBuffer();
  std::atomic<bool> giveUp{false};
  auto check = [](void* context) { return static_cast<std::atomic<bool>*>(context)->load(); };
  std::promise<void*> got;
  std::thread waiter([&] { got.set_value(pool.AcquireWorkBuffer(check, &giveUp)); });
  std::future<void*> result = got.get_future();
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  giveUp = true;
  pool.WakeWaiters();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(result.get(), nullptr);
  waiter.join();
  EXPECT_EQ(pool.GetFreeCount(), 0u) << "giving up takes nothing";
  pool.ReleaseWorkBuffer(only);
  EXPECT_EQ(pool.AcquireWorkBuffer(check, &giveUp), only) << "a free block is taken before the check";
}

TEST(WorkBufferPoolTest, ConcurrentHoldersNeverShareABlock) {
  WorkBufferPool pool;
  ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 64, 4));
  std::atomic<int32_t> faults{0};
  auto worker = [&](uint8_t tag) {
    for (int32_t i = 0; i < 3000; ++i) {
      auto* block = static_cast<uint8_t*>(pool.AcquireWorkBuffer());
      std::memset(block, tag, 64);
      pool.AddRefWorkBuffer(block);
      for (int32_t k = 0; k < 64; ++k)
        if (block[k] != tag) ++faults;
      pool.ReleaseWorkBuffer(block);
      pool.ReleaseWorkBuffer(block);
    }
  };
  std::vector<std::thread> threads;
  for (uint8_t t = 1; t <= 6; ++t)
    threads.emplace_back(worker, t);
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(pool.GetFreeCount(), 4u);
  std::vector<void*> all;
  for (int32_t i = 0; i < 4; ++i)
    all.push_back(pool.TryAcquireWorkBuffer());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
  EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
}

} // namespace
