// Logging costs: a call below the category's level against an empty call, a
// simple-layout line into memory against snprintf and memcpy of the same
// text, and four producers through the background strategy against the
// foreground one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/runtime/stream/KSWriter.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSCategory.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/logging/KSLogHandle.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/appender/KSAppender.h"
#include "engine/logging/layout/KSLayout.h"
#include "engine/logging/layout/KSSimpleLayout.h"

namespace {

// A writer over a fixed buffer that starts again at every event.
class MemoryWriter : public KSIO::KSWriter {
public:
  uint64_t WriteBytes(const void* data, uint64_t size) override {
    const uint64_t room = sizeof buffer - used;
    const uint64_t taken = size < room ? size : room;
    std::memcpy(buffer + used, data, taken);
    used += taken;
    return taken;
  }
  void Flush() override {}
  void Close() override {}
  bool IsOpen() override { return true; }

  char buffer[1024];
  uint64_t used = 0;
};

class MemoryAppender : public KSLG::KSAppender {
public:
  MemoryAppender() : KSLG::KSAppender(u"memory", nullptr, KSGetRuntimeHeapAllocator()) {}
  void DoAppend(const KSLG::KSLogEvent& event) override {
    writer.used = 0;
    layout_->Format(event, writer);
    delivered.fetch_add(1, std::memory_order_relaxed);
  }
  MemoryWriter writer;
  std::atomic<int64_t> delivered{0};
};

__attribute__((noinline)) void EmptyCall(KSLG::KSLogHandle*, const char16_t*, int32_t) { asm volatile(""); }

void BM_EmptyOutOfLineCall(benchmark::State& state) {
  KSLG::KSLogHandle handle(u"x");
  int32_t i = 0;
  for (auto _ : state) {
    EmptyCall(&handle, u"value %d", i++);
  }
}
BENCHMARK(BM_EmptyOutOfLineCall);

// Logging on and the category at WARN: a DEBUG call is two comparisons.
void BM_DisabledCategoryCall(benchmark::State& state) {
  KSLG::KSLoggingEnabled.store(true);
  KSLG::KSLogManager* manager = KSLG::KSLogManager::GetInstance();
  manager->GetCategoryRepository()->CreateCategory(u"bench.off")->SetLevel(KSLG::KS_LOG_LEVEL_WARN);
  KSLG::KSLogHandle handle(u"bench.off");
  int32_t i = 0;
  for (auto _ : state) {
    KSLG::Debug(handle, u"value %d", i++);
    benchmark::ClobberMemory();
  }
  manager->Finalize();
  KSLG::KSLoggingEnabled.store(false);
}
BENCHMARK(BM_DisabledCategoryCall);

struct LineFixture {
  LineFixture(uint8_t characterSet) : event(KSGetRuntimeHeapAllocator(), KSGetRuntimeHeapAllocator()) {
    layout.SetCharacterSetCode(characterSet);
    appender.SetLayout(&layout);
    event.level = KSLG::KS_LOG_LEVEL_INFO;
    event.eventCategory.assign(u"Game.Field");
    event.message.assign(u"character 12 reached the gate");
    event.threadId = 0x1a2c;
  }
  KSLG::KSSimpleLayout layout;
  MemoryAppender appender;
  KSLG::KSLogEvent event;
};

void BM_SimpleLayoutLineUtf8(benchmark::State& state) {
  LineFixture fixture(CS_UTF8);
  for (auto _ : state) {
    fixture.appender.DoAppend(fixture.event);
    benchmark::DoNotOptimize(fixture.appender.writer.buffer);
  }
}
BENCHMARK(BM_SimpleLayoutLineUtf8);

void BM_SimpleLayoutLineUtf16(benchmark::State& state) {
  LineFixture fixture(CS_UTF16);
  for (auto _ : state) {
    fixture.appender.DoAppend(fixture.event);
    benchmark::DoNotOptimize(fixture.appender.writer.buffer);
  }
}
BENCHMARK(BM_SimpleLayoutLineUtf16);

void BM_SnprintfAndMemcpy(benchmark::State& state) {
  char text[256];
  char out[1024];
  const char* word = "INFO";
  const char* category = "Game.Field";
  const char* message = "character 12 reached the gate";
  uint32_t thread = 0x1a2c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(word);
    const int n = std::snprintf(text, sizeof text, "[%s]  %s [thread:0x%x] %s \n", word, category, thread, message);
    std::memcpy(out, text, static_cast<size_t>(n));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SnprintfAndMemcpy);

// Four threads log 2000 events each to a memory appender; the time runs
// until every event has been written.
void RunProducers(benchmark::State& state, const char* strategyName) {
  KSLG::KSLoggingEnabled.store(true);
  KSLG::KSLogManager* manager = KSLG::KSLogManager::GetInstance();
  KSLG::KSLogManagerSettings settings;
  settings.strategyClassName = strategyName;
  settings.heapSize = 0x400000;
  settings.messageHeapSize = 0x300000;
  manager->Initialize(&settings);
  KSLG::KSCategoryRepository* repository = manager->GetCategoryRepository();
  MemoryAppender* appender = KSNewObject<MemoryAppender>(manager->GetLoggingAllocator());
  repository->AddAppender(appender);
  appender->SetLayout(repository->GetLayout(nullptr));
  KSLG::KSCategory* category = repository->CreateCategory(u"bench.producers");
  category->AddAppender(appender);
  category->SetTerminating(true);
  constexpr int32_t kThreads = 4;
  constexpr int32_t kEach = 2000;
  for (auto _ : state) {
    const int64_t target = appender->delivered.load() + kThreads * kEach;
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        KSLG::KSLogHandle handle(u"bench.producers");
        for (int32_t i = 0; i < kEach; ++i)
          KSLG::Info(handle, u"producer %d event %d", t, i);
      });
    for (std::thread& thread : threads)
      thread.join();
    manager->Flush();
    while (appender->delivered.load() < target)
      std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kEach);
  manager->Finalize();
  KSLG::KSLoggingEnabled.store(false);
}

void BM_FourProducersForeground(benchmark::State& state) { RunProducers(state, "KSForegroundStrategy"); }
BENCHMARK(BM_FourProducersForeground)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FourProducersBackground(benchmark::State& state) { RunProducers(state, "KSBackgroundStrategy"); }
BENCHMARK(BM_FourProducersBackground)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
