// The scheduler thread and the queues around it: registration and
// detaching, queue order, and queues destroyed with work still in them.
#include <gtest/gtest.h>

#include "engine/resource/task/FileTaskTable.h"
#include "tests/engine/resource/task/TaskTestSupport.h"

namespace {

using tasktest::AsText;
using tasktest::Bytes;

class TransferSchedulerTest : public tasktest::PipelineTest {
protected:
  void TearDown() override {
    if (Manager()) KSRS::KSResourceManager::SetLoaderPause(false);
    tasktest::PipelineTest::TearDown();
  }
  KSRS::KSResourceFileHandle Request(KSRS::KSResourceFileLoadEventQueue* queue, const std::string& name,
                                     intptr_t owner) {
    KSRS::KSResourceFileRequest request = MakeRequest(name, KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, owner);
    return queue->RequestFile(request);
  }
  static bool AllTasksBack() {
    KSRSD::FileTaskPool* pool = Manager()->GetFileTaskPool();
    return pool->GetFreeCount() == pool->GetCreatedCount();
  }
};

TEST_F(TransferSchedulerTest, DroppedQueueKeepsNewRequestsUntilItIsFlushedAgain) {
  Start();
  MakeFile("a.bin", "first");
  MakeFile("b.bin", "second");
  KSRS::KSResourceFileLoadEventQueue* queue = Queue(100);
  KSRS::KSResourceFileLoadEventQueue* other = Queue(100);
  EXPECT_FALSE(queue->Flush()) << "nothing to register";
  EXPECT_EQ(queue->GetState(), KSRS::KS_QUEUE_REGISTERED);

  KSRS::KSResourceFileHandle first = Request(queue, "a.bin", 1);
  EXPECT_TRUE(queue->Flush());
  EXPECT_EQ(Collect(queue, 1)[1].codes.back(), 1);
  ASSERT_TRUE(loadtest::WaitUntil([&] { return queue->GetState() == KSRS::KS_QUEUE_DETACHED; }));

  // Issued after the drop and not flushed: the scheduler finishes a whole
  // load of another queue and leaves this request where it is.
  KSRS::KSResourceFileHandle waiting = Request(queue, "b.bin", 2);
  KSRS::KSResourceFileHandle elsewhere = Request(other, "a.bin", 3);
  EXPECT_TRUE(other->Flush());
  EXPECT_EQ(Collect(other, 1)[3].codes.back(), 1);
  EXPECT_EQ(queue->CountQueuedRequests(), 1u);
  EXPECT_EQ(waiting.GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_IDLE);

  EXPECT_TRUE(queue->Flush());
  auto out = Collect(queue, 1);
  EXPECT_EQ(out[2].codes, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(out[2].data, Bytes({'s', 'e', 'c', 'o', 'n', 'd'}));
}

TEST_F(TransferSchedulerTest, QueuesOfEqualPriorityAreServedInTheOrderTheyRegistered) {
  Start();
  for (int32_t i = 0; i < 6; ++i)
    MakeFile("e" + std::to_string(i), AsText(loadtest::Random(30000, static_cast<uint32_t>(i + 1))));
  KSRS::KSResourceFileLoadEventQueue* later = Queue(100);
  KSRS::KSResourceFileLoadEventQueue* earlier = Queue(100);
  KSRS::KSResourceManager::StopAcceptingRequests();
  std::vector<KSRS::KSResourceFileHandle> handles;
  for (int32_t i = 0; i < 3; ++i) {
    handles.push_back(Request(later, "e" + std::to_string(i), 10 + i));
    handles.push_back(Request(earlier, "e" + std::to_string(i + 3), 20 + i));
  }
  earlier->Flush();
  later->Flush();
  KSRS::KSResourceManager::ResumeAcceptingRequests();
  KSRS::KSResourceFileLoadEvent first;
  ASSERT_TRUE(loadtest::WaitUntil([&] { return later->PeekEvent(first); }));
  first = KSRS::KSResourceFileLoadEvent();
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(handles[static_cast<size_t>(2 * i + 1)].GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_DONE);
  auto out = Collect(later, 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(out[10 + i].codes.back(), 1);
}

// A low-priority queue's requests become tasks while a busier queue is
// served; destroying the queue then ends tasks that never started.
TEST_F(TransferSchedulerTest, DestroyingAQueueEndsTasksThatNeverStarted) {
  Start();
  MakeFile("busy.bin", AsText(loadtest::Random(5000)));
  MakeFile("idle.bin", AsText(loadtest::Random(500)));
  KSRS::KSResourceFileLoadEventQueue* busy = Queue(100);
  KSRS::KSResourceManager::SetLoaderPause(true);
  KSRS::KSResourceFileHandle busyHandle = Request(busy, "busy.bin", 1);
  busy->Flush();
  ASSERT_TRUE(loadtest::WaitUntil([&] { return busy->CountQueuedRequests() == 0; }));

  auto* low = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  ASSERT_NE(low, nullptr);
  low->SetPriority(0);
  std::vector<KSRS::KSResourceFileHandle> handles;
  for (intptr_t owner = 10; owner < 15; ++owner)
    handles.push_back(Request(low, "idle.bin", owner));
  low->Flush();
  ASSERT_TRUE(loadtest::WaitUntil([&] { return low->CountQueuedRequests() == 0; }));
  KSRSD::FileTaskTable* table = low->GetTaskTable();
  table->lock.LockRead(KSKR::KS_INFINITE);
  const size_t fresh = table->newTasks.size();
  table->lock.UnlockRead();
  EXPECT_EQ(fresh, 5u) << "made into tasks, not started";

  KSDeleteObject(low);
  for (const auto& handle : handles) {
    EXPECT_EQ(handle.GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_DONE);
    EXPECT_FALSE(handle.GetInfo()->IsLoaded());
  }
  KSRSD::FileTaskPool* pool = Manager()->GetFileTaskPool();
  EXPECT_EQ(pool->GetFreeCount() + 1, pool->GetCreatedCount()) << "only the busy queue's task is still out";
  handles.clear();

  KSRS::KSResourceManager::SetLoaderPause(false);
  EXPECT_EQ(Collect(busy, 1)[1].codes.back(), 1);
}

TEST_F(TransferSchedulerTest, DestroyingAQueueWithLoadsInFlightReturnsEveryTaskFirst) {
  Start();
  for (int32_t i = 0; i < 30; ++i)
    MakeFile("f" + std::to_string(i), AsText(loadtest::Random(60000, static_cast<uint32_t>(i + 7))));
  const Bytes kept = loadtest::Random(7000, 99);
  MakeFile("kept.bin", AsText(kept));
  KSRS::KSResourceFileLoadEventQueue* survivor = Queue(100);
  auto* doomed = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  ASSERT_NE(doomed, nullptr);
  doomed->SetPriority(100);
  std::vector<KSRS::KSResourceFileHandle> handles;
  for (intptr_t i = 0; i < 30; ++i)
    handles.push_back(Request(doomed, "f" + std::to_string(i), i + 1));
  doomed->Flush();
  ASSERT_TRUE(loadtest::WaitUntil([&] {
    for (const auto& handle : handles)
      if (handle.GetInfo()->GetData()) return true;
    return false;
  })) << "some loads are delivered while others are still reading";

  KSDeleteObject(doomed);
  EXPECT_TRUE(AllTasksBack());
  EXPECT_FALSE(KSRS::KSResourceManager::HasFileTasks());
  for (const auto& handle : handles)
    EXPECT_EQ(handle.GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_DONE);
  handles.clear();
  EXPECT_EQ(Manager()->GetFreeInfoCount(), 256u);

  KSRS::KSResourceFileHandle after = Request(survivor, "kept.bin", 100);
  survivor->Flush();
  auto out = Collect(survivor, 1);
  EXPECT_EQ(out[100].codes, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(out[100].data, kept);
}

// A flush that races with the scheduler dropping the queue leaves the queue
// registered while its state word says it was dropped; marking it by hand
// reproduces that outcome. Destroying the queue must still take it out of
// the scheduler and wind up its tasks.
TEST_F(TransferSchedulerTest, QueueMarkedDroppedButStillRegisteredIsUnregisteredOnDestruction) {
  // No output buffer is ever allowed: the load stays in flight.
  Start(256, [](KSKR::KSAllocator*, uint64_t, uint64_t, void*) { return false; });
  MakeFile("held.bin", AsText(loadtest::Random(2000)));
  auto* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  ASSERT_NE(queue, nullptr);
  KSRS::KSResourceFileHandle handle = Request(queue, "held.bin", 1);
  ASSERT_TRUE(queue->Flush());
  KSRS::KSResourceFileLoadEvent refused;
  ASSERT_TRUE(loadtest::WaitUntil([&] { return queue->PeekEvent(refused); }));
  EXPECT_EQ(refused.GetResult(), -247);
  refused = KSRS::KSResourceFileLoadEvent();
  queue->MarkDetached();

  KSDeleteObject(queue);
  ASSERT_TRUE(AllTasksBack());
  EXPECT_FALSE(KSRS::KSResourceManager::HasFileTasks());
  EXPECT_EQ(handle.GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_DONE);
}

} // namespace
