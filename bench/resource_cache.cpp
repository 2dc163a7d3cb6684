// Reading 1000 cached files of 16 KiB out of the system cache file, against
// plain positioned reads of the same ranges from the same file. Both read
// from the page cache after the first pass, so the difference is the cache
// system's own cost per read (range checks, and in the look-up variant the
// path digest and the index).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/io/device/KSHostPath.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/cache/CacheSystem.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"
#include "platform/os/fs/HostFolders.h"

namespace {

constexpr int kEntries = 1000;
constexpr uint64_t kEntrySize = 16 * 1024;

class CachedFiles {
public:
  CachedFiles() {
    if (!platform::os::CreateTemporaryFolder("morvath-bench-cache-", folder_)) std::abort();
    platform::os::HostFolders folders = platform::os::GetHostFolderOverrides();
    folders.temp = folder_ + "/";
    platform::os::SetHostFolderOverrides(folders);
    system_ = KSNewObject<KSRSD::CacheSystem>(KSGetRuntimeHeapAllocator());
    if (!system_->OpenCacheSystem(nullptr)) std::abort();
    std::vector<char> bytes(kEntrySize);
    for (int i = 0; i < kEntries; ++i) {
      for (uint64_t b = 0; b < kEntrySize; ++b)
        bytes[b] = static_cast<char>(b * 13 + i);
      KSTX::KSWString path(KSGetRuntimeHeapAllocator());
      path.Format(u"data:/bench/file%04d.bin", i);
      paths_.emplace_back(path.data(), path.size());
      KSRSD::CacheEntryWriter writer;
      system_->BeginEntry(path.c_str(), kEntrySize, &writer);
      if (system_->WriteEntry(&writer, bytes.data(), kEntrySize) != 0) std::abort();
      system_->CommitEntry(&writer);
      entries_.push_back(system_->FindEntry(path.c_str()));
      if (!entries_.back()) std::abort();
    }
    if (platform::os::OpenFile((folder_ + "/cache.bin").c_str(), platform::os::kFileRead, &raw_) !=
        platform::os::FileError::None)
      std::abort();
  }
  ~CachedFiles() {
    platform::os::CloseFile(raw_);
    system_->ReleaseCacheSystem();
    platform::os::RemoveTree(folder_.c_str());
  }

  KSRSD::CacheSystem* System() const { return system_; }
  const std::vector<const KSRSD::CacheEntry*>& Entries() const { return entries_; }
  const std::vector<std::u16string>& Paths() const { return paths_; }
  int32_t Raw() const { return raw_; }

private:
  std::string folder_;
  KSRSD::CacheSystem* system_ = nullptr;
  std::vector<const KSRSD::CacheEntry*> entries_;
  std::vector<std::u16string> paths_;
  int32_t raw_ = platform::os::kInvalidFileHandle;
};

const CachedFiles& Files() {
  static CachedFiles files;
  return files;
}

void BM_CacheReadEntry(benchmark::State& state) {
  const CachedFiles& files = Files();
  std::vector<char> buffer(kEntrySize);
  for (auto _ : state) {
    for (const KSRSD::CacheEntry* entry : files.Entries())
      if (files.System()->ReadEntry(entry, 0, buffer.data(), kEntrySize) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kEntrySize);
}
BENCHMARK(BM_CacheReadEntry);

void BM_CacheFindAndReadEntry(benchmark::State& state) {
  const CachedFiles& files = Files();
  std::vector<char> buffer(kEntrySize);
  for (auto _ : state) {
    for (const std::u16string& path : files.Paths()) {
      const KSRSD::CacheEntry* entry = files.System()->FindEntry(path.c_str());
      if (files.System()->ReadEntry(entry, 0, buffer.data(), kEntrySize) != 0) state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kEntrySize);
}
BENCHMARK(BM_CacheFindAndReadEntry);

void BM_RawPread(benchmark::State& state) {
  const CachedFiles& files = Files();
  std::vector<char> buffer(kEntrySize);
  for (auto _ : state) {
    for (const KSRSD::CacheEntry* entry : files.Entries()) {
      uint32_t done = 0;
      if (platform::os::ReadFileAt(files.Raw(), entry->offset, buffer.data(), kEntrySize, &done) !=
              platform::os::FileError::None ||
          done != kEntrySize)
        state.SkipWithError("positioned read failed");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kEntrySize);
}
BENCHMARK(BM_RawPread);

} // namespace
