// Deferred deletion: bucket ageing, the pool and its overflow, callbacks that
// queue more work, and the frame timers.
#include "game/sys/frame/DelayDeleteMan.h"
#include "game/sys/frame/FrameTimers.h"

#include "engine/kernel/allocator/KSNew.h"
#include "game/sys/MemoryDomain.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using NS_PYRN::CountdownTimer;
using NS_PYRN::DelayDeleteManImp;
using NS_PYRN::Stopwatch;

// Records which request ran in which flush.
struct Log {
  int32_t frame = 0;
  std::vector<std::pair<int32_t, int32_t>> runs; // (tag, frame)
};
struct Tagged {
  Log* log;
  int32_t tag;
};

void Record(DelayDeleteManImp*, void* data) {
  auto* t = static_cast<Tagged*>(data);
  t->log->runs.emplace_back(t->tag, t->log->frame);
}

std::unique_ptr<DelayDeleteManImp> MakeManager(TestAllocator& heap) {
  return std::make_unique<DelayDeleteManImp>(&heap);
}

TEST(DelayDeleteMan, GenerationsAreClampedAndRunInTheirFrame) {
  TestAllocator heap;
  auto man = MakeManager(heap);
  Log log;
  struct Case {
    int32_t generation;
    int32_t expectedFrame;
  };
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, 3}, {INT32_MAX, 3}, {INT32_MIN, 0}};
  std::vector<Tagged> tags;
  tags.reserve(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    tags.push_back({&log, static_cast<int32_t>(i)});
  for (size_t i = 0; i < std::size(cases); ++i)
    man->AddRequest(cases[i].generation, &tags[i], &Record);
  for (log.frame = 0; log.frame < 5; ++log.frame)
    man->Flush();
  ASSERT_EQ(log.runs.size(), std::size(cases));
  for (auto [tag, frame] : log.runs)
    EXPECT_EQ(frame, cases[tag].expectedFrame) << "case " << tag;
  // Within one bucket the order of queueing holds.
  std::vector<int32_t> frame0;
  for (auto [tag, frame] : log.runs)
    if (frame == 0) frame0.push_back(tag);
  EXPECT_EQ(frame0, (std::vector<int32_t>{0, 1, 7}));
}

TEST(DelayDeleteMan, OverflowBeyondThePoolRunsAndIsFreedNotPooled) {
  TestAllocator heap;
  auto man = MakeManager(heap);
  Log log;
  std::vector<Tagged> tags(1100, Tagged{&log, 0});
  for (int32_t i = 0; i < 1100; ++i) {
    tags[i].tag = i;
    man->AddRequest(0, &tags[i], &Record);
  }
  EXPECT_EQ(heap.liveBlocks, 76u);
  EXPECT_EQ(man->CountFreeNodes(), 0);
  man->Flush();
  ASSERT_EQ(log.runs.size(), 1100u);
  for (int32_t i = 0; i < 1100; ++i)
    EXPECT_EQ(log.runs[i].first, i);
  EXPECT_EQ(heap.liveBlocks, 0u);
  EXPECT_EQ(man->CountFreeNodes(), DelayDeleteManImp::kPoolSize);
  EXPECT_EQ(man->CountPoolNodesInFreeList(), DelayDeleteManImp::kPoolSize);
}

TEST(DelayDeleteMan, UpToThePoolSizeNeedsNoHeap) {
  TestAllocator heap;
  heap.budget = 0;
  auto man = MakeManager(heap);
  for (int32_t frame = 0; frame < 3; ++frame) {
    for (int32_t i = 0; i < DelayDeleteManImp::kPoolSize; ++i)
      man->AddRequest(0, nullptr, nullptr);
    man->Flush();
  }
  EXPECT_EQ(heap.allocations, 0u);
  EXPECT_EQ(man->GetDroppedCount(), 0u);
}

TEST(DelayDeleteMan, DroppedRequestsAreCounted) {
  TestAllocator heap;
  heap.budget = 0;
  auto man = MakeManager(heap);
  int32_t runs = 0;
  auto count = [](DelayDeleteManImp*, void* data) { ++*static_cast<int32_t*>(data); };
  for (int32_t i = 0; i < DelayDeleteManImp::kPoolSize + 3; ++i)
    man->AddRequest(1, &runs, count);
  EXPECT_EQ(man->GetDroppedCount(), 3u);
  man->Flush();
  man->Flush();
  EXPECT_EQ(runs, DelayDeleteManImp::kPoolSize);
}

struct Requeue {
  int32_t toQueue;
  int32_t ran = 0;
  int32_t childRuns = 0;
};

void CountChild(DelayDeleteManImp*, void* data) { ++static_cast<Requeue*>(data)->childRuns; }

void QueueMore(DelayDeleteManImp* man, void* data) {
  auto* r = static_cast<Requeue*>(data);
  ++r->ran;
  for (int32_t i = 0; i < r->toQueue; ++i)
    man->AddRequest(0, r, &CountChild);
}

TEST(DelayDeleteMan, RequestsQueuedByACallbackRunInTheNextFlush) {
  for (int32_t toQueue : {1, 2000}) {
    TestAllocator heap;
    auto man = MakeManager(heap);
    Requeue r{toQueue};
    man->AddRequest(0, &r, &QueueMore);
    man->Flush();
    EXPECT_EQ(r.ran, 1);
    EXPECT_EQ(r.childRuns, 0) << toQueue;
    EXPECT_EQ(man->CountPending(0), toQueue);
    man->Flush();
    EXPECT_EQ(r.childRuns, toQueue);
    EXPECT_EQ(heap.liveBlocks, 0u);
    EXPECT_EQ(man->CountPoolNodesInFreeList(), DelayDeleteManImp::kPoolSize);
  }
}

TEST(DelayDeleteMan, DestructorRunsEveryPendingRequestOldestFirst) {
  TestAllocator heap;
  Log log;
  Tagged tags[4] = {{&log, 3}, {&log, 2}, {&log, 1}, {&log, 0}};
  {
    auto man = MakeManager(heap);
    for (int32_t g = 3; g >= 0; --g)
      man->AddRequest(g, &tags[3 - g], &Record);
  }
  ASSERT_EQ(log.runs.size(), 4u);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(log.runs[i].first, i);
}

struct Counted {
  explicit Counted(int32_t* d) : destroyed(d) {}
  virtual ~Counted() { ++*destroyed; }
  int32_t* destroyed;
};

TEST(DelayDeleteMan, DestroyObjectCallbackDestroysAndFreesToTheOwningHeap) {
  if (!NS_PYRN::AreMemoryDomainsInitialized()) NS_PYRN::InitializeMemoryDomains();
  KSKR::KSAllocator* ingame = NS_PYRN::g_MemoryDomainAllocator[NS_PYRN::MD_INGAME];
  int32_t destroyed = 0;
  NS_PYRN::CreateDelayDeleteMan();
  ASSERT_NE(NS_PYRN::g_DelayDeleteMan, nullptr);
  const size_t before = ingame->GetAllocatedBlockCount();
  auto* object = KSNewObject<Counted>(ingame, &destroyed);
  ASSERT_NE(object, nullptr);
  NS_PYRN::g_DelayDeleteMan->AddRequest(1, object, &DelayDeleteManImp::DestroyObject<Counted>);
  NS_PYRN::g_DelayDeleteMan->AddRequest(0, nullptr, &DelayDeleteManImp::DestroyObject<Counted>);
  NS_PYRN::g_DelayDeleteMan->Flush();
  EXPECT_EQ(destroyed, 0);
  NS_PYRN::g_DelayDeleteMan->FlushNow();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ingame->GetAllocatedBlockCount(), before);
  NS_PYRN::DestroyDelayDeleteMan();
  EXPECT_EQ(NS_PYRN::g_DelayDeleteMan, nullptr);
}

TEST(FrameTimers, CountdownOfHalfASecondExpiresOnTheThirtiethFrame) {
  const float frame = 1.0f / 60.0f;
  CountdownTimer timer;
  timer.Start(0.5f);
  EXPECT_TRUE(timer.active);
  int32_t ticks = 0;
  while (!timer.IsExpired()) {
    timer.Tick(frame);
    ++ticks;
  }
  EXPECT_EQ(ticks, 30);
  EXPECT_LT(timer.remaining, 0.0f);
  timer.Tick(frame);
  const float after = timer.remaining;
  timer.Tick(frame);
  EXPECT_EQ(timer.remaining, after) << "an expired countdown does not keep counting";
  timer.Clear();
  EXPECT_FALSE(timer.active);
  EXPECT_TRUE(timer.IsExpired());
}

TEST(FrameTimers, StopwatchAddsOnlyWhileActive) {
  Stopwatch watch;
  watch.Add(1.0f);
  EXPECT_EQ(watch.time, 0.0f);
  watch.active = true;
  for (int32_t i = 0; i < 60; ++i)
    watch.Add(1.0f / 60.0f);
  EXPECT_NEAR(watch.time, 1.0f, 1e-5f);
  watch.active = false;
  watch.Add(5.0f);
  EXPECT_NEAR(watch.time, 1.0f, 1e-5f);
  watch.Clear();
  EXPECT_EQ(watch.time, 0.0f);
}

} // namespace
