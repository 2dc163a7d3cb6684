#pragma once
// The loader threads of the resource pipeline. A loader opens the input
// streams of transfer tasks, reads their files chunk by chunk (at most the
// once-read size per step) and closes them. A chunk goes straight into the
// transfer's destination, or through a block of the shared work-buffer pool
// to a post-processor (compressed files through the decompression task
// list, enciphered files to the first post-processor) and to the cache
// writer of the cacheable loader when the file is copied into the cache.
//
// Requesters never wait for I/O: requests are copied into shared queues
// under a short lock, and every outcome is reported through the task's
// status words. Reads go before opens and closes; a request marked front
// goes ahead of older reads; every-pass reads advance by one chunk in every
// pass; background (cache-only) reads run only after the loaders have been
// quiet for 0.1 s.
#include <atomic>
#include <cstdint>
#include <optional>

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/resource/load/LoaderTimingRecord.h"
#include "engine/runtime/container/KSDeque.h"

namespace KSRSD {

class CacheableFileLoader;
class CacheSystem;
struct CacheEntry;
class DecompressTaskList;
class LoaderClient;
class PostProcessor;
class WorkBufferHold;
class WorkBufferPool;

class FileLoader : public KSKR::KSRunnable {
public:
  struct ReadRequest {
    // The task's path text; identifies the file by address.
    const char16_t* fileKey = nullptr;
    // Where to seek before the next chunk; -1 none.
    int64_t seekPosition = -1;
    // Each chunk goes to destination + bytes done; null reads into pool blocks.
    void* destination = nullptr;
    uint64_t size = 0;
    uint64_t bytesDone = 0;
    KSIO::KSFileInputStream* stream = nullptr;
    int32_t* readStatus = nullptr;
    // 11 while no cache write of this file is under way.
    int32_t* chunkStatus = nullptr;
    int32_t* requestStatus = nullptr;
    // 2 or 4: every chunk is copied into the cache.
    int32_t cacheMode = 0;
    int32_t patchFlag = 0;
    // Bytes of the file the task read already (the DCX head), put in front
    // of the first chunk of a compressed file.
    const void* headerBytes = nullptr;
    uint64_t headerLength = 0;
    // Non-zero marks the file as compressed.
    uint64_t uncompressedSize = 0;
    // An entry of the cache file to read instead of the stream.
    const CacheEntry* cacheEntry = nullptr;
    // Non-null marks the file as enciphered.
    const char16_t* transformation = nullptr;
    const char16_t* keyKind = nullptr;
    const void* keyBytes = nullptr;
    uint32_t keyLength = 0;
    LoaderClient* transferTask = nullptr;
    LoaderClient* nextTask = nullptr;
    int32_t cacheGroupId = -1;
    PostProcessor** loaderWord = nullptr;
    uint8_t front = 0;
    uint8_t everyPass = 0;
    uint8_t background = 0;
    uint8_t* ioPending = nullptr;
  };

  struct OpenRequest {
    const char16_t* fileKey = nullptr;
    KSIO::KSFile* file = nullptr;
    KSIO::KSFileInputStream* stream = nullptr;
    // Non-zero: the cacheable loader opens the file from the cache.
    int32_t cacheMode = 0;
    // 1: open through the file's overlay source.
    int32_t patchFlag = 0;
    int32_t* openStatus = nullptr;
    int32_t* requestStatus = nullptr;
    LoaderClient* transferTask = nullptr;
    const CacheEntry** cacheEntry = nullptr;
    uint8_t* ioPending = nullptr;
  };

  struct CloseRequest {
    const char16_t* fileKey = nullptr;
    KSIO::KSFileInputStream* stream = nullptr;
    int32_t* openStatus = nullptr;
    int32_t* unused = nullptr;
    uint8_t* ioPending = nullptr;
  };

  // Control flag bit 0: every read and open the thread reaches ends at once
  // with request status 18; closes are still carried out.
  static constexpr uint32_t kControlTerminate = 0x1;

  using NameGetter = const char16_t* (*)();
  // The performance counter and its frequency; tests give the loaders a
  // clock of their own.
  using CounterSource = int64_t (*)(void* context);

  explicit FileLoader(NameGetter nameGetter);
  ~FileLoader() override;
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  void Run(KSKR::KSThreadContext& context) override;
  // 0 opened (*code 12); positive: failed, *code is the request status to
  // report; negative: try again in a later pass.
  virtual int32_t OpenFile(OpenRequest& request, int32_t* code);
  // False when the allocator is null or the thread cannot be made. A second
  // call keeps queues and thread and clears the control flags.
  virtual bool Initialize(KSKR::KSAllocator* allocator, PostProcessor* postProcessors, uint64_t postProcessorCount,
                          CacheableFileLoader* cacheableLoader, WorkBufferPool* pool, CacheSystem* cacheSystem,
                          DecompressTaskList* taskList);
  // Stops and joins the thread and frees the shared queues; requests still
  // queued get no status. True.
  virtual bool Shutdown();

  bool RequestRead(const ReadRequest& request);
  bool RequestOpen(const OpenRequest& request);
  bool RequestClose(const CloseRequest& request);

  void SetThrottle(bool on, uint32_t microseconds);
  void SetPause(bool on);
  void SetControlFlags(uint32_t bits) { controlFlags_.fetch_or(bits); }
  void ClearControlFlags(uint32_t bits) { controlFlags_.fetch_and(~bits); }
  uint32_t GetControlFlags() const { return controlFlags_.load(); }

  void SetCounterSource(CounterSource source, void* context, int64_t frequency);
  int64_t GetLastReadTime() const { return lastReadTime_.load(std::memory_order_acquire); }
  const LoaderTimingRecord& GetTimingRecord() const { return timing_; }
  KSKR::KSThread* GetThread() const { return thread_; }
  uint64_t GetOnceReadSize() const { return onceReadSize_; }

protected:
  struct LocalLists {
    explicit LocalLists(KSKR::KSAllocator* allocator)
        : normal(allocator), everyPass(allocator), background(allocator), opens(allocator), closes(allocator) {}
    bool Empty() const {
      return normal.empty() && everyPass.empty() && background.empty() && opens.empty() && closes.empty();
    }
    KSUT::KSDeque<ReadRequest> normal;
    KSUT::KSDeque<ReadRequest> everyPass;
    KSUT::KSDeque<ReadRequest> background;
    KSUT::KSDeque<OpenRequest> opens;
    KSUT::KSDeque<CloseRequest> closes;
  };

  virtual bool IsCacheableLoader() const { return false; }
  // Moves the shared queues into the local lists in one step.
  void GatherRequests(LocalLists& lists);
  // Waits out a pause or sleeps the throttle before a working pass.
  void HoldIfAsked();
  void ReadFrontChunk(KSUT::KSDeque<ReadRequest>& list, bool background);
  void ReadEachChunk(KSUT::KSDeque<ReadRequest>& list);
  bool ReadChunk(ReadRequest& request);
  // False when an open asked to be tried again; it and the opens behind it
  // stay in the list.
  bool ProcessOpens(KSUT::KSDeque<OpenRequest>& list);
  void ProcessCloses(KSUT::KSDeque<CloseRequest>& list);
  // The plain open steps shared by both loaders: bind the path, choose the
  // overlay or primary source. False (with *code) when the overlay is asked
  // for and missing.
  bool BindFile(OpenRequest& request, int32_t* code);
  // Opens the stream and maps its failure to a request status.
  int32_t OpenStream(OpenRequest& request, int32_t* code);
  bool SharedQueuesEmpty() const;
  float NowSeconds() const;
  int64_t Now() const;
  // Blocks that can wait for pool space; the cacheable loader gives up when
  // cache writes of its own are waiting, which only it can run.
  virtual void* AcquireChunkBuffer();
  // Runs cache writes queued for this loader right away (the cacheable
  // loader's own cancel must not wait for its own thread).
  virtual void RunOwnCacheWrites() {}
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }

  KSKR::KSAllocator* allocator_ = nullptr;
  PostProcessor* postProcessors_ = nullptr;
  uint64_t postProcessorCount_ = 0;
  CacheableFileLoader* cacheWriter_ = nullptr;
  std::optional<KSUT::KSDeque<ReadRequest>> readQueue_;
  std::optional<KSUT::KSDeque<OpenRequest>> openQueue_;
  std::optional<KSUT::KSDeque<CloseRequest>> closeQueue_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainConditionSignal> workSignal_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainConditionSignal> resumeSignal_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> queueLock_;
  // Set by consumers that acknowledge a cancel this loader waits for.
  KSUT::KSLifecycleAdapter<KSKR::KSPlainConditionSignal> acknowledgeSignal_;
  KSKR::KSThread* thread_ = nullptr;
  std::atomic<bool> running_{false};
  bool systemCacheEnabled_ = false;
  uint64_t onceReadSize_ = 65536;
  WorkBufferPool* pool_ = nullptr;
  DecompressTaskList* taskList_ = nullptr;
  CacheSystem* cacheSystem_ = nullptr;
  std::atomic<uint32_t> throttleSleep_{0};
  std::atomic<uint32_t> hold_{0};
  LoaderTimingRecord timing_;
  std::atomic<int64_t> lastReadTime_{0};
  std::atomic<uint32_t> controlFlags_{0};
  CounterSource counter_ = nullptr;
  void* counterContext_ = nullptr;
  int64_t frequency_ = 1;

private:
  void AbortConsumers(ReadRequest& request);
  void FinishRead(ReadRequest& request);
  // The steps of ReadChunk. FailRead gives the chunk back first and ends
  // the read as failed; it answers true (the read is done).
  bool FailRead(ReadRequest& request, WorkBufferHold& chunk, int32_t streamStatus);
  // False when the stream refused the seek.
  bool SeekForChunk(ReadRequest& request);
  // Copies the header bytes a compressed file's first chunk starts with,
  // then reads the rest from the cache entry or the stream; answers the
  // bytes the chunk now holds.
  uint64_t FillChunk(ReadRequest& request, uint8_t* target, uint64_t length, uint64_t headerPart,
                     int32_t* streamStatus);
  void SendToCacheWriter(ReadRequest& request, uint8_t* chunk, uint64_t length, bool last);
  // Shows the chunk, past its first `skip` header bytes, to the task's load
  // hook; false when the hook refuses it.
  bool PassHook(ReadRequest& request, const uint8_t* chunk, uint64_t length, uint64_t skip);
  void SendToDecompressor(ReadRequest& request, void* chunk, uint64_t length, bool last);
  void SendToDecryptor(ReadRequest& request, void* chunk, uint64_t length, bool last);
};

} // namespace KSRSD
