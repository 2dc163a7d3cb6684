#pragma once
// The pieces the resource-loading benchmarks share: a scratch folder, whole
// files written through the platform layer, and the loader with its pool and
// one post-processor driven the way a transfer task drives them.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/load/LoaderClient.h"
#include "engine/resource/load/LoaderStatus.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"

namespace resbench {

using Bytes = std::vector<uint8_t>;

constexpr size_t kChunk = 64u << 10;

// Text-like bytes that deflate about as well as game data does.
inline Bytes MakeText(size_t n) {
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

// One scratch folder per process.
inline const std::string& Folder() {
  static const std::string folder = [] {
    std::string made;
    return platform::os::CreateTemporaryFolder("morvath-resource-bench-", made) ? made : std::string("/tmp");
  }();
  return folder;
}

inline bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  int32_t handle = platform::os::kInvalidFileHandle;
  if (platform::os::OpenFile(path.c_str(), platform::os::kFileWrite | platform::os::kFileCreate, &handle) !=
      platform::os::FileError::None)
    return false;
  bool ok = platform::os::TruncateFile(handle) == platform::os::FileError::None;
  for (size_t at = 0; ok && at < size;) {
    uint32_t done = 0;
    const uint32_t step = static_cast<uint32_t>(std::min<size_t>(size - at, 1u << 30));
    ok = platform::os::WriteFileAt(handle, at, data + at, step, &done) == platform::os::FileError::None && done > 0;
    at += done;
  }
  platform::os::CloseFile(handle);
  return ok;
}

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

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

inline const char16_t* BenchName() { return u"KS.Core.Resource.Performance.BDVD"; }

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

} // namespace resbench
