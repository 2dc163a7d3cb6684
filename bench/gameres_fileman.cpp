// The file manager against what it is built from, each baseline beside its
// benchmark:
// - the idle update (2,000 done capsules, empty queues) against a loop of
//   the light-mutex lock/unlock pairs it takes; the update with 512 or 5,000
//   capsules waiting on queue 0 behind a held pipeline;
// - 2,000 files of 4 KiB (half DCX) opened and handed over through the file
//   manager against the same requests on a bare event queue, driven as
//   bench/resource_manager.cpp drives its queue;
// - a load queue's Push and PopFinished against std::deque under std::mutex,
//   each starting empty so that growth is paid inside the loop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/ResourcePipelineBench.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "game/res/FileMan.h"
#include "game/sys/MemoryDomain.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"
#include "platform/os/time/Clock.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/support/CountingNew.h"

namespace {

using namespace NS_PYRN;

KSKR::KSAllocator* Main() { return g_MemoryDomainAllocator[MD_MAIN]; }

// Blocks of the heaps the update could touch, summed.
uint64_t HeapBlocks() {
  uint64_t sum = 0;
  for (int32_t domain : {MD_MAIN, MD_INGAME, MD_CORERES})
    sum += g_MemoryDomainAllocator[domain]->GetAllocatedBlockCount();
  return sum;
}

struct BenchFileCap : FileCap {
  explicit BenchFileCap(FileCapWaiter* waiter) : FileCap(waiter) {}
  // What a parser does first: reach the bytes.
  void OnLoaded() override {
    benchmark::DoNotOptimize(GetHandle().GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
    bytes += GetHandle().GetBufferSize();
  }
  static inline uint64_t bytes = 0;
};

// Requests are lower-cased, so the folder's own path must be: a name the
// disk device finds only by a case-blind search of the folder would time
// that search instead.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string made = "/tmp/morvath-fileman-bench-" + std::to_string(getpid()) + "/";
    platform::os::RemoveTree(made.c_str());
    return platform::os::CreateDirectory(made.c_str()) == platform::os::FileError::None ? made : std::string("/tmp/");
  }();
  return folder;
}

struct FolderRemover {
  ~FolderRemover() {
    if (Folder() != "/tmp/") platform::os::RemoveTree(Folder().c_str());
  }
};

bool WriteHostFile(const std::string& path, const dcxtest::Bytes& bytes) {
  return resbench::WriteWholeFile(path, bytes.data(), bytes.size());
}

constexpr uint32_t kFiles = 2000;
constexpr size_t kFileSize = 4096;

// File i is "f<i>" (odd i) or "f<i>.dcx" (even i); the engine path is the
// name without ".dcx", which the capsule's request appends.
struct FileSet {
  std::vector<std::u16string> names;
  bool ready = false;
};

const FileSet& Files() {
  // The folder's name outlives the remover.
  Folder();
  static FolderRemover remover;
  static const FileSet set = [] {
    FileSet made;
    dcxtest::Bytes plain = dcxtest::Text(kFileSize);
    for (uint32_t i = 0; i < kFiles; ++i) {
      const std::string base = Folder() + "f" + std::to_string(i);
      std::copy_n(reinterpret_cast<const uint8_t*>(&i), sizeof i, plain.begin() + (i * 7) % (kFileSize - 4));
      const bool dcx = i % 2 == 0;
      const dcxtest::Bytes bytes = dcx ? dcxtest::Compose(plain, "algorithm=deflate;level=6") : plain;
      if (!WriteHostFile(base + (dcx ? ".dcx" : ""), bytes)) return made;
      made.names.emplace_back(base.begin(), base.end());
    }
    made.ready = true;
    return made;
  }();
  return set;
}

// The file manager lives for one benchmark; its drain ends whatever is left.
struct ScopedFileMan {
  ScopedFileMan() { FileMan::Create(); }
  ~ScopedFileMan() { FileMan::Destroy(); }
  ScopedFileMan(const ScopedFileMan&) = delete;
  ScopedFileMan& operator=(const ScopedFileMan&) = delete;
};

// Loads every capsule; false when it takes longer than a minute.
bool UpdateUntilDone(const std::vector<BenchFileCap*>& caps, uint64_t* frames, double* worstSeconds) {
  const double tick = 1.0 / static_cast<double>(platform::os::PerformanceFrequency());
  const int64_t giveUp = platform::os::PerformanceCounter() + platform::os::PerformanceFrequency() * 60;
  size_t done = 0;
  while (done < caps.size()) {
    if (platform::os::PerformanceCounter() > giveUp) return false;
    const int64_t start = platform::os::PerformanceCounter();
    FileMan::Update();
    const double seconds = static_cast<double>(platform::os::PerformanceCounter() - start) * tick;
    *worstSeconds = std::max(*worstSeconds, seconds);
    ++*frames;
    const size_t before = done;
    while (done < caps.size() && caps[done]->GetState() == FILECAP_DONE)
      ++done;
    // As the bare queue's loop: a short wait when nothing arrived.
    if (done == before) KSKR::KSThread::Sleep(100);
  }
  return true;
}

std::vector<BenchFileCap*> OpenAll(const FileSet& files) {
  std::vector<BenchFileCap*> caps;
  caps.reserve(kFiles);
  for (uint32_t i = 0; i < kFiles; ++i)
    caps.push_back(FileMan::Open<BenchFileCap>(files.names[i].c_str(), nullptr, 0,
                                               i % 2 == 0 ? uint32_t{FileMan::kOpenCompressed} : 0u));
  return caps;
}

// ---- idle update ----

// Peeks of the two event queues, and one take and one look per load queue.
constexpr int32_t kIdleLockPairs = 2 + 2 * kFileLoadQueueCount;

void BM_FileManIdleUpdate(benchmark::State& state) {
  const FileSet& files = Files();
  if (!files.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  ScopedFileMan man;
  std::vector<BenchFileCap*> caps = OpenAll(files);
  uint64_t frames = 0;
  double worst = 0.0;
  if (!UpdateUntilDone(caps, &frames, &worst)) {
    state.SkipWithError("loads did not end");
    return;
  }
  const uint64_t news = CountedThreadAllocations();
  const uint64_t blocks = HeapBlocks();
  for (auto _ : state)
    FileMan::Update();
  state.counters["allocs_per_update"] =
      static_cast<double>(CountedThreadAllocations() - news) / static_cast<double>(state.iterations());
  state.counters["heap_blocks_delta"] = static_cast<double>(HeapBlocks()) - static_cast<double>(blocks);
  for (BenchFileCap* c : caps)
    FileMan::Release(c);
}
BENCHMARK(BM_FileManIdleUpdate);

void BM_FileManIdleUpdateBaselineLockPairs(benchmark::State& state) {
  KSKR::KSPlainLightMutex locks[kIdleLockPairs];
  for (KSKR::KSPlainLightMutex& lock : locks)
    lock.Initialize();
  for (auto _ : state) {
    for (KSKR::KSPlainLightMutex& lock : locks) {
      lock.Lock(KSKR::KS_INFINITE);
      benchmark::ClobberMemory();
      lock.Unlock();
    }
  }
}
BENCHMARK(BM_FileManIdleUpdateBaselineLockPairs);

// Capsules waiting on queue 0 while the loaders are held: the first update
// issues the window, every later one finds it loading.
void BM_FileManUpdateWithWaitingCapsules(benchmark::State& state) {
  ScopedFileMan man;
  KSRS::KSResourceManager::SetLoaderPause(true);
  std::vector<BenchFileCap*> caps;
  const std::string folder = Folder() + "held";
  for (int64_t i = 0; i < state.range(0); ++i) {
    const std::string path = folder + std::to_string(i);
    caps.push_back(FileMan::Open<BenchFileCap>(std::u16string(path.begin(), path.end()).c_str(), nullptr, 0, 0));
  }
  FileMan::Update();
  for (auto _ : state)
    FileMan::Update();
  state.counters["queued"] = static_cast<double>(FileMan::GetQueue(0)->GetCount());
  for (BenchFileCap* c : caps)
    FileMan::Release(c);
  KSRS::KSResourceManager::SetLoaderPause(false);
}
BENCHMARK(BM_FileManUpdateWithWaitingCapsules)->Arg(512)->Arg(5000);

// ---- 2,000 files ----

void BM_FileManLoad2000(benchmark::State& state) {
  const FileSet& files = Files();
  if (!files.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  ScopedFileMan man;
  if (state.range(0)) FileMan::GetInstance()->batchNum[FileMan::kNormal][0] = static_cast<int32_t>(state.range(0));
  uint64_t frames = 0;
  double worst = 0.0;
  uint64_t runs = 0;
  BenchFileCap::bytes = 0;
  for (auto _ : state) {
    std::vector<BenchFileCap*> caps = OpenAll(files);
    if (!UpdateUntilDone(caps, &frames, &worst)) {
      state.SkipWithError("loads did not end");
      break;
    }
    for (BenchFileCap* c : caps)
      FileMan::Release(c);
    ++runs;
  }
  if (BenchFileCap::bytes != runs * kFiles * kFileSize) state.SkipWithError("bytes missing");
  state.counters["files"] = benchmark::Counter(static_cast<double>(kFiles * runs), benchmark::Counter::kIsRate);
  state.counters["frames_to_drain"] = runs ? static_cast<double>(frames) / static_cast<double>(runs) : 0.0;
  state.counters["worst_update_us"] = worst * 1e6;
}
BENCHMARK(BM_FileManLoad2000)->Arg(0)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same requests with a window of requests in flight: argument 24 is
// the file manager's window on queue 0, 192 the one of the pipeline's own
// benchmark.
void BM_FileManLoad2000BaselineBareQueue(benchmark::State& state) {
  const FileSet& files = Files();
  const uint32_t window = static_cast<uint32_t>(state.range(0));
  // The pipeline as the file manager starts it.
  if (!files.ready || !KSRS::KSResourceManager::Initialize(g_MemoryDomainAllocator[MD_CORERES], 0, 0x180000, 256, 256,
                                                           10, 0, nullptr, nullptr, nullptr, nullptr, 0)) {
    state.SkipWithError("set-up failed");
    return;
  }
  KSRS::KSResourceFileLoadEventQueue* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  queue->SetPriority(100);
  uint64_t runs = 0;
  uint64_t bytes = 0;
  std::vector<KSRS::KSResourceFileHandle> handles(kFiles);
  for (auto _ : state) {
    uint32_t issued = 0;
    uint32_t finished = 0;
    KSRS::KSResourceFileLoadEvent event;
    bool failed = false;
    while (finished < kFiles && !failed) {
      if (issued < kFiles && issued - finished < window) {
        while (issued < kFiles && issued - finished < window) {
          std::u16string path = files.names[issued];
          const bool dcx = issued % 2 == 0;
          if (dcx) path += u".dcx";
          KSRS::KSResourceFileRequest request(path.c_str(), reinterpret_cast<void*>(static_cast<uintptr_t>(issued)));
          request.SetTypeByte(dcx ? 0x83 : 3);
          handles[issued] = queue->RequestFile(request);
          failed = !handles[issued].IsValid();
          ++issued;
        }
        queue->Flush();
      }
      bool any = false;
      while (queue->PeekEvent(event)) {
        any = true;
        const int32_t result = event.GetResult();
        const auto owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.GetOwner()));
        event = KSRS::KSResourceFileLoadEvent();
        queue->DiscardEvent();
        if (result < 0) failed = true;
        if (result != 1 && result != 5) continue;
        KSRS::KSResourceFileHandle& handle = handles[owner];
        benchmark::DoNotOptimize(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
        bytes += handle.GetBufferSize();
        handle.ReleaseBuffer();
        handle.Reset();
        ++finished;
      }
      if (!any) KSKR::KSThread::Sleep(100);
    }
    if (failed) {
      state.SkipWithError("a load failed");
      break;
    }
    ++runs;
  }
  KSDeleteObject(queue);
  KSRS::KSResourceManager::Finalize();
  if (bytes != runs * kFiles * kFileSize) state.SkipWithError("bytes missing");
  state.counters["files"] = benchmark::Counter(static_cast<double>(kFiles * runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileManLoad2000BaselineBareQueue)->Arg(24)->Arg(192)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Push and PopFinished ----

constexpr int32_t kQueued = 5000;

std::vector<BenchFileCap*> LoadedCapsules() {
  std::vector<BenchFileCap*> caps;
  for (int32_t i = 0; i < kQueued; ++i) {
    caps.push_back(KSNewObject<BenchFileCap>(Main(), nullptr));
    caps.back()->SetState(FILECAP_LOADED);
  }
  return caps;
}

void FreeCapsules(std::vector<BenchFileCap*>& caps) {
  for (BenchFileCap* c : caps)
    KSDeleteObject(c);
  caps.clear();
}

void BM_FileLoadQueuePushPop(benchmark::State& state) {
  std::vector<BenchFileCap*> caps = LoadedCapsules();
  for (auto _ : state) {
    // From 512 slots: 5,000 entries double it four times.
    FileLoadQueue queue(0, Main());
    for (BenchFileCap* c : caps)
      queue.Push(c);
    while (FileCap* c = queue.PopFinished())
      benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * kQueued);
  FreeCapsules(caps);
}
BENCHMARK(BM_FileLoadQueuePushPop);

void BM_FileLoadQueuePushPopBaselineDeque(benchmark::State& state) {
  std::vector<BenchFileCap*> caps = LoadedCapsules();
  for (auto _ : state) {
    std::mutex lock;
    std::deque<FileCap*> queue;
    for (BenchFileCap* c : caps) {
      std::lock_guard<std::mutex> hold(lock);
      queue.push_back(c);
    }
    for (;;) {
      FileCap* c = nullptr;
      {
        std::lock_guard<std::mutex> hold(lock);
        if (queue.empty() || queue.front()->GetState() != FILECAP_LOADED) break;
        c = queue.front();
        queue.pop_front();
      }
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueued);
  FreeCapsules(caps);
}
BENCHMARK(BM_FileLoadQueuePushPopBaselineDeque);

} // namespace
