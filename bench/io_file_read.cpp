// Reading a large file through the engine (KSFile and a file input stream in
// 64 KiB reads) against a plain loop of positioned reads of the same size.
// Both read from the page cache after the first pass, so the difference is
// the engine's own cost per read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"

namespace {

constexpr uint64_t kChunk = 64 * 1024;

uint64_t FileSize() {
  // MORVATH_BENCH_IO_MIB picks a smaller file where disk space is short.
  const char* mib = std::getenv("MORVATH_BENCH_IO_MIB");
  const uint64_t size = mib ? std::strtoull(mib, nullptr, 10) : 256;
  return (size ? size : 256) << 20;
}

class BenchFile {
public:
  BenchFile() {
    if (!platform::os::CreateTemporaryFolder("morvath-bench-io-", folder_)) std::abort();
    path_ = folder_ + "/data.bin";
    int32_t handle = -1;
    if (platform::os::OpenFile(path_.c_str(), platform::os::kFileWrite | platform::os::kFileCreate, &handle) !=
        platform::os::FileError::None)
      std::abort();
    std::vector<char> chunk(kChunk);
    for (uint64_t i = 0; i < chunk.size(); ++i)
      chunk[i] = static_cast<char>(i * 131 + 7);
    for (uint64_t written = 0; written < FileSize(); written += kChunk) {
      uint32_t done = 0;
      if (platform::os::WriteFile(handle, chunk.data(), kChunk, &done) != platform::os::FileError::None) std::abort();
    }
    platform::os::CloseFile(handle);
  }
  ~BenchFile() { platform::os::RemoveTree(folder_.c_str()); }
  const std::string& Path() const { return path_; }

private:
  std::string folder_;
  std::string path_;
};

const BenchFile& File() {
  static BenchFile file;
  return file;
}

void BM_KSFileStreamRead(benchmark::State& state) {
  KSTX::KSWString path(KSGetRuntimeHeapAllocator());
  KSIOD::FromHostText(File().Path(), path);
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    KSIO::KSFile file(path.c_str(), nullptr);
    KSIO::KSFileInputStream stream(&file, false);
    uint64_t total = 0;
    for (;;) {
      const int32_t count = stream.Read(buffer.data(), kChunk);
      if (count <= 0) break;
      total += static_cast<uint64_t>(count);
    }
    if (total != FileSize()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}
BENCHMARK(BM_KSFileStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPositionedRead(benchmark::State& state) {
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    int32_t handle = -1;
    if (platform::os::OpenFile(File().Path().c_str(), platform::os::kFileRead, &handle) !=
        platform::os::FileError::None) {
      state.SkipWithError("open failed");
      break;
    }
    uint64_t total = 0;
    for (;;) {
      uint32_t done = 0;
      platform::os::ReadFileAt(handle, total, buffer.data(), kChunk, &done);
      if (done == 0) break;
      total += done;
    }
    platform::os::CloseFile(handle);
    if (total != FileSize()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}
BENCHMARK(BM_PlainPositionedRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
