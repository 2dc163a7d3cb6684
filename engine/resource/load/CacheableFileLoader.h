#pragma once
// The second loader, thread "Core.Res.CacheableFileLoader": it reads like
// the plain loader, serves files from the system cache (the cache file, or
// the per-file cache directory when there is no cache file) and writes the
// chunks that either loader forwards for caching into it.
#include <atomic>
#include <cstdint>
#include <optional>

#include "engine/io/file/KSFileOutputStream.h"
#include "engine/resource/cache/CacheManager.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/resource/load/CacheWriteRequest.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {

// A change of a cache group: disable (flag nonzero) or enable caching.
struct CacheGroupCommand {
  void (*callback)(int32_t groupId, uint8_t flag, uint64_t userValue) = nullptr;
  uint64_t userValue = 0;
  int32_t groupId = -1;
  uint8_t flag = 0;
};

class CacheableFileLoader : public FileLoader {
public:
  CacheableFileLoader();
  ~CacheableFileLoader() override;

  void Run(KSKR::KSThreadContext& context) override;
  int32_t OpenFile(OpenRequest& request, int32_t* code) override;
  bool Shutdown() override;
  // False when the allocator or the post-processor array is null.
  virtual bool InitializeCacheable(KSKR::KSAllocator* allocator, bool cacheEnabled, int32_t subdirectoryCount,
                                   PostProcessor* postProcessors, uint64_t postProcessorCount, WorkBufferPool* pool,
                                   CacheSystem* cacheSystem, DecompressTaskList* taskList);

  // From either loader's thread: queues the chunk (chunk status 4).
  bool RequestCacheWrite(const CacheWriteRequest& request);
  void TakeCacheWrites(KSUT::KSVector<CacheWriteRequest>& out);
  void RunCacheWrites(KSUT::KSVector<CacheWriteRequest>& requests);
  void QueueGroupCommand(const int32_t* groupId, uint8_t flag,
                         void (*callback)(int32_t groupId, uint8_t flag, uint64_t userValue), uint64_t userValue);
  void ProcessGroupCommands();

  CacheManager& GetCacheManager() { return cacheManager_; }

protected:
  bool IsCacheableLoader() const override { return true; }
  void* AcquireChunkBuffer() override;
  void RunOwnCacheWrites() override;

private:
  struct FileWriter {
    const char16_t* fileKey = nullptr;
    KSIO::KSFile* file = nullptr;
    KSIO::KSFileOutputStream stream;
  };
  struct EntryWriter {
    const char16_t* fileKey = nullptr;
    CacheEntryWriter writer;
  };

  void WriteCacheChunk(const CacheWriteRequest& request);
  void WriteCacheFile(const CacheWriteRequest& request);
  void WriteCacheEntry(const CacheWriteRequest& request);
  bool IsBeingWritten(const char16_t* path) const;
  bool IsGroupDisabled(int32_t groupId);
  // Ends the copy of a file in either back end: a half-written cache file
  // is removed, an entry is abandoned, the writer is freed.
  void AbandonCopy(const char16_t* fileKey);
  // A chunk of a file that is not copied: its block goes back and its last
  // chunk still ends the cache work of the transfer.
  void SkipChunk(const CacheWriteRequest& request);
  bool IsSkipped(const char16_t* fileKey) const;
  void ForgetSkipped(const char16_t* fileKey);
  // For a request the thread will never run (shutdown): frees what it holds
  // and answers whoever waits for it.
  void DropRequest(const CacheWriteRequest& request);

  CacheManager cacheManager_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> cacheQueueLock_;
  std::optional<KSUT::KSVector<CacheWriteRequest>> cacheQueue_;
  // Cache writes queued and not yet taken; a loader waiting for a pool block
  // gives up when this is not 0, since only its own thread writes them.
  std::atomic<uint32_t> pendingCacheWrites_{0};
  std::optional<KSUT::KSVector<int32_t>> disabledGroups_;
  std::optional<KSUT::KSVector<CacheGroupCommand>> groupCommands_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> groupLock_;
  FileWriter fileWriters_[2];
  EntryWriter entryWriters_[2];
  // Files whose copy was not started or was abandoned while their chunks
  // still come (both writers busy, or a group disabled or enabled mid-file);
  // only the loader's thread touches it.
  std::optional<KSUT::KSVector<const char16_t*>> skipped_;
};

} // namespace KSRSD
