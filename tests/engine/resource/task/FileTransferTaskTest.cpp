// One file task driven by hand: its states, its output allocation and the
// codes it posts, with the real loaders serving it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "tests/engine/resource/task/TaskTestSupport.h"
#include "tests/support/TestAllocator.h"

namespace {

using tasktest::AsText;
using tasktest::Bytes;
using tasktest::CountingAllocator;
using tasktest::TaskDriver;

class FileTransferTaskTest : public tasktest::PipelineTest {
protected:
  void TearDown() override {
    if (Manager()) KSRS::KSResourceManager::SetLoaderPause(false);
    tasktest::PipelineTest::TearDown();
  }
};

TEST_F(FileTransferTaskTest, PlainFileWaitsForEachLoaderStepAndDeliversOnce) {
  Start();
  const Bytes bytes = loadtest::Random(3 * 4096 + 5);
  MakeFile("plain.bin", AsText(bytes));
  TaskDriver driver(Manager(), Queue(100));
  KSRS::KSResourceManager::SetLoaderPause(true);
  KSRS::KSResourceFileRequest request = MakeRequest("plain.bin");
  ASSERT_TRUE(driver.Setup(request));
  EXPECT_EQ(driver.Handle().GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_LOADING);
  KSRSD::FileTransferTask& task = driver.Task();

  ASSERT_TRUE(driver.Start());
  EXPECT_STREQ(task.GetStateName(), "WAIT_FILE_OPEN");
  task.Update();
  EXPECT_EQ(task.GetState(), KSRSD::kStateFileOpen) << "nothing moves while the open is queued";

  KSRS::KSResourceManager::SetLoaderPause(false);
  ASSERT_TRUE(loadtest::WaitUntil([&] { return std::string(task.GetStateName()) == "FILE_OPENED"; }));
  KSRS::KSResourceManager::SetLoaderPause(true);
  task.Update();
  EXPECT_EQ(task.GetState(), KSRSD::kStateLoading);
  EXPECT_TRUE(task.HasFlag(KSRSD::kTaskOpened | KSRSD::kTaskBufferAllocated));
  EXPECT_EQ(driver.TakeCodes(), (std::vector<int32_t>{2}));
  task.Update();
  EXPECT_EQ(task.GetState(), KSRSD::kStateLoading) << "the read is still queued";
  EXPECT_FALSE(task.IsDelivered());

  KSRS::KSResourceManager::SetLoaderPause(false);
  ASSERT_TRUE(driver.RunToEnd());
  EXPECT_EQ(task.GetState(), KSRSD::kStateNone);
  EXPECT_TRUE(task.HasFlag(KSRSD::kTaskClosed | KSRSD::kTaskSucceeded | KSRSD::kTaskCompleted));
  EXPECT_EQ(driver.TakeCodes(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(driver.Handle().GetInfo()->IsLoaded());
  EXPECT_EQ(driver.Data(), bytes);
}

// Every load gets exactly one output block, of the size the client will see
// and with the alignment asked for; a DCX header goes into the task itself.
TEST_F(FileTransferTaskTest, EachLoadAllocatesOneOutputBlock) {
  Start();
  const Bytes raw = loadtest::Random(20000);
  const Bytes plain = loadtest::Text(60000);
  const Bytes container = loadtest::Compose(plain, loadtest::kDeflate);
  Bytes wrapped = loadtest::Random(1000, 5);
  wrapped.insert(wrapped.end(), container.begin(), container.end());
  MakeFile("raw.bin", AsText(raw));
  MakeFile("packed.dcx", AsText(container));
  MakeFile("wrapped.bin", AsText(wrapped));
  struct Case {
    const char* name;
    uint8_t type;
    uint64_t begin;
    uint64_t end;
    uint64_t alignment;
    Bytes expected;
  };
  const Case cases[] = {
      {"raw.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 0, raw},
      {"raw.bin", KSRS::KS_RESOURCE_TYPE_NONE, 100, 1100, 4096, Bytes(raw.begin() + 100, raw.begin() + 1100)},
      {"raw.bin", KSRS::KS_RESOURCE_TYPE_NONE, 19999, 20000, 0, Bytes(raw.end() - 1, raw.end())},
      {"packed.dcx", KSRS::KS_RESOURCE_TYPE_DCX, 0, 0, 0, plain},
      {"wrapped.bin", KSRS::KS_RESOURCE_TYPE_DCX, 1000, 1000 + container.size(), 256, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.begin));
    CountingAllocator output;
    TaskDriver driver(Manager(), Queue(100));
    KSRS::KSResourceFileRequest request = MakeRequest(c.name, c.type, c.begin, c.end);
    request.SetAllocator(&output);
    request.SetAlignment(c.alignment);
    ASSERT_TRUE(driver.Setup(request));
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.RunToEnd());
    EXPECT_EQ(driver.TakeCodes(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(output.allocations.load(), 1u);
    EXPECT_EQ(output.lastSize.load(), c.expected.size());
    EXPECT_EQ(output.lastAlignment.load(), c.alignment ? c.alignment : KSRS::KS_RESOURCE_DEFAULT_ALIGNMENT);
    EXPECT_EQ(driver.Data(), c.expected);
  }
}

// A request that cannot be served ends with one failure code, leaves its
// info finished without data and never stalls the pipeline.
TEST_F(FileTransferTaskTest, FailuresEndWithOneCodeAndNoData) {
  Start();
  const Bytes bytes = loadtest::Random(5000);
  MakeFile("some.bin", AsText(bytes));
  MakeFile("empty.bin", "");
  MakeFile("fake.dcx", AsText(loadtest::Random(600)));
  MakeFile("packed.dcx", AsText(loadtest::Compose(loadtest::Text(6000), loadtest::kDeflate)));
  MakeFolder("folder.bin");
  struct Case {
    const char* what;
    const char* name;
    uint8_t type;
    uint64_t begin;
    uint64_t end;
    size_t cap;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"absent file", "absent.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 0, {-254}},
      {"empty range", "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 300, 300, 0, {-246}},
      {"inverted range", "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 400, 100, 0, {-246}},
      {"empty file", "empty.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 0, {-246}},
      {"range past the end", "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 4000, 6000, 0, {2, -252}},
      {"range beyond the file", "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 7000, 8000, 0, {2, -252}},
      // A DCX load starts with its header read.
      {"not a container", "fake.dcx", KSRS::KS_RESOURCE_TYPE_DCX, 0, 0, 0, {2, -246}},
      {"plain size over the heap", "packed.dcx", KSRS::KS_RESOURCE_TYPE_DCX, 0, 0, 4096, {2, -247}},
      {"file over the heap", "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 4096, {-247}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAllocator output;
    output.cap = c.cap;
    TaskDriver driver(Manager(), Queue(100));
    KSRS::KSResourceFileRequest request = MakeRequest(c.name, c.type, c.begin, c.end);
    request.SetAllocator(&output);
    ASSERT_TRUE(driver.Setup(request));
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.RunToEnd());
    driver.Finish();
    EXPECT_EQ(driver.TakeCodes(), c.codes);
    KSRS::KSResourceInfo* info = driver.Handle().GetInfo();
    EXPECT_EQ(info->GetLoadState(), KSRS::KS_RESOURCE_STATE_DONE);
    EXPECT_FALSE(info->IsLoaded());
    EXPECT_EQ(info->GetData(), nullptr);
    if (c.codes.back() != -252) {
      EXPECT_EQ(output.allocations.load(), 0u) << "nothing is allocated for it";
    }
  }
}

TEST_F(FileTransferTaskTest, CancelEndsTheLoadWithTheCodeOfItsVariant) {
  Start();
  const Bytes bytes = loadtest::Random(40000);
  MakeFile("big.bin", AsText(bytes));
  struct Case {
    const char* what;
    bool variant;
    bool whileReading;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"before the open", false, false, {-256}},
      {"variant before the open", true, false, {-255}},
      {"while reading", false, true, {2, -256}},
      {"variant while reading", true, true, {2, -255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAllocator output;
    TaskDriver driver(Manager(), Queue(100));
    KSRS::KSResourceFileRequest request = MakeRequest("big.bin");
    request.SetAllocator(&output);
    // Pausing from the loader's own thread as the file opens holds the read
    // that follows, however soon the task asks for it.
    if (c.whileReading) request.SetOpenCallback([](void*) { KSRS::KSResourceManager::SetLoaderPause(true); });
    ASSERT_TRUE(driver.Setup(request));
    ASSERT_TRUE(driver.Start());
    if (c.whileReading) {
      ASSERT_TRUE(
          driver.UpdateUntil([](KSRSD::FileTransferTask& task) { return task.GetState() == KSRSD::kStateLoading; }));
    }
    driver.Task().RequestCancel(c.variant);
    KSRS::KSResourceManager::SetLoaderPause(false);
    ASSERT_TRUE(driver.RunToEnd());
    driver.Finish();
    EXPECT_EQ(driver.TakeCodes(), c.codes);
    EXPECT_FALSE(driver.Handle().GetInfo()->IsLoaded());
    EXPECT_EQ(driver.Handle().GetInfo()->GetData(), nullptr);
  }
}

TEST_F(FileTransferTaskTest, CacheOnlyRequestWithoutACacheOpensNothing) {
  Start();
  MakeFile("c.bin", AsText(loadtest::Random(2000)));
  TaskDriver driver(Manager(), Queue(100));
  KSRS::KSResourceFileRequest request = MakeRequest("c.bin");
  ASSERT_TRUE(driver.Setup(request, true));
  ASSERT_TRUE(driver.Start());
  EXPECT_EQ(driver.Task().GetState(), KSRSD::kStateForceTerminate) << "no open was queued";
  ASSERT_TRUE(driver.RunToEnd());
  EXPECT_FALSE(driver.Task().HasFlag(KSRSD::kTaskOpened));
  EXPECT_EQ(driver.TakeCodes(), (std::vector<int32_t>{-254}));
  EXPECT_EQ(driver.Handle().GetInfo()->GetData(), nullptr);

  KSRS::KSResourceFileLoadEventQueue* queue = Queue(100);
  KSRS::KSResourceFileRequest queued = MakeRequest("c.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 7);
  KSRS::KSResourceFileHandle handle = queue->RequestFileToCache(queued);
  ASSERT_TRUE(handle.IsValid());
  queue->Flush();
  EXPECT_EQ(Collect(queue, 1)[7].codes, (std::vector<int32_t>{-254}));
}

struct Gate {
  std::atomic<bool> allow{false};
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> releases{0};
  std::atomic<uint64_t> releasedSize{0};

  static bool Ask(KSKR::KSAllocator*, uint64_t, uint64_t, void* user) {
    Gate* gate = static_cast<Gate*>(user);
    gate->calls.fetch_add(1);
    return gate->allow.load();
  }
  static void Released(KSKR::KSAllocator*, uint64_t size, void* user) {
    Gate* gate = static_cast<Gate*>(user);
    gate->releases.fetch_add(1);
    gate->releasedSize.store(size);
  }
};

TEST_F(FileTransferTaskTest, RefusedAllocationIsReportedOnceAndRetriedOnEveryPass) {
  Gate gate;
  Start(256, &Gate::Ask, &gate, &Gate::Released, &gate);
  const Bytes bytes = loadtest::Random(9000);
  MakeFile("gated.bin", AsText(bytes));
  CountingAllocator output;
  TaskDriver driver(Manager(), Queue(100));
  KSRS::KSResourceFileRequest request = MakeRequest("gated.bin");
  request.SetAllocator(&output);
  ASSERT_TRUE(driver.Setup(request));
  ASSERT_TRUE(driver.Start());
  ASSERT_TRUE(
      driver.UpdateUntil([](KSRSD::FileTransferTask& task) { return task.GetState() == KSRSD::kStateChallengeSetup; }));
  EXPECT_STREQ(driver.Task().GetStateName(), "CHALLENGE_SETUP");
  const int32_t asked = gate.calls.load();
  for (int32_t i = 0; i < 5; ++i)
    driver.Task().Update();
  EXPECT_EQ(gate.calls.load(), asked + 5);
  EXPECT_EQ(driver.Task().GetState(), KSRSD::kStateChallengeSetup);
  EXPECT_EQ(output.allocations.load(), 0u);
  EXPECT_EQ(gate.releases.load(), 0) << "a refusal allocated nothing";

  // Let through, but the heap fails once: the gate's user hears of it.
  gate.allow = true;
  output.refusals = 1;
  driver.Task().Update();
  EXPECT_EQ(gate.releases.load(), 1);
  EXPECT_EQ(gate.releasedSize.load(), bytes.size());
  EXPECT_EQ(driver.Task().GetState(), KSRSD::kStateChallengeSetup);

  ASSERT_TRUE(driver.RunToEnd());
  EXPECT_EQ(driver.TakeCodes(), (std::vector<int32_t>{-247, 2, 1}));
  EXPECT_EQ(output.allocations.load(), 1u);
  EXPECT_EQ(driver.Data(), bytes);
}

TEST_F(FileTransferTaskTest, TerminateEndsStartingAndWaitingTasks) {
  Gate gate;
  Start(256, &Gate::Ask, &gate, nullptr, nullptr);
  MakeFile("t.bin", AsText(loadtest::Random(3000)));
  TaskDriver waiting(Manager(), Queue(100));
  KSRS::KSResourceFileRequest first = MakeRequest("t.bin");
  ASSERT_TRUE(waiting.Setup(first));
  ASSERT_TRUE(waiting.Start());
  ASSERT_TRUE(waiting.UpdateUntil(
      [](KSRSD::FileTransferTask& task) { return task.GetState() == KSRSD::kStateChallengeSetup; }));

  KSRS::KSResourceManager::Terminate();
  ASSERT_TRUE(waiting.RunToEnd());
  EXPECT_EQ(waiting.TakeCodes(), (std::vector<int32_t>{-247, -256}));
  EXPECT_TRUE(waiting.Task().HasFlag(KSRSD::kTaskTerminated));

  TaskDriver starting(Manager(), Queue(100));
  KSRS::KSResourceFileRequest second = MakeRequest("t.bin");
  ASSERT_TRUE(starting.Setup(second));
  ASSERT_TRUE(starting.Start());
  EXPECT_EQ(starting.Task().GetState(), KSRSD::kStateForceTerminate);
  ASSERT_TRUE(starting.RunToEnd());
  EXPECT_EQ(starting.TakeCodes(), (std::vector<int32_t>{-256}));
}

// A completed request's info may go back to the pool the moment the task
// reports it done; a new request can then borrow it at once, and the old
// task must not touch it any more.
struct Reuse {
  std::function<void()> onRelease;
  static void Released(KSKR::KSAllocator*, uint64_t, void* user) {
    Reuse* reuse = static_cast<Reuse*>(user);
    if (reuse->onRelease) reuse->onRelease();
  }
};

TEST_F(FileTransferTaskTest, InfoLentAgainRightAfterCompletionStaysWithItsNewRequest) {
  Reuse reuse;
  Start(4, nullptr, nullptr, &Reuse::Released, &reuse);
  const Bytes bytes = loadtest::Random(5000);
  MakeFile("once.bin", AsText(bytes));
  MakeFile("next.bin", AsText(loadtest::Random(100)));
  KSRS::KSResourceFileLoadEventQueue* other = Queue(100);
  TaskDriver driver(Manager(), Queue(100));
  driver.completeOnDelivery = false;
  KSRS::KSResourceFileRequest request = MakeRequest("once.bin");
  ASSERT_TRUE(driver.Setup(request));
  KSRS::KSResourceInfo* info = driver.Handle().GetInfo();
  ASSERT_TRUE(driver.Start());
  ASSERT_TRUE(driver.UpdateUntil([](KSRSD::FileTransferTask& task) { return task.IsDelivered(); }));
  EXPECT_EQ(driver.TakeCodes(), (std::vector<int32_t>{2}));

  // The client lets go after delivery; the data is freed when the info goes
  // back, and at that moment another client takes the info for a new file.
  KSRS::KSResourceFileHandle next;
  reuse.onRelease = [&] {
    KSRS::KSResourceFileRequest fresh = MakeRequest("next.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 2);
    next = other->RequestFile(fresh);
  };
  driver.Handle().Reset();
  driver.Task().Complete();
  ASSERT_TRUE(driver.RunToEnd());
  driver.Finish();
  driver.TakeCodes();

  ASSERT_TRUE(next.IsValid()) << "the info went back once its task and its client were done";
  ASSERT_EQ(next.GetInfo(), info) << "the most recently returned info is lent first";
  EXPECT_EQ(info->GetLoadState(), KSRS::KS_RESOURCE_STATE_IDLE) << "the new request has not been started";
  EXPECT_FALSE(info->IsLoaded());
  EXPECT_FALSE(info->IsTaskDone());
  reuse.onRelease = nullptr;
}

TEST(FileTaskPoolTest, MakesTasksThirtyTwoAtATimeAndLendsTheLastReturnedFirst) {
  TestAllocator heap;
  {
    KSRSD::FileTaskPool pool(&heap);
    std::vector<KSRSD::FileTransferTask*> tasks;
    for (int32_t i = 0; i < 33; ++i) {
      tasks.push_back(pool.Allocate());
      ASSERT_NE(tasks.back(), nullptr);
    }
    EXPECT_EQ(heap.allocations, 2u);
    EXPECT_EQ(pool.GetCreatedCount(), 64u);
    EXPECT_EQ(pool.GetFreeCount(), 31u);
    pool.Return(tasks[7]);
    pool.Return(tasks[3]);
    EXPECT_EQ(pool.Allocate(), tasks[3]);
    EXPECT_EQ(pool.Allocate(), tasks[7]);
    for (KSRSD::FileTransferTask* task : tasks)
      pool.Return(task);
    EXPECT_EQ(pool.GetFreeCount(), 64u);
    EXPECT_EQ(heap.allocations, 2u) << "returned tasks are reused, never freed";
  }
  EXPECT_EQ(heap.liveBlocks, 0u) << "the pool frees its chunks when it goes";

  TestAllocator empty;
  empty.budget = 0;
  KSRSD::FileTaskPool starved(&empty);
  EXPECT_EQ(starved.Allocate(), nullptr);
}

class TaskPoolPipelineTest : public tasktest::PipelineTest {};

TEST_F(TaskPoolPipelineTest, RoundsOfRequestsReuseTheSameTasks) {
  Start();
  for (int32_t i = 0; i < 20; ++i)
    MakeFile("r" + std::to_string(i), AsText(loadtest::Random(static_cast<size_t>(100 + i * 37))));
  KSRS::KSResourceFileLoadEventQueue* queue = Queue(100);
  KSRSD::FileTaskPool* pool = Manager()->GetFileTaskPool();
  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<KSRS::KSResourceFileHandle> handles;
    for (int32_t i = 0; i < 20; ++i) {
      KSRS::KSResourceFileRequest request =
          MakeRequest("r" + std::to_string(i), KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, i + 1);
      handles.push_back(queue->RequestFile(request));
    }
    queue->Flush();
    auto out = Collect(queue, 20);
    for (int32_t i = 0; i < 20; ++i)
      EXPECT_EQ(out[i + 1].codes.back(), 1);
    handles.clear();
    EXPECT_TRUE(loadtest::WaitUntil([&] { return !KSRS::KSResourceManager::HasFileTasks(); }));
    EXPECT_EQ(pool->GetCreatedCount(), 32u);
    EXPECT_EQ(pool->GetFreeCount(), 32u);
    EXPECT_EQ(Manager()->GetFreeInfoCount(), 256u);
  }
}

TEST_F(TaskPoolPipelineTest, EmptyTaskPoolReportsEachRequestAndGivesItsInfoBack) {
  Start();
  MakeFile("x.bin", "xyz");
  TestAllocator empty;
  empty.budget = 0;
  KSRSD::FileTaskPool starved(&empty);
  auto queue = std::make_unique<KSRS::KSResourceFileLoadEventQueue>(Manager(), Manager()->GetBackAllocator());
  ASSERT_TRUE(queue->Initialize(16, &starved));
  std::vector<KSRS::KSResourceFileHandle> handles;
  for (intptr_t owner = 1; owner <= 3; ++owner) {
    KSRS::KSResourceFileRequest request = MakeRequest("x.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, owner);
    handles.push_back(queue->RequestFile(request));
    ASSERT_TRUE(handles.back().IsValid()) << "the handle comes back before the scheduler looks";
  }
  EXPECT_TRUE(queue->Flush());
  auto out = Collect(queue.get(), 3);
  for (intptr_t owner = 1; owner <= 3; ++owner)
    EXPECT_EQ(out[owner].codes, (std::vector<int32_t>{-250}));
  for (const auto& handle : handles)
    EXPECT_EQ(handle.GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_DONE);
  handles.clear();
  EXPECT_EQ(Manager()->GetFreeInfoCount(), 256u);
  queue.reset();
}

} // namespace
