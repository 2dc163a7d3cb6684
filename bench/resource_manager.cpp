// The whole pipeline behind the resource manager against what one thread
// does alone with the same files:
// - 1000 DCX files (256 KiB plain, deflate) and 1000 plain 64 KiB files
//   loaded through one file queue of the manager, a sliding window of
//   requests in flight, each output buffer taken from a counting allocator;
// - the same files by open, one positioned read, inflate and close on the
//   calling thread;
// - what the idle pipeline costs: process processor time over 2 s while the
//   manager's threads wait for work.
// The files are written once and stay in the page cache.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ResourcePipelineBench.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/kernel/heap/KSBiHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "platform/os/time/Clock.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"
#include "platform/os/process/Memory.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "platform/os/process/ProcessCpuTime.h"
#include "platform/os/thread/Sync.h"
#include "platform/os/thread/Thread.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/support/TestAllocator.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFileCount = 1000;
constexpr size_t kDcxPlainSize = 256u << 10;
constexpr size_t kPlainSize = 64u << 10;
// Requests in flight: below the game's 256 infos, so none is refused.
constexpr uint32_t kWindow = 192;

struct FileSet {
  std::vector<std::u16string> enginePaths;
  std::vector<std::string> hostPaths;
  uint64_t plainBytes = 0;
};

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const std::string& Folder() {
  static const std::string folder = [] {
    std::string made;
    if (!platform::os::CreateTemporaryFolder("morvath-resmgr-bench-", made)) made = "/tmp";
    return made + "/";
  }();
  return folder;
}

// Gone at exit with everything in it. The folder's name is made first, so it
// is destroyed after the remover has used it.
struct FolderRemover {
  FolderRemover() { Folder(); }
  ~FolderRemover() {
    if (Folder() != "/tmp/") platform::os::RemoveTree(Folder().c_str());
  }
};

// Outputs come from an engine heap over one area touched in advance, as the
// game's do, so neither side pays the C library's growing and trimming of
// its own heap; both sides use it. Frees reach the heap through the heap
// manager; allocations are counted here.
class OutputHeap : public TestAllocator {
public:
  using Heap = KSKR::KSDynamicHeap<KSKR::KSBiHeapStrategy<KSKR::KSRobustHeap, KSKR::KSMultiThreadingPolicy>>;
  static constexpr size_t kSize = 192u << 20;

  OutputHeap() {
    area_ = platform::os::AlignedAllocate(kSize, 4096);
    if (!area_) return;
    std::memset(area_, 0, kSize);
    if (!heap_.Initialize(area_, kSize, 0)) {
      platform::os::AlignedFree(area_);
      area_ = nullptr;
    }
  }
  ~OutputHeap() override {
    if (area_ && heap_.Finalize()) platform::os::AlignedFree(area_);
  }
  bool IsReady() const { return area_ != nullptr; }
  // Reads do not count as outputs.
  KSKR::KSAllocator* GetAllocatorForReads() { return heap_.GetAllocator(); }
  void* AllocateAligned(size_t size, size_t alignment) override {
    counted.fetch_add(1, std::memory_order_relaxed);
    return heap_.GetAllocator()->AllocateAligned(size, alignment);
  }

  std::atomic<uint64_t> counted{0};

private:
  void* area_ = nullptr;
  Heap heap_;
};

OutputHeap& Outputs() {
  static OutputHeap* heap = new OutputHeap();
  return *heap;
}

bool WriteHostFile(const std::string& path, const Bytes& bytes) {
  return resbench::WriteWholeFile(path, bytes.data(), bytes.size());
}

FileSet MakeFiles(const char* prefix, bool dcx) {
  static FolderRemover remover;
  FileSet set;
  Bytes plain = dcx ? dcxtest::Text(kDcxPlainSize) : Bytes();
  for (uint32_t i = 0; i < kFileCount; ++i) {
    Bytes bytes;
    if (dcx) {
      // Each file its own: a few words of the text change.
      std::memcpy(plain.data() + (i * 4099) % (kDcxPlainSize - 8), &i, sizeof i);
      bytes = dcxtest::Compose(plain, "algorithm=deflate;level=6");
    } else {
      bytes = dcxtest::Random(kPlainSize, i + 1);
    }
    const std::string host = Folder() + prefix + std::to_string(i);
    if (!WriteHostFile(host, bytes)) return FileSet();
    set.hostPaths.push_back(host);
    set.enginePaths.push_back(Utf16(host));
    set.plainBytes += dcx ? kDcxPlainSize : kPlainSize;
  }
  return set;
}

const FileSet& DcxFiles() {
  static const FileSet set = MakeFiles("d", true);
  return set;
}

const FileSet& PlainFiles() {
  static const FileSet set = MakeFiles("p", false);
  return set;
}

// Argument 0 runs with the engine's defaults, 1 with the settings the game
// ships ("Core.Resource.MaxFileLoadNum" 128, "Core.Resource.WorkBufferNum" 4,
// "Core.Resource.CacheType" 1).
void ApplySettings(int64_t shipped) {
  KSSY::KSPropertyTable* table = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
  const char16_t* keys[] = {u"Core.Resource.MaxFileLoadNum", u"Core.Resource.WorkBufferNum",
                            u"Core.Resource.CacheType"};
  const char16_t* values[] = {u"128", u"4", u"1"};
  for (size_t i = 0; i < 3; ++i) {
    if (shipped)
      table->SetString(keys[i], values[i]);
    else
      table->Erase(keys[i]);
  }
}

bool StartManager() {
  // The game's parameters.
  return KSRS::KSResourceManager::Initialize(KSGetRuntimeHeapAllocator(), 0, 0x180000, 256, 256, 10, 0, nullptr,
                                             nullptr, nullptr, nullptr, 0);
}

// Loads every file of the set through one queue; false on any failure.
bool LoadThroughManager(KSRS::KSResourceFileLoadEventQueue* queue, const FileSet& files, bool dcx,
                        KSKR::KSAllocator* output, uint64_t* deliveredBytes) {
  const uint32_t count = static_cast<uint32_t>(files.enginePaths.size());
  std::vector<KSRS::KSResourceFileHandle> handles(count);
  uint32_t issued = 0;
  uint32_t finished = 0;
  KSRS::KSResourceFileLoadEvent event;
  while (finished < count) {
    if (issued < count && issued - finished < kWindow) {
      while (issued < count && issued - finished < kWindow) {
        KSRS::KSResourceFileRequest request(files.enginePaths[issued].c_str(),
                                            reinterpret_cast<void*>(static_cast<uintptr_t>(issued)));
        request.SetTypeByte(dcx ? KSRS::KS_RESOURCE_TYPE_DCX : KSRS::KS_RESOURCE_TYPE_NONE);
        request.SetAllocator(output);
        handles[issued] = queue->RequestFile(request);
        if (!handles[issued].IsValid()) return false;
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
      if (result < 0) return false;
      if (result != 1) continue;
      KSRS::KSResourceFileHandle& handle = handles[owner];
      benchmark::DoNotOptimize(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
      *deliveredBytes += handle.GetBufferSize();
      handle.ReleaseBuffer();
      handle.Reset();
      ++finished;
    }
    // A frame's worth of other work would go here; the pipeline runs on.
    if (!any) KSKR::KSThread::Sleep(100);
  }
  return true;
}

void RunManager(benchmark::State& state, const FileSet& files, bool dcx) {
  ApplySettings(state.range(0));
  if (files.enginePaths.size() != kFileCount || !Outputs().IsReady() || !StartManager()) {
    state.SkipWithError("set-up failed");
    return;
  }
  KSRS::KSResourceFileLoadEventQueue* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  queue->SetPriority(100);
  OutputHeap& output = Outputs();
  const uint64_t countedBefore = output.counted.load();
  uint64_t runs = 0;
  for (auto _ : state) {
    uint64_t delivered = 0;
    if (!LoadThroughManager(queue, files, dcx, &output, &delivered) || delivered != files.plainBytes) {
      state.SkipWithError("a load failed");
      break;
    }
    ++runs;
  }
  KSDeleteObject(queue);
  KSRS::KSResourceManager::Finalize();
  state.SetBytesProcessed(static_cast<int64_t>(files.plainBytes * runs));
  state.counters["files"] = benchmark::Counter(static_cast<double>(kFileCount * runs), benchmark::Counter::kIsRate);
  state.counters["output_allocs_per_file"] =
      runs ? static_cast<double>(output.counted.load() - countedBefore) / static_cast<double>(kFileCount * runs) : 0.0;
}

// Reads the whole file with one positioned read into a block of the
// allocator sized to it (the caller frees it); answers its size, 0 on
// failure.
uint64_t ReadWhole(const std::string& path, KSKR::KSAllocator* allocator, uint8_t** out) {
  *out = nullptr;
  int32_t handle = platform::os::kInvalidFileHandle;
  if (platform::os::OpenFile(path.c_str(), platform::os::kFileRead, &handle) != platform::os::FileError::None) return 0;
  platform::os::FileInfo info;
  uint32_t done = 0;
  bool ok = platform::os::GetFileInfo(handle, &info) == platform::os::FileError::None;
  if (ok) *out = static_cast<uint8_t*>(allocator->AllocateAligned(info.size, 16));
  ok = ok && *out &&
       platform::os::ReadFileAt(handle, 0, *out, static_cast<uint32_t>(info.size), &done) ==
           platform::os::FileError::None;
  platform::os::CloseFile(handle);
  return ok && done == info.size ? info.size : 0;
}

void BM_BaselineDcx(benchmark::State& state) {
  const FileSet& files = DcxFiles();
  if (files.hostPaths.size() != kFileCount || !Outputs().IsReady()) {
    state.SkipWithError("set-up failed");
    return;
  }
  z_stream z{};
  inflateInit(&z);
  uint64_t runs = 0;
  for (auto _ : state) {
    for (const std::string& path : files.hostPaths) {
      // The compressed bytes are read into a block of their own, as the
      // pipeline reads them into its work buffers.
      uint8_t* compressed = nullptr;
      const uint64_t size = ReadWhole(path, Outputs().GetAllocatorForReads(), &compressed);
      KSCM::KSDcxHeadInfo head;
      if (size == 0 || !KSCM::InspectDcxHead(compressed, size, &head) || head.compressedSize > size) {
        if (compressed) KSFindHeapOfAddress(compressed)->Free(compressed);
        state.SkipWithError("not a container");
        break;
      }
      // Each load gets its own output, as a loaded resource does.
      auto* out = static_cast<uint8_t*>(Outputs().AllocateAligned(head.plainSize, 16));
      inflateReset(&z);
      z.next_in = compressed + (size - head.compressedSize);
      z.avail_in = head.compressedSize;
      z.next_out = out;
      z.avail_out = head.plainSize;
      const bool inflated = out && inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == head.plainSize;
      benchmark::DoNotOptimize(out);
      KSFindHeapOfAddress(out)->Free(out);
      KSFindHeapOfAddress(compressed)->Free(compressed);
      if (!inflated) {
        state.SkipWithError("inflate failed");
        break;
      }
    }
    ++runs;
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(files.plainBytes * runs));
  state.counters["files"] = benchmark::Counter(static_cast<double>(kFileCount * runs), benchmark::Counter::kIsRate);
}

void BM_BaselinePlain(benchmark::State& state) {
  const FileSet& files = PlainFiles();
  if (files.hostPaths.size() != kFileCount || !Outputs().IsReady()) {
    state.SkipWithError("set-up failed");
    return;
  }
  uint64_t runs = 0;
  for (auto _ : state) {
    for (const std::string& path : files.hostPaths) {
      uint8_t* out = nullptr;
      const uint64_t size = ReadWhole(path, &Outputs(), &out);
      benchmark::DoNotOptimize(out);
      if (out) KSFindHeapOfAddress(out)->Free(out);
      if (size != kPlainSize) {
        state.SkipWithError("read failed");
        break;
      }
    }
    ++runs;
  }
  state.SetBytesProcessed(static_cast<int64_t>(files.plainBytes * runs));
  state.counters["files"] = benchmark::Counter(static_cast<double>(kFileCount * runs), benchmark::Counter::kIsRate);
}

void BM_ManagerDcx(benchmark::State& state) { RunManager(state, DcxFiles(), true); }
void BM_ManagerPlain(benchmark::State& state) { RunManager(state, PlainFiles(), false); }

// Processor time of the whole process over 2 s of sleep, as a share of one
// processor.
double IdleShare() {
  const uint64_t cpuBefore = platform::os::GetProcessCpuTimeNanoseconds();
  const int64_t wallBefore = platform::os::PerformanceCounter();
  KSKR::KSThread::Sleep(2000000);
  const uint64_t cpu = platform::os::GetProcessCpuTimeNanoseconds() - cpuBefore;
  const double wallSeconds = static_cast<double>(platform::os::PerformanceCounter() - wallBefore) /
                             static_cast<double>(platform::os::PerformanceFrequency());
  return 100.0 * static_cast<double>(cpu) * 1e-9 / wallSeconds;
}

uint32_t WaitForRelease(void* event) {
  static_cast<platform::os::Event*>(event)->Wait(platform::os::kInfinite);
  return 0;
}

// The same without a manager, with as many threads as the pipeline has
// blocked on an event: what the process costs anyway on this machine (a
// virtual machine may charge a blocked thread a little).
void BM_IdleProcessCpu(benchmark::State& state) {
  platform::os::Event release(true, false);
  std::vector<std::unique_ptr<platform::os::Thread>> threads;
  for (int64_t i = 0; i < state.range(0); ++i) {
    threads.push_back(std::make_unique<platform::os::Thread>());
    threads.back()->Create(&WaitForRelease, &release, 0, false);
  }
  KSKR::KSThread::Sleep(200000);
  double share = 0.0;
  for (auto _ : state)
    share = IdleShare();
  release.Set();
  for (auto& thread : threads)
    thread->Join(platform::os::kInfinite);
  state.counters["idle_cpu_percent"] = share;
}

// While the pipeline's threads have nothing to do.
void BM_IdlePipelineCpu(benchmark::State& state) {
  ApplySettings(state.range(0));
  const FileSet& files = PlainFiles();
  if (files.enginePaths.empty() || !StartManager()) {
    state.SkipWithError("set-up failed");
    return;
  }
  KSRS::KSResourceFileLoadEventQueue* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  FileSet one;
  one.enginePaths.push_back(files.enginePaths[0]);
  one.plainBytes = kPlainSize;
  uint64_t delivered = 0;
  // Every thread has run once and gone back to waiting.
  // Not on the output heap: a process holding that much memory pays the
  // kernel's upkeep of it even while asleep, which is not the pipeline's.
  TestAllocator output;
  const bool loaded = LoadThroughManager(queue, one, false, &output, &delivered);
  // The event comes before the threads have wound the load up (closing the
  // file, returning the task); that tail is not idleness.
  while (KSRS::KSResourceManager::IsBusy())
    KSKR::KSThread::Sleep(1000);
  KSKR::KSThread::Sleep(200000);
  double share = 0.0;
  for (auto _ : state)
    share = IdleShare();
  KSDeleteObject(queue);
  KSRS::KSResourceManager::Finalize();
  if (!loaded) state.SkipWithError("the warm-up load failed");
  state.counters["idle_cpu_percent"] = share;
}

} // namespace

// The idle measurements first, before any benchmark has made the output heap.
BENCHMARK(BM_IdleProcessCpu)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_IdlePipelineCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BaselineDcx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerDcx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselinePlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
