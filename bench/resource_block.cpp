// A 64 MiB "EDGE" container (64 KiB raw deflate blocks padded to 16 bytes,
// written by the engine's DCX writer) read by the file loader in
// "Core.Resource.OnceReadSize" chunks and decompressed by a post-processor,
// against a raw inflate of the same blocks from memory into the same
// destination. The file is written once and stays in the page cache; the
// set-up follows bench/resource_load.cpp.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/compression/KSBigEndian.h"
#include "engine/compression/dcx/KSSimpleCompressionUtility.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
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

constexpr size_t kPlainSize = 64u << 20;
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

std::string Folder() {
  char name[] = "/tmp/morvath-block-bench-XXXXXX";
  const char* made = mkdtemp(name);
  return std::string(made ? made : "/tmp");
}

struct Block {
  uint64_t offset; // in the container
  uint32_t stored;
  bool compressed;
};

struct EdgeFile {
  std::string path;
  Bytes container;
  std::vector<Block> blocks;
};

const EdgeFile& Edge() {
  static const EdgeFile file = [] {
    EdgeFile f;
    const Bytes plain = MakeText(kPlainSize);
    KSCM::KSSimpleCompressionUtility writer;
    KSIO::KSMemoryOutputStream output(nullptr, plain.size() / 2, true);
    if (!writer.SetAttribute("algorithm=deflate_edge;level=6", nullptr) ||
        !writer.OpenBufferToStream(plain.data(), static_cast<uint32_t>(plain.size()), &output))
      return f;
    int32_t result;
    while ((result = writer.EncodeStep(0)) == 0) {
    }
    if (result != 1) return f;
    const uint8_t* data = static_cast<const uint8_t*>(output.GetData());
    f.container.assign(data, data + writer.GetContainerSize());
    // The block table, to inflate the same blocks without the pipeline.
    const uint8_t* c = f.container.data();
    const uint64_t dataOffset = KSCM::LoadBE32(c + 20);
    const uint8_t* table = c + KSCM::LoadBE32(c + 16) + 8;
    const uint32_t count = KSCM::LoadBE32(table + 28);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = table + 36 + 16 * i;
      f.blocks.push_back({dataOffset + KSCM::LoadBE64(e), KSCM::LoadBE32(e + 8), (KSCM::LoadBE32(e + 12) & 1) != 0});
    }
    f.path = Folder() + "/edge.dcx";
    const int fd = open(f.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (size_t at = 0; fd >= 0 && at < f.container.size();) {
      const ssize_t n = write(fd, f.container.data() + at, f.container.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
    return f;
  }();
  return file;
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
    // The loader's read ends first, then the post-processor's decoding.
    task.WaitFor(2);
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

void BM_EdgeFile_LoaderAndPostProcessor(benchmark::State& state) {
  const EdgeFile& edge = Edge();
  if (edge.container.empty()) {
    state.SkipWithError("the container could not be written");
    return;
  }
  const std::u16string path(edge.path.begin(), edge.path.end());
  Bytes destination(kPlainSize);
  Pipeline pipeline;
  for (auto _ : state) {
    if (!pipeline.Load(path, destination.data(), edge.container.size(), destination.size()))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
}
BENCHMARK(BM_EdgeFile_LoaderAndPostProcessor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeFile_RawInflate(benchmark::State& state) {
  const EdgeFile& edge = Edge();
  if (edge.container.empty()) {
    state.SkipWithError("the container could not be written");
    return;
  }
  Bytes destination(kPlainSize);
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  for (auto _ : state) {
    uint8_t* out = destination.data();
    size_t left = destination.size();
    for (const Block& b : edge.blocks) {
      const uint8_t* in = edge.container.data() + b.offset;
      if (!b.compressed) {
        std::memcpy(out, in, b.stored);
        out += b.stored;
        left -= b.stored;
        continue;
      }
      inflateReset(&z);
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = b.stored;
      z.next_out = out;
      z.avail_out = static_cast<uInt>(left);
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) {
        state.SkipWithError("inflate failed");
        break;
      }
      out = z.next_out;
      left = z.avail_out;
    }
    benchmark::DoNotOptimize(destination.data());
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
}
BENCHMARK(BM_EdgeFile_RawInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
