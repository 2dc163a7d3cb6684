#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/logging/strategy/KSAsyncPollingStrategy.h"
#include "engine/logging/strategy/KSBackgroundStrategy.h"
#include "engine/logging/strategy/KSForegroundStrategy.h"
#include "engine/logging/strategy/KSPollingStrategy.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using namespace logtest;

namespace {

// A gate a delivery can be held at without holding any logging lock.
class Gate {
public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }
  bool WaitArrived() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return arrived_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool arrived_ = false;
};

// A repository that records deliveries (and the most that ran at once), and
// holds the delivery of "block" at a gate.
class RecordingRepository : public KSLG::KSHierarchy {
public:
  void CallAppenders(const KSLG::KSLogEvent& event) override {
    const int32_t now = ++inside_;
    int32_t seen = maxInside.load();
    while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
    }
    if (Str(event.message) == u"block") gate.Arrive();
    records.Add(RecordOf(event));
    --inside_;
  }

  Records records;
  Gate gate;
  std::atomic<int32_t> maxInside{0};

private:
  std::atomic<int32_t> inside_{0};
};

std::u16string Number(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::vector<std::u16string> Numbered(const char16_t* prefix, int32_t first, int32_t count) {
  std::vector<std::u16string> texts;
  for (int32_t i = first; i < first + count; ++i)
    texts.push_back(prefix + Number(i));
  return texts;
}

class KSStrategyTest : public LoggingTest {
protected:
  template <class Strategy> Strategy* Make() {
    Strategy* strategy = KSNewObject<Strategy>(Manager()->GetLoggingAllocator());
    strategy->SetRepository(&recorder);
    return strategy;
  }
  void Post(KSLG::KSLoggingStrategy* strategy, const std::u16string& text) {
    strategy->Log(MakeTestEvent(text.c_str()));
  }
  void PostAll(KSLG::KSLoggingStrategy* strategy, const std::vector<std::u16string>& texts) {
    for (const std::u16string& text : texts)
      Post(strategy, text);
  }

  RecordingRepository recorder;
};

TEST_F(KSStrategyTest, BackgroundFullQueueIsDeliveredByTheLoggingThreadInOrder) {
  auto* strategy = Make<KSLG::Strategy::KSBackgroundStrategy>();
  EXPECT_EQ(strategy->SetBufferSize(64), 64u);
  Post(strategy, u"block");
  ASSERT_TRUE(recorder.gate.WaitArrived());
  const std::vector<std::u16string> queued = Numbered(u"e", 1, 64);
  PostAll(strategy, queued);
  EXPECT_EQ(strategy->GetQueuedCount(), 64u);
  EXPECT_EQ(recorder.records.Count(), 0u);
  Post(strategy, u"e65");
  // The 64 went out on this thread, in order, before the 65th was queued.
  const uint32_t self = KSKR::KSThread::GetCurrentThreadId();
  std::vector<Record> records = recorder.records.Get();
  ASSERT_EQ(records.size(), 64u);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(records[i].message, queued[i]);
    EXPECT_EQ(records[i].threadId, self);
  }
  EXPECT_EQ(strategy->GetQueuedCount(), 1u);
  recorder.gate.Open();
  ASSERT_TRUE(recorder.records.WaitFor(66));
  records = recorder.records.Get();
  EXPECT_EQ(records[64].message, u"block");
  EXPECT_EQ(records[65].message, u"e65");
  EXPECT_NE(records[65].threadId, self);
  KSDeleteObject(strategy);
}

TEST_F(KSStrategyTest, BackgroundBufferSizeBelowTheQueueDeliversIt) {
  auto* strategy = Make<KSLG::Strategy::KSBackgroundStrategy>();
  strategy->SetBufferSize(64);
  Post(strategy, u"block");
  ASSERT_TRUE(recorder.gate.WaitArrived());
  PostAll(strategy, Numbered(u"a", 0, 5));
  EXPECT_EQ(strategy->SetBufferSize(10), 10u);
  EXPECT_EQ(recorder.records.Count(), 0u);
  PostAll(strategy, Numbered(u"b", 0, 5));
  EXPECT_EQ(strategy->GetQueuedCount(), 10u);
  strategy->SetBufferSize(64);
  PostAll(strategy, Numbered(u"c", 0, 10));
  EXPECT_EQ(strategy->SetBufferSize(10), 10u);
  EXPECT_EQ(recorder.records.Count(), 20u);
  EXPECT_EQ(strategy->GetBufferSize(), 10u);
  recorder.gate.Open();
  KSDeleteObject(strategy);
  EXPECT_EQ(recorder.records.Count(), 21u);
}

TEST_F(KSStrategyTest, BackgroundDestructionDeliversEverythingQueued) {
  auto* strategy = Make<KSLG::Strategy::KSBackgroundStrategy>();
  strategy->SetBufferSize(64);
  Post(strategy, u"block");
  ASSERT_TRUE(recorder.gate.WaitArrived());
  PostAll(strategy, Numbered(u"q", 0, 30));
  std::thread opener([&] {
    // The destructor is waiting for the log thread by the time this runs or
    // soon after; either way every queued event must come out.
    recorder.gate.Open();
  });
  KSDeleteObject(strategy);
  opener.join();
  EXPECT_EQ(recorder.records.Count(), 31u);
}

TEST_F(KSStrategyTest, ForegroundAppenderThatLogsDoesNotRecurse) {
  EXPECT_EQ(Manager()->GetLoggingStrategy()->SetBufferSize(99), 0u);
  EXPECT_EQ(Manager()->GetLoggingStrategy()->GetBufferSize(), 0u);
  MemoryAppender* out = AddMemoryAppender(u"out", u"fg");
  KSLG::KSLogHandle echo(u"fg.echo");
  int32_t depth = 0;
  int32_t deepest = 0;
  out->onAppend = [&](const KSLG::KSLogEvent& event) {
    deepest = std::max(deepest, ++depth);
    if (Str(event.message).rfind(u"echo", 0) != 0) KSLG::Info(echo, u"echo of %s", event.message.c_str());
    --depth;
  };
  KSLG::KSLogHandle handle(u"fg");
  KSLG::Info(handle, u"one");
  KSLG::Info(handle, u"two");
  EXPECT_EQ(out->records.Messages(), (std::vector<std::u16string>{u"one", u"echo of one", u"two", u"echo of two"}));
  EXPECT_EQ(deepest, 1);
}

TEST_F(KSStrategyTest, PollingBufferSizes) {
  auto* strategy = Make<KSLG::Strategy::KSPollingStrategy>();
  // Capacity 0: each Log after the first delivers the one held event.
  Post(strategy, u"p0");
  EXPECT_EQ(recorder.records.Count(), 0u);
  Post(strategy, u"p1");
  EXPECT_EQ(recorder.records.Messages(), std::vector<std::u16string>{u"p0"});
  strategy->Flush();
  EXPECT_EQ(recorder.records.Count(), 2u);

  EXPECT_EQ(strategy->SetBufferSize(64), 64u);
  PostAll(strategy, Numbered(u"h", 0, 10));
  EXPECT_EQ(strategy->SetBufferSize(100), 100u);
  EXPECT_EQ(strategy->SetBufferSize(32), 100u);
  EXPECT_EQ(recorder.records.Count(), 2u);
  EXPECT_EQ(strategy->SetBufferSize(5), 5u);
  EXPECT_EQ(recorder.records.Count(), 12u);
  EXPECT_EQ(strategy->GetHeldCount(), 0u);
  PostAll(strategy, Numbered(u"z", 0, 3));
  KSDeleteObject(strategy);
  EXPECT_EQ(recorder.records.Count(), 15u);
}

TEST_F(KSStrategyTest, AsyncFlushesRunOneWriterAtATime) {
  auto* strategy = Make<KSLG::Strategy::KSAsyncPollingStrategy>();
  strategy->Flush();
  strategy->FlushAndWait(true);
  EXPECT_EQ(strategy->GetWriterCount(), 2u);
  EXPECT_EQ(recorder.records.Count(), 0u);
  EXPECT_EQ(strategy->SetBufferSize(16), 16u);
  for (int32_t round = 0; round < 5; ++round) {
    PostAll(strategy, Numbered(u"r", round * 10, 10));
    strategy->Flush();
  }
  strategy->FlushAndWait(true);
  const std::vector<Record> records = recorder.records.Get();
  ASSERT_EQ(records.size(), 50u);
  const uint32_t self = KSKR::KSThread::GetCurrentThreadId();
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].message, u"r" + Number(static_cast<int64_t>(i)));
    EXPECT_NE(records[i].threadId, self);
  }
  EXPECT_EQ(recorder.maxInside.load(), 1);
  KSDeleteObject(strategy);
}

TEST_F(KSStrategyTest, AsyncShrinkingKeepsEveryEvent) {
  auto* strategy = Make<KSLG::Strategy::KSAsyncPollingStrategy>();
  EXPECT_EQ(strategy->SetBufferSize(64), 64u);
  PostAll(strategy, Numbered(u"s", 0, 20));
  EXPECT_EQ(strategy->SetBufferSize(8), 8u);
  EXPECT_EQ(recorder.records.Count(), 20u) << "delivered on this thread";
  PostAll(strategy, Numbered(u"t", 0, 3));
  KSDeleteObject(strategy);
  EXPECT_EQ(recorder.records.Count(), 23u) << "the destructor delivers what is left";
}

// The writer thread's appender logs into a full buffer: the flush that
// triggers must not wait for the writer itself.
class KSAsyncStrategyTest : public LoggingTest {
protected:
  const char* StrategyName() const override { return "KSAsyncPollingStrategy"; }
};

TEST_F(KSAsyncStrategyTest, WriterThatLogsNeverWaitsForItself) {
  auto* strategy = static_cast<KSLG::Strategy::KSAsyncPollingStrategy*>(Manager()->GetLoggingStrategy());
  ASSERT_EQ(strategy->GetBufferSize(), 64u);
  MemoryAppender* out = AddMemoryAppender(u"out", u"as");
  KSLG::KSLogHandle echo(u"as.echo");
  // The 65th echo finds the writer's new front buffer full.
  constexpr int32_t kEchoes = 70;
  out->onAppend = [&](const KSLG::KSLogEvent& event) {
    if (Str(event.message) != u"go") return;
    for (int32_t i = 0; i < kEchoes; ++i)
      KSLG::Info(echo, u"echo %d", i);
  };
  KSLG::KSLogHandle handle(u"as");
  KSLG::Info(handle, u"go");
  auto done = std::async(std::launch::async, [&] {
    strategy->FlushAndWait(true);
    strategy->FlushAndWait(true);
  });
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "the asynchronous writer waits for itself\n");
    std::_Exit(1);
  }
  std::vector<std::u16string> expected = {u"go"};
  for (const std::u16string& text : Numbered(u"echo ", 0, kEchoes))
    expected.push_back(text);
  EXPECT_EQ(out->records.Messages(), expected);
}

// Four producers against a queue that is always full, with an appender that
// logs for every event it writes.
class KSBackgroundStressTest : public LoggingTest {
protected:
  const char* StrategyName() const override { return "KSBackgroundStrategy"; }
  // Room for every event at once: a full message heap drops events, which
  // is not what this test looks at.
  void Configure(KSLG::KSLogManagerSettings& settings) const override {
    settings.heapSize = 0x400000;
    settings.messageHeapSize = 0x300000;
  }
};

TEST_F(KSBackgroundStressTest, ProducersAndALoggingAppenderNeverDeadlock) {
  constexpr int32_t kProducers = 4;
  constexpr int32_t kEach = 400;
  MemoryAppender* out = AddMemoryAppender(u"out", u"prod");
  MemoryAppender* echoes = AddMemoryAppender(u"echoes", u"echo");
  repository->CreateCategory(u"prod")->SetTerminating(true);
  repository->CreateCategory(u"echo")->SetTerminating(true);
  KSLG::KSLogHandle echo(u"echo");
  out->onAppend = [&](const KSLG::KSLogEvent& event) { KSLG::Info(echo, u"echo %s", event.message.c_str()); };

  auto run = std::async(std::launch::async, [&] {
    std::vector<std::thread> producers;
    for (int32_t p = 0; p < kProducers; ++p)
      producers.emplace_back([p] {
        KSLG::KSLogHandle handle(u"prod");
        for (int32_t i = 0; i < kEach; ++i)
          KSLG::Info(handle, u"%d:%d", p, i);
      });
    for (std::thread& producer : producers)
      producer.join();
    Manager()->Flush();
  });
  if (run.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "background strategy deadlocked\n");
    std::_Exit(1);
  }
  ASSERT_TRUE(out->records.WaitFor(kProducers * kEach));
  ASSERT_TRUE(echoes->records.WaitFor(kProducers * kEach));
  // Every event exactly once.
  std::vector<std::vector<int32_t>> seen(kProducers, std::vector<int32_t>(kEach, 0));
  for (const std::u16string& message : out->records.Messages()) {
    const std::string text(message.begin(), message.end());
    const int32_t p = std::atoi(text.c_str());
    const int32_t i = std::atoi(text.c_str() + text.find(':') + 1);
    ASSERT_TRUE(p >= 0 && p < kProducers && i >= 0 && i < kEach) << text;
    ++seen[p][i];
  }
  for (const std::vector<int32_t>& producer : seen)
    for (int32_t count : producer)
      EXPECT_EQ(count, 1);
  EXPECT_EQ(echoes->records.Count(), static_cast<size_t>(kProducers * kEach));
}

} // namespace
