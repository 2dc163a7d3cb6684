// Tests of the command workers: the multi-threaded setting, inline
// recording, the pending count and idle wait, two workers recording through
// their own draw contexts at once (run under the thread sanitizer), a draw
// context that cannot be made, and the watchdog's exit listener.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/graphics/dispatch/HGRenderThreadMessages.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/runtime/KSPropertyTable.h"
#include "tests/engine/graphics/draw/DrawTestSupport.h"
#include "tests/support/TestAllocator.h"

namespace hg_command_worker_test {

namespace {

using namespace KSHG;
using draw_test::DrawTest;

// Records one indexed draw of its own index count and notes where it ran.
class CountingItem : public HGDrawItem {
public:
  explicit CountingItem(uint32_t indices, uint32_t factoryHandle = 0) : indices_(indices), factory_(factoryHandle) {}
  uint32_t GetDrawContextFactory() const override { return factory_; }
  void Record(HGDrawContext& context) override {
    thread.store(KSKR::KSThread::GetCurrentThreadId(), std::memory_order_relaxed);
    context.DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, indices_);
    recorded.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<uint32_t> thread{0};
  std::atomic<int32_t> recorded{0};

private:
  uint32_t indices_;
  uint32_t factory_;
};

void SetMultiThreaded(const char16_t* value) {
  KSSY::KSRuntime::GetInstance()->GetPropertyTable()->SetString(u"YEPO.HGSystem.MTRenderingEnabled", value);
}

class WorkerTest : public DrawTest {
protected:
  void TearDown() override {
    SetMultiThreaded(u"true");
    DrawTest::TearDown();
  }
  std::vector<uint32_t> DrawnCounts() {
    std::vector<uint32_t> counts;
    for (const platform::gpu::DrawRecord& record : Immediate()->GetDrawLog())
      counts.push_back(record.call.count);
    return counts;
  }
};

TEST_F(WorkerTest, WithoutAThreadItemsAreRecordedInline) {
  SetMultiThreaded(u"true");
  HGCommandWorker worker(&System(), &System().GetExecutingCommandBuffer(), nullptr);
  EXPECT_FALSE(worker.IsMultiThreaded());
  CountingItem item(6);
  worker.Dispatch(&item);
  EXPECT_EQ(item.recorded.load(), 1) << "recorded before Submit returned";
  EXPECT_EQ(item.thread.load(), KSKR::KSThread::GetCurrentThreadId());
  EXPECT_EQ(worker.GetPending(), 0u);
  worker.WaitIdle(); // returns at once
  EXPECT_EQ(DrawnCounts(), std::vector<uint32_t>{6}) << "the context was ended and executed";
}

TEST_F(WorkerTest, TheSettingOffRecordsInlineEvenWithAThread) {
  SetMultiThreaded(u"false");
  KSKR::KSThread thread(nullptr, HGCommandWorkers::kStackSize, -1, "HG_Worker", 0);
  HGCommandWorker worker(&System(), nullptr, &thread);
  thread.SetRunnable(&worker);
  thread.Start();
  EXPECT_FALSE(worker.IsMultiThreaded());
  CountingItem item(3);
  worker.Submit(&item);
  EXPECT_EQ(item.recorded.load(), 1);
  EXPECT_EQ(worker.GetPending(), 0u);
  worker.Quit();
  EXPECT_TRUE(thread.Wait(-1)) << "the quit message ends the loop";
}

TEST_F(WorkerTest, TwoWorkersRecordTheirOwnContextsAndExecuteInSubmitOrder) {
  SetMultiThreaded(u"true");
  HGCommandWorkers workers;
  ASSERT_TRUE(workers.Start(&System(), &System().GetExecutingCommandBuffer()));
  ASSERT_TRUE(workers.GetWorker(0)->IsMultiThreaded());
  EXPECT_STREQ(workers.GetWorker(1)->GetThread()->GetName(), "HG_Worker");
  std::vector<std::unique_ptr<CountingItem>> items;
  for (uint32_t i = 1; i <= 24; ++i) {
    items.push_back(std::make_unique<CountingItem>(i));
    workers.Submit(items.back().get());
  }
  workers.WaitIdle();
  EXPECT_EQ(workers.GetWorker(0)->GetPending(), 0u);
  EXPECT_EQ(workers.GetWorker(1)->GetPending(), 0u);
  std::vector<uint32_t> expected;
  for (uint32_t i = 1; i <= 24; ++i) {
    expected.push_back(i);
    EXPECT_EQ(items[i - 1]->recorded.load(), 1);
    EXPECT_NE(items[i - 1]->thread.load(), KSKR::KSThread::GetCurrentThreadId());
  }
  EXPECT_EQ(items[0]->thread.load(), workers.GetWorker(0)->GetThread()->GetThreadId());
  EXPECT_EQ(items[1]->thread.load(), workers.GetWorker(1)->GetThread()->GetThreadId());
  EXPECT_EQ(DrawnCounts(), expected) << "device contexts run in the order they were begun";
  workers.Stop();
  EXPECT_EQ(workers.GetWorker(0), nullptr);
}

TEST_F(WorkerTest, ThreeDeferredItemsGoToWorkersZeroOneZero) {
  SetMultiThreaded(u"true");
  HGCommandWorkers workers;
  ASSERT_TRUE(workers.Start(&System(), &System().GetExecutingCommandBuffer()));
  CountingItem items[3] = {CountingItem(1), CountingItem(2), CountingItem(3)};
  for (CountingItem& item : items)
    workers.Submit(&item);
  workers.WaitIdle();
  const uint32_t first = workers.GetWorker(0)->GetThread()->GetThreadId();
  const uint32_t second = workers.GetWorker(1)->GetThread()->GetThreadId();
  EXPECT_EQ(items[0].thread.load(), first);
  EXPECT_EQ(items[1].thread.load(), second);
  EXPECT_EQ(items[2].thread.load(), first) << "the third waited in worker 0's queue";
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{1, 2, 3}));
  workers.Stop();
}

// The per-worker counts survive a stop and a restart of the pair, which is
// how a program reads them after its threads are joined.
TEST_F(WorkerTest, RecordedCountsPerWorkerOutliveTheThreads) {
  SetMultiThreaded(u"true");
  HGCommandWorkers workers;
  EXPECT_EQ(workers.GetRecordedCount(0), 0u);
  ASSERT_TRUE(workers.Start(&System(), &System().GetExecutingCommandBuffer()));
  std::vector<std::unique_ptr<CountingItem>> items;
  auto submit = [&](int n) {
    for (int i = 0; i < n; ++i) {
      items.push_back(std::make_unique<CountingItem>(1));
      workers.Submit(items.back().get());
    }
    workers.WaitIdle();
  };
  submit(5);
  EXPECT_EQ(workers.GetRecordedCount(0), 3u);
  EXPECT_EQ(workers.GetRecordedCount(1), 2u);
  workers.Stop();
  EXPECT_EQ(workers.GetRecordedCount(0), 3u);
  EXPECT_EQ(workers.GetRecordedCount(1), 2u);
  ASSERT_TRUE(workers.Start(&System(), &System().GetExecutingCommandBuffer()));
  submit(2);
  workers.Stop();
  EXPECT_EQ(workers.GetRecordedCount(0), 4u);
  EXPECT_EQ(workers.GetRecordedCount(1), 3u);
}

// Records nothing until its gate opens.
class GatedItem : public HGDrawItem {
public:
  uint32_t GetDrawContextFactory() const override { return 0; }
  void Record(HGDrawContext&) override {
    while (!open.load(std::memory_order_acquire))
      std::this_thread::yield();
    recorded.fetch_add(1, std::memory_order_release);
  }
  std::atomic<bool> open{false};
  std::atomic<int32_t> recorded{0};
};

TEST_F(WorkerTest, WaitIdleWaitsForTheSlowerWorkerEvenAfterAFrameThatWasNotWaitedFor) {
  SetMultiThreaded(u"true");
  HGCommandWorkers workers;
  ASSERT_TRUE(workers.Start(&System(), &System().GetExecutingCommandBuffer()));
  // A frame whose items finish without anyone waiting in WaitIdle, which
  // leaves the pair's wake-up behind.
  CountingItem quick[2] = {CountingItem(1), CountingItem(2)};
  for (CountingItem& item : quick)
    workers.Submit(&item);
  while (workers.GetWorker(0)->GetPending() + workers.GetWorker(1)->GetPending() != 0)
    std::this_thread::yield();
  // The next frame: worker 0's item waits for its gate, worker 1's is quick.
  GatedItem slow;
  CountingItem other(3);
  workers.Submit(&slow);
  workers.Submit(&other);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slow.open.store(true, std::memory_order_release);
  });
  workers.WaitIdle();
  EXPECT_EQ(slow.recorded.load(std::memory_order_acquire), 1) << "WaitIdle returned before the gated item was done";
  EXPECT_EQ(other.recorded.load(), 1);
  EXPECT_EQ(workers.GetWorker(0)->GetPending(), 0u);
  EXPECT_EQ(workers.GetWorker(1)->GetPending(), 0u);
  opener.join();
  workers.WaitIdle(); // nothing outstanding: returns at once
  workers.Stop();
}

// Notes the address of the context it was recorded into.
class ContextNotingItem : public HGDrawItem {
public:
  uint32_t GetDrawContextFactory() const override { return 0; }
  void Record(HGDrawContext& context) override { contexts.push_back(&context); }
  std::vector<const HGDrawContext*> contexts;
};

TEST_F(WorkerTest, WarmFramesTakeTheirDrawContextsFromTheFreeList) {
  HGCommandWorker worker(&System(), nullptr, nullptr);
  ContextNotingItem item;
  worker.Dispatch(&item); // warms the free list
  const size_t warm = heap.LiveBlocks();
  EXPECT_EQ(System().GetFreeDrawContextBlocks(), 1);
  for (int32_t frame = 0; frame < 5; ++frame)
    worker.Dispatch(&item);
  EXPECT_EQ(heap.LiveBlocks(), warm) << "no block allocated per frame";
  ASSERT_EQ(item.contexts.size(), 6u);
  for (const HGDrawContext* context : item.contexts)
    EXPECT_EQ(context, item.contexts[0]) << "the same block serves every frame";
}

TEST(HGCommandWorkerTest, AnItemWithoutADrawContextIsSkipped) {
  TestAllocator allocator;
  HGSystem system(&allocator, 16, 4096);
  KSKR::KSThread thread(nullptr, HGCommandWorkers::kStackSize, -1, "HG_Worker", 0);
  HGCommandWorker worker(&system, nullptr, &thread);
  thread.SetRunnable(&worker);
  thread.Start();
  allocator.budget = 0;
  CountingItem item(3);
  worker.Submit(&item);
  worker.Submit(&item);
  EXPECT_EQ(worker.GetSkippedCount(), 2u);
  EXPECT_EQ(worker.GetPending(), 0u);
  EXPECT_EQ(item.recorded.load(), 0);
  allocator.budget = SIZE_MAX;
  worker.Quit();
  thread.Wait(-1);
}

class FlagStop : public HGWatchdogStopSignal {
public:
  void Stop() override { stop.store(true, std::memory_order_release); }
  std::atomic<bool> stop{false};
};

uint32_t WatchdogLoop(void* argument) {
  auto* signal = static_cast<FlagStop*>(argument);
  while (!signal->stop.load(std::memory_order_acquire))
    KSKR::KSThread::Sleep(1000);
  return 0;
}

TEST(HGCommandWorkerTest, WatchdogExitListenerStopsAndWaitsForARegisteredThread) {
  HGCommandDispatcherWatchdogFinishEvent& event = HGCommandDispatcherWatchdogFinishEvent::Get();
  EXPECT_EQ(&event, &HGCommandDispatcherWatchdogFinishEvent::Get());
  event.OnExit(); // nothing registered: nothing happens
  FlagStop signal;
  KSKR::KSWin32ThreadHandle watchdog;
  ASSERT_TRUE(watchdog.Create(WatchdogLoop, &signal, 0));
  event.Register(watchdog, &signal);
  event.OnExit();
  EXPECT_TRUE(signal.stop.load());
  EXPECT_FALSE(watchdog.IsRunning()) << "OnExit waited for the thread";
  event.Clear();
  watchdog.Close();
}

TEST(HGCommandWorkerTest, MessagesCarryTheirKindsAndFields) {
  KSGR::KSDrawDevice* device = nullptr;
  KSGR::KSSDObjectFactory* objects = nullptr;
  const HGBeginThreadMessage begin(nullptr, &objects, &device);
  const HGExecDrawThreadMessage draw(0x80000007u);
  CountingItem item(1);
  const HGExecDrawCommandsThreadMessage commands(&item, nullptr);
  EXPECT_EQ(begin.GetId(), kHGRenderBegin);
  EXPECT_EQ(begin.deviceResult, &device);
  EXPECT_EQ(draw.GetId(), kHGRenderExecDraw);
  EXPECT_EQ(draw.drawPlan, 0x80000007u);
  EXPECT_EQ(commands.GetId(), kHGWorkerExecDrawCommands);
  EXPECT_EQ(commands.drawItem, &item);
}

} // namespace

} // namespace hg_command_worker_test
