// The resource loader threads against the plain baselines, in one binary:
// - a 256 MiB plain file read by the file loader into a destination, in
//   "Core.Resource.OnceReadSize" chunks, against a pread loop of the same
//   chunk size into the same destination;
// - a 64 MiB "DFLT" container read by the file loader and decompressed by a
//   post-processor, against one inflate over the same compressed data.
// Both files are written once and stay in the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/compression/deflate/ZlibCompressionStream.h"
#include "engine/io/stream/KSMemoryOutputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/load/LoaderClient.h"
#include "engine/resource/load/LoaderStatus.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPlainFileSize = 256u << 20;
constexpr size_t kPackedPlainSize = 64u << 20;
constexpr size_t kChunk = 64u << 10;

Bytes MakeText(size_t n) {
  static const char kWords[] = "the quick brown fox jumps over the lazy dog while seven zebras quietly graze; ";
  Bytes out(n);
  uint32_t state = 12345;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    out[i] = (state >> 24) % 23 == 0 ? static_cast<uint8_t>('a' + (state >> 16) % 26)
                                     : static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]);
  }
  return out;
}

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/morvath-resource-bench-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  for (size_t at = 0; fd >= 0 && at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  if (fd >= 0) close(fd);
}

const std::string& PlainFile() {
  static const std::string path = [] {
    std::string p = Folder() + "/plain.bin";
    Bytes data(kPlainFileSize);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < data.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(data.data() + i, &x, 8);
    }
    WriteFile(p, data.data(), data.size());
    return p;
  }();
  return path;
}

struct PackedFile {
  std::string path;
  Bytes container;
  uint32_t head = 0;
};

const PackedFile& Packed() {
  static const PackedFile packed = [] {
    PackedFile f;
    const Bytes plain = MakeText(kPackedPlainSize);
    KSCM::KSProfileChunk profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 6, 0, 0, 1);
    KSCM::Zlib::ZlibCompressionStream stream(&profile, KSGetRuntimeHeapAllocator());
    KSIO::KSMemoryOutputStream output(nullptr, plain.size() / 2, true);
    stream.Open(&output);
    stream.Write(plain.data(), plain.size());
    stream.Close();
    KSCM::KSSizeChunk size;
    stream.GetSizeChunk(&size);
    stream.GetProfileChunk(&profile);
    f.head = KSCM::GetDcxHeadSize(&profile, nullptr);
    f.container.resize(f.head + output.Tell());
    KSCM::WriteDcxHead(f.container.data(), f.container.size(), size, &profile, nullptr);
    std::memcpy(f.container.data() + f.head, output.GetData(), output.Tell());
    f.path = Folder() + "/packed.dcx";
    WriteFile(f.path, f.container.data(), f.container.size());
    return f;
  }();
  return packed;
}

class WaitingTask : public KSRSD::LoaderClient {
public:
  bool Update() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++updates_;
    changed_.notify_all();
    return true;
  }
  int32_t GetState() override { return 6; }
  void NotifyFileOpened() override {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_ = true;
    changed_.notify_all();
  }
  KSRSD::LoadHookObserver* GetHookObserver() override { return nullptr; }
  void WaitForOpen() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return opened_; });
  }
  void WaitFor(int32_t updates) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return updates_ >= updates; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t updates_ = 0;
  bool opened_ = false;
};

const char16_t* BenchName() { return u"KS.Core.Resource.Performance.BDVD"; }

// The loader, its pool and one post-processor, as the transfer-task manager
// sets them up.
struct Pipeline {
  Pipeline() {
    pool.Create(KSGetRuntimeHeapAllocator(), kChunk, 4);
    list.Initialize(KSGetRuntimeHeapAllocator());
    processor.Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu);
    loader.Initialize(KSGetRuntimeHeapAllocator(), &processor, 1, nullptr, &pool, nullptr, &list);
  }
  ~Pipeline() {
    loader.Shutdown();
    processor.Terminate();
  }

  // Opens, reads and closes one file as a transfer task would.
  bool Load(const std::u16string& path, void* destination, uint64_t size, uint64_t uncompressedSize) {
    KSIO::KSFile file(KSGetRuntimeHeapAllocator());
    KSIO::KSFileInputStream stream;
    int32_t openStatus = 0, readStatus = 0, requestStatus = KSRSD::kRequestPending, chunkStatus = KSRSD::kChunkIdle;
    uint8_t pending = 1;
    KSRSD::PostProcessor* loaderWord = nullptr;
    WaitingTask task;
    KSRSD::FileLoader::OpenRequest open;
    open.fileKey = path.c_str();
    open.file = &file;
    open.stream = &stream;
    open.openStatus = &openStatus;
    open.requestStatus = &requestStatus;
    open.ioPending = &pending;
    open.transferTask = &task;
    loader.RequestOpen(open);
    task.WaitForOpen();
    KSRSD::FileLoader::ReadRequest read;
    read.fileKey = path.c_str();
    read.destination = destination;
    read.size = size;
    read.stream = &stream;
    read.readStatus = &readStatus;
    read.chunkStatus = &chunkStatus;
    read.requestStatus = &requestStatus;
    read.uncompressedSize = uncompressedSize;
    read.transferTask = &task;
    read.loaderWord = &loaderWord;
    read.ioPending = &pending;
    loader.RequestRead(read);
    task.WaitFor(1);
    // A compressed file ends on the post-processor, after the loader's read.
    if (uncompressedSize) task.WaitFor(2);
    // The close runs on the loader thread after it has let go of the task.
    KSRSD::FileLoader::CloseRequest close;
    close.fileKey = path.c_str();
    close.stream = &stream;
    close.openStatus = &openStatus;
    close.ioPending = &pending;
    loader.RequestClose(close);
    while (KSAtomicRead(&openStatus) != KSRSD::kClosed)
      std::this_thread::yield();
    return KSAtomicRead(&requestStatus) == KSRSD::kRequestPending && KSAtomicRead(&readStatus) == KSRSD::kReadFinished;
  }

  KSRSD::WorkBufferPool pool;
  KSRSD::DecompressTaskList list;
  KSRSD::PostProcessor processor;
  KSRSD::FileLoader loader{&BenchName};
};

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void BM_PlainFile_Loader(benchmark::State& state) {
  const std::u16string path = Wide(PlainFile());
  Bytes destination(kPlainFileSize);
  Pipeline pipeline;
  for (auto _ : state) {
    if (!pipeline.Load(path, destination.data(), destination.size(), 0)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainFileSize));
}
BENCHMARK(BM_PlainFile_Loader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFile_PreadLoop(benchmark::State& state) {
  const std::string& path = PlainFile();
  Bytes destination(kPlainFileSize);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    for (size_t at = 0; at < destination.size();) {
      const ssize_t n =
          pread(fd, destination.data() + at, std::min(kChunk, destination.size() - at), static_cast<off_t>(at));
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainFileSize));
}
BENCHMARK(BM_PlainFile_PreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackedFile_LoaderAndPostProcessor(benchmark::State& state) {
  const PackedFile& packed = Packed();
  const std::u16string path = Wide(packed.path);
  Bytes destination(kPackedPlainSize);
  Pipeline pipeline;
  for (auto _ : state) {
    if (!pipeline.Load(path, destination.data(), packed.container.size(), destination.size()))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackedPlainSize));
}
BENCHMARK(BM_PackedFile_LoaderAndPostProcessor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackedFile_RawInflate(benchmark::State& state) {
  const PackedFile& packed = Packed();
  Bytes destination(kPackedPlainSize);
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(packed.container.data() + packed.head);
    z.avail_in = static_cast<uInt>(packed.container.size() - packed.head);
    z.next_out = destination.data();
    z.avail_out = static_cast<uInt>(destination.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&z);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackedPlainSize));
}
BENCHMARK(BM_PackedFile_RawInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
