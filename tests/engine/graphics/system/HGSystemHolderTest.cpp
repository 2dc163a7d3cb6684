// The system holder: it owns the system, and its render lock is recursive by
// thread and taken by the creating thread at once.
#include "engine/graphics/system/HGSystemHolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/graphics/debug/HGDebugSystemEntity.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/kernel/allocator/KSNew.h"
#include "platform/os/thread/Thread.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using namespace KSHG;

TEST(HGSystemHolderTest, TheCreatingThreadHoldsTheRenderLock) {
  graphics_test::TestHeap heap;
  const size_t before = heap.LiveBlocks();
  {
    HGSystemHolder holder(KSNewObject<HGSystem>(heap.Get(), heap.Get(), 16u, 4096u));
    EXPECT_EQ(holder.GetSystem()->GetHolder(), &holder);
    EXPECT_EQ(holder.GetOwnerThread(), static_cast<int32_t>(platform::os::CurrentThreadId()));
    EXPECT_EQ(holder.GetRecursionCount(), 1);
    EXPECT_TRUE(holder.EnterRenderLock());
    EXPECT_EQ(holder.GetRecursionCount(), 2);
    EXPECT_TRUE(holder.LeaveRenderLock());

    bool otherLeft = true;
    std::thread([&] { otherLeft = holder.LeaveRenderLock(); }).join();
    EXPECT_FALSE(otherLeft);
    EXPECT_EQ(holder.GetRecursionCount(), 1);
  }
  EXPECT_EQ(heap.LiveBlocks(), before); // the system and everything it made are gone
}

TEST(HGSystemHolderTest, RecordingWithoutTheRenderLockStops) {
  if (!kHGRenderLockChecked) GTEST_SKIP() << "checked builds only";
  graphics_test::TestHeap heap;
  HGSystemHolder holder(KSNewObject<HGSystem>(heap.Get(), heap.Get(), 16u, 4096u));
  HGCommandBuffer& buffer = holder.GetSystem()->GetCommandBuffer();
  std::string message;
  std::thread([&] { message = PanicMessageOf([&] { buffer.BeginCommand(0x8001, 0x80000001u); }); }).join();
  EXPECT_THAT(message, testing::HasSubstr("does not hold the graphics system's render lock"));
  EXPECT_FALSE(buffer.IsCommandOpen()) << "nothing was begun";
  // The creator records; so does another thread once it holds the lock.
  buffer.BeginCommand(0x8001, 0x80000001u);
  buffer.EndCommand();
  EXPECT_TRUE(holder.LeaveRenderLock());
  std::thread([&] {
    message = PanicMessageOf([&] {
      holder.EnterRenderLock();
      buffer.BeginCommand(0x8001, 0x80000001u);
      buffer.EndCommand();
      holder.LeaveRenderLock();
    });
  }).join();
  EXPECT_EQ(message, "");
  EXPECT_TRUE(holder.EnterRenderLock());
}

TEST(HGSystemHolderTest, AnotherThreadGetsTheLockOnceItIsLeft) {
  graphics_test::TestHeap heap;
  HGSystemHolder holder(KSNewObject<HGSystem>(heap.Get(), heap.Get(), 16u, 4096u));
  std::atomic<bool> entered{false};
  std::thread other([&] {
    EXPECT_TRUE(holder.EnterRenderLock());
    entered = true;
    EXPECT_TRUE(holder.LeaveRenderLock());
  });
  EXPECT_FALSE(entered.load());
  EXPECT_TRUE(holder.LeaveRenderLock());
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(holder.GetOwnerThread(), -1);
  EXPECT_TRUE(holder.EnterRenderLock());
}

TEST(HGSystemHolderTest, FactoriesReachTheSystemThroughTheHolder) {
  graphics_test::TestHeap heap;
  HGSystemHolder holder(KSNewObject<HGSystem>(heap.Get(), heap.Get(), 16u, 4096u));
  HGEntityFactory factory(&holder);
  EXPECT_EQ(factory.GetSystem(), holder.GetSystem());
  const uint32_t handle = CreateDebugSystemEntity(factory);
  EXPECT_EQ(handle, 0x80000000u);
  holder.GetSystem()->SubmitFrame();
  EXPECT_STREQ(holder.GetSystem()->GetEntityName(handle), "HGDebugSystemEntity");
  holder.GetSystem()->ReleaseReference(handle);
}

} // namespace
