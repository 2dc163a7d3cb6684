// Implements FileLoader: the loader threads of the resource pipeline.
#include "engine/resource/load/FileLoader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/resource/load/CacheableFileLoader.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/LoaderClient.h"
#include "engine/resource/load/LoaderStatus.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "platform/os/time/Clock.h"

namespace KSRSD {

namespace {

constexpr int32_t kLoaderRetrySleep = 1000;
constexpr const char* kFileLoaderSource = "FileLoader";
constexpr uint64_t kStackSize = 8192;
constexpr int32_t kDefaultOnceReadSize = 65536;
constexpr int32_t kStreamNotYet = -18;
constexpr int32_t kStreamReadFailure = -21;
constexpr int32_t kStreamNotOpen = -4;
constexpr int32_t kChallengeRetries = 20;
constexpr int32_t kChallengeSleep = 500;
constexpr int32_t kBackgroundCheckSleep = 1000;

int64_t PlatformCounter(void*) { return platform::os::PerformanceCounter(); }

KSSY::KSPropertyTable* Properties() { return KSSY::KSRuntime::GetInstance()->GetPropertyTable(); }

int32_t MapStreamFailure(int32_t status) {
  if (status == kStreamReadFailure) return kRequestReadError;
  if (status == kStreamNotOpen) return kRequestFileAbsent;
  return kRequestOtherError;
}

} // namespace

FileLoader::FileLoader(NameGetter nameGetter)
    : timing_(nameGetter ? nameGetter() : u""), counter_(&PlatformCounter),
      frequency_(platform::os::PerformanceFrequency()) {}

FileLoader::~FileLoader() { Shutdown(); }

void FileLoader::SetCounterSource(CounterSource source, void* context, int64_t frequency) {
  counter_ = source ? source : &PlatformCounter;
  counterContext_ = source ? context : nullptr;
  frequency_ = source ? std::max<int64_t>(frequency, 1) : platform::os::PerformanceFrequency();
}

int64_t FileLoader::Now() const { return counter_(counterContext_); }

float FileLoader::NowSeconds() const { return static_cast<float>(static_cast<double>(Now()) / frequency_); }

bool FileLoader::Initialize(KSKR::KSAllocator* allocator, PostProcessor* postProcessors, uint64_t postProcessorCount,
                            CacheableFileLoader* cacheableLoader, WorkBufferPool* pool, CacheSystem* cacheSystem,
                            DecompressTaskList* taskList) {
  if (!allocator) return false;
  // A running loader keeps its bindings, which its thread reads without a
  // lock; a second call only makes it accept work again.
  if (thread_) {
    controlFlags_.store(0);
    workSignal_.Set(true);
    return true;
  }
  pool_ = pool;
  allocator_ = allocator;
  cacheSystem_ = cacheSystem;
  const int32_t onceReadSize = Properties()->GetInt(u"Core.Resource.OnceReadSize", kDefaultOnceReadSize);
  onceReadSize_ = static_cast<uint64_t>(onceReadSize > 0 ? onceReadSize : kDefaultOnceReadSize);
  // A chunk must fit the blocks it is read into.
  if (pool_ && pool_->IsCreated()) onceReadSize_ = std::min(onceReadSize_, pool_->GetBufferSize());
  {
    KSKR::KSScopedLock lock(queueLock_);
    if (!readQueue_) readQueue_.emplace(allocator);
    if (!openQueue_) openQueue_.emplace(allocator);
    if (!closeQueue_) closeQueue_.emplace(allocator);
  }
  postProcessors_ = postProcessors;
  postProcessorCount_ = postProcessorCount;
  taskList_ = taskList;
  systemCacheEnabled_ = Properties()->GetBool(u"Core.Resource.UseSystemCache", false);
  cacheWriter_ = systemCacheEnabled_ ? cacheableLoader : nullptr;
  workSignal_.Set(true);
  if (!thread_) {
    const bool cacheable = IsCacheableLoader();
    const uint32_t mask = Properties()->GetUInt(cacheable ? u"Core.Resource.HDDFileLoaderThreadAffinityMask"
                                                          : u"Core.Resource.ROMFileLoaderThreadAffinityMask",
                                                0xFFFFFFFFu);
    const int32_t heapSize = Properties()->GetInt(u"Core.Resource.FileLoaderTempHeapSize", 0);
    thread_ = KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), this, kStackSize, static_cast<int32_t>(mask),
                                          cacheable ? "Core.Res.CacheableFileLoader" : "Core.Res.FileLoader",
                                          static_cast<uint64_t>(std::max(heapSize, 0)));
    if (!thread_) return false;
    running_.store(true, std::memory_order_release);
    thread_->Start();
  }
  controlFlags_.store(0);
  return true;
}

bool FileLoader::Shutdown() {
  if (thread_) {
    running_.store(false, std::memory_order_release);
    workSignal_.Set(true);
    resumeSignal_.Set(true);
    // A loader waiting for a pool block gives up once it is not running.
    if (pool_) pool_->WakeWaiters();
    thread_->Wait(KSKR::KS_INFINITE);
    KSDeleteObject(thread_);
    thread_ = nullptr;
  }
  KSKR::KSScopedLock lock(queueLock_);
  readQueue_.reset();
  openQueue_.reset();
  closeQueue_.reset();
  return true;
}

bool FileLoader::RequestRead(const ReadRequest& request) {
  KSKR::KSScopedLock lock(queueLock_);
  ExchangeStatus(request.readStatus, kReadQueued);
  ReadRequest& queued = readQueue_->emplace_back(request);
  queued.bytesDone = 0;
  workSignal_.Set(true);
  return true;
}

bool FileLoader::RequestOpen(const OpenRequest& request) {
  KSKR::KSScopedLock lock(queueLock_);
  ExchangeStatus(request.openStatus, kOpenQueued);
  openQueue_->push_back(request);
  workSignal_.Set(true);
  return true;
}

bool FileLoader::RequestClose(const CloseRequest& request) {
  KSKR::KSScopedLock lock(queueLock_);
  ExchangeStatus(request.openStatus, kCloseQueued);
  closeQueue_->push_back(request);
  workSignal_.Set(true);
  return true;
}

void FileLoader::SetThrottle(bool on, uint32_t microseconds) {
  throttleSleep_.store(on ? microseconds : 0);
  hold_.store(on ? 1 : 0);
}

void FileLoader::SetPause(bool on) {
  throttleSleep_.store(0);
  if (on) resumeSignal_.Set(false);
  hold_.store(on ? 1 : 0);
  if (!on) resumeSignal_.Set(true);
}

bool FileLoader::SharedQueuesEmpty() const {
  return (!readQueue_ || readQueue_->empty()) && (!openQueue_ || openQueue_->empty()) &&
         (!closeQueue_ || closeQueue_->empty());
}

void FileLoader::GatherRequests(LocalLists& lists) {
  KSKR::KSScopedLock lock(queueLock_);
  if (!readQueue_) return;
  auto target = [&](const ReadRequest& r) -> KSUT::KSDeque<ReadRequest>& {
    return r.everyPass ? lists.everyPass : r.background ? lists.background : lists.normal;
  };
  // Front requests go ahead of everything already waiting, partly read
  // ones included, and keep their own order.
  size_t frontNormal = 0, frontEveryPass = 0, frontBackground = 0;
  for (const ReadRequest& r : *readQueue_) {
    if (!r.front) continue;
    KSUT::KSDeque<ReadRequest>& list = target(r);
    size_t& k = &list == &lists.normal ? frontNormal : &list == &lists.everyPass ? frontEveryPass : frontBackground;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(k++), r);
  }
  for (const ReadRequest& r : *readQueue_)
    if (!r.front) target(r).push_back(r);
  lists.opens.insert(lists.opens.end(), openQueue_->begin(), openQueue_->end());
  lists.closes.insert(lists.closes.end(), closeQueue_->begin(), closeQueue_->end());
  readQueue_->clear();
  openQueue_->clear();
  closeQueue_->clear();
}

void FileLoader::HoldIfAsked() {
  if (hold_.load() != 1) return;
  const uint32_t sleep = throttleSleep_.load();
  if (sleep != 0)
    KSKR::KSThread::Sleep(static_cast<int32_t>(std::min<uint32_t>(sleep, INT32_MAX)));
  else {
    timing_.NoteHoldWait();
    resumeSignal_.Lock(KSKR::KS_INFINITE);
  }
}

void FileLoader::Run(KSKR::KSThreadContext&) {
  LocalLists lists(allocator_);
  while (IsRunning()) {
    GatherRequests(lists);
    if (!lists.Empty()) {
      HoldIfAsked();
      if (!IsRunning()) break;
      if (lists.normal.empty() && lists.everyPass.empty()) {
        if (!lists.opens.empty() || !lists.closes.empty()) {
          ProcessCloses(lists.closes);
          // An open the device asks to retry later would otherwise be asked
          // again at once, pass after pass.
          if (!ProcessOpens(lists.opens)) KSKR::KSThread::Sleep(kLoaderRetrySleep);
        } else {
          int64_t last = GetLastReadTime();
          if (cacheWriter_) last = std::max(last, static_cast<FileLoader*>(cacheWriter_)->GetLastReadTime());
          if ((Now() - last) * 10 < frequency_) {
            timing_.NoteBackgroundDeferral();
            KSKR::KSThread::Sleep(kBackgroundCheckSleep);
          } else {
            ReadFrontChunk(lists.background, true);
          }
        }
      }
      ReadFrontChunk(lists.normal, false);
      ReadEachChunk(lists.everyPass);
      continue;
    }
    {
      KSKR::KSScopedLock lock(queueLock_);
      if (SharedQueuesEmpty()) {
        // Reset only under the queue lock and only when nothing is queued,
        // so a request queued meanwhile is never missed.
        workSignal_.Set(false);
        timing_.NoteIdle(NowSeconds());
      }
    }
    if (!IsRunning()) break;
    workSignal_.Lock(KSKR::KS_INFINITE);
    timing_.NoteIdle(NowSeconds());
  }
}

void FileLoader::ReadFrontChunk(KSUT::KSDeque<ReadRequest>& list, bool) {
  if (list.empty()) return;
  const uint64_t before = list.front().bytesDone;
  const bool finished = ReadChunk(list.front());
  timing_.AddFrontRead(list.front().bytesDone - before);
  if (finished) list.pop_front();
}

void FileLoader::ReadEachChunk(KSUT::KSDeque<ReadRequest>& list) {
  for (auto it = list.begin(); it != list.end();) {
    const uint64_t before = it->bytesDone;
    const bool finished = ReadChunk(*it);
    timing_.AddEveryPassRead(it->bytesDone - before);
    it = finished ? list.erase(it) : it + 1;
  }
}

void* FileLoader::AcquireChunkBuffer() {
  return pool_->AcquireWorkBuffer([](void* self) { return !static_cast<FileLoader*>(self)->IsRunning(); }, this);
}

bool FileLoader::FailRead(ReadRequest& r, WorkBufferHold& chunk, int32_t streamStatus) {
  chunk.Release();
  AbortConsumers(r);
  ExchangeStatus(r.requestStatus, streamStatus == kStreamReadFailure ? kRequestReadError : kRequestOtherError);
  ClearIoPending(r.ioPending);
  if (r.transferTask) r.transferTask->Update();
  return true;
}

bool FileLoader::SeekForChunk(ReadRequest& r) {
  if (r.cacheEntry) {
    r.seekPosition = -1;
    return true;
  }
  if (r.seekPosition == -1) return true;
  // A seek that fails is a failed read, whatever status the stream keeps.
  if (!r.stream->Seek(r.seekPosition, KSIO::KS_SEEK_BEGIN)) return false;
  if (r.cacheMode == 2 && r.seekPosition != 0) r.cacheMode = 0;
  r.seekPosition = -1;
  return true;
}

uint64_t FileLoader::FillChunk(ReadRequest& r, uint8_t* target, uint64_t length, uint64_t headerPart,
                               int32_t* streamStatus) {
  if (headerPart) std::memcpy(target, r.headerBytes, headerPart);
  const uint64_t rest = length - headerPart;
  if (rest == 0) return headerPart;
  if (r.cacheEntry) {
    if (cacheSystem_ && cacheSystem_->ReadEntry(r.cacheEntry, r.bytesDone + headerPart, target + headerPart, rest) == 0)
      return length;
    *streamStatus = kStreamReadFailure;
    return headerPart;
  }
  const int32_t got = r.stream->Read(target + headerPart, rest);
  *streamStatus = r.stream->GetStatus();
  return headerPart + (got > 0 ? static_cast<uint64_t>(got) : 0);
}

void FileLoader::SendToCacheWriter(ReadRequest& r, uint8_t* chunk, uint64_t length, bool last) {
  if (!cacheWriter_) KS_PANIC(kFileLoaderSource, 0, "m_pCacheManager is NULL...");
  LoadHookObserver* observer = r.transferTask ? r.transferTask->GetHookObserver() : nullptr;
  // The chunk itself travels, by one more reference (nothing for a
  // destination, which the task keeps until its chunk status is back at
  // 11); a hook that asks for a copy gets the cache writer its own block.
  void* data = chunk;
  if (observer && observer->WantsCopy(length)) {
    data = pool_->AcquireWorkBuffer();
    std::memcpy(data, chunk, length);
  } else {
    pool_->AddRefWorkBuffer(chunk);
  }
  CacheWriteRequest write;
  write.data = data;
  write.fileKey = r.fileKey;
  write.length = length;
  write.chunkStatus = r.chunkStatus;
  write.requestStatus = r.requestStatus;
  write.transferTask = r.transferTask;
  write.patchFlag = r.patchFlag;
  write.fileSize = r.size;
  write.groupId = r.cacheGroupId;
  write.firstChunk = ReadStatus(r.chunkStatus) == kChunkIdle;
  write.lastChunk = last;
  cacheWriter_->RequestCacheWrite(write);
}

bool FileLoader::PassHook(ReadRequest& r, const uint8_t* chunk, uint64_t length, uint64_t skip) {
  LoadHookObserver* observer = r.transferTask ? r.transferTask->GetHookObserver() : nullptr;
  if (!observer) return true;
  observer->Observe(chunk + skip, length - skip);
  if (observer->WantsCopy(length) && !observer->Check(chunk + skip, length - skip)) return false;
  observer->Advance(length - skip);
  return true;
}

void FileLoader::SendToDecompressor(ReadRequest& r, void* chunk, uint64_t length, bool last) {
  pool_->AddRefWorkBuffer(chunk);
  DecompressTask task;
  task.inputChunk = chunk;
  task.fileKey = r.fileKey;
  task.chunkLength = length;
  const bool first = ReadStatus(r.readStatus) == kReadQueued;
  if (first) {
    task.outputBuffer = r.destination;
    task.outputSize = r.uncompressedSize;
  }
  task.transferTask = r.transferTask;
  task.loaderWord = r.loaderWord;
  task.readStatus = r.readStatus;
  task.requestStatus = r.requestStatus;
  task.ioPending = r.ioPending;
  task.lastChunk = last;
  if (!taskList_ || !taskList_->AddTask(task, first)) {
    pool_->ReleaseWorkBuffer(chunk);
    return;
  }
  for (uint64_t i = 0; i < postProcessorCount_; ++i)
    postProcessors_[i].Wake();
}

void FileLoader::SendToDecryptor(ReadRequest& r, void* chunk, uint64_t length, bool last) {
  if (postProcessorCount_ == 0) KS_PANIC(kFileLoaderSource, 0, "Bad Task was about to be assigned.");
  pool_->AddRefWorkBuffer(chunk);
  DecryptTask task;
  task.inputChunk = chunk;
  task.fileKey = r.fileKey;
  task.chunkLength = length;
  if (r.bytesDone == length) {
    task.outputBuffer = r.destination;
    task.outputSize = r.size;
  }
  task.uncompressedSize = r.uncompressedSize;
  task.readStatus = r.readStatus;
  task.transformation = r.transformation;
  task.keyKind = r.keyKind;
  task.keyBytes = r.keyBytes;
  task.keyLength = r.keyLength;
  task.requestStatus = r.requestStatus;
  task.transferTask = r.transferTask;
  task.lastChunk = last;
  task.ioPending = r.ioPending;
  postProcessors_[0].PushDecryptTask(task);
}

bool FileLoader::ReadChunk(ReadRequest& r) {
  if (controlFlags_.load() & kControlTerminate) {
    ExchangeStatus(r.requestStatus, kRequestTerminated);
    ClearIoPending(r.ioPending);
    return true;
  }
  // Without a destination (a read that only fills the cache) there is
  // nothing for a post-processor to produce: the chunks only travel to the
  // cache writer.
  const bool compressed = r.uncompressedSize != 0 && r.destination;
  const bool enciphered = !compressed && r.transformation != nullptr && r.destination;
  // A consumer that failed the file has ended it already; reading on would
  // only feed chunks it drops.
  if (compressed || enciphered) {
    const int32_t status = ReadStatus(r.requestStatus);
    if (status == kRequestReadError || status == kRequestOtherError) return true;
  }

  // Enciphered chunks travel in blocks too: the destination then only ever
  // sees the post-processor's plain bytes.
  void* buffer = nullptr;
  if (compressed || enciphered || !r.destination) {
    buffer = AcquireChunkBuffer();
    if (!buffer) return false;
  }
  WorkBufferHold chunk(pool_, buffer);
  uint8_t* target = buffer ? static_cast<uint8_t*>(buffer) : static_cast<uint8_t*>(r.destination) + r.bytesDone;
  if (!SeekForChunk(r)) return FailRead(r, chunk, r.stream->GetStatus());

  const uint64_t length = std::min(r.size - std::min(r.size, r.bytesDone), onceReadSize_);
  const uint64_t headerPart = compressed && r.headerBytes && r.bytesDone == 0 ? std::min(r.headerLength, length) : 0;
  int32_t streamStatus = 0;
  const uint64_t n = FillChunk(r, target, length, headerPart, &streamStatus);
  if (!r.background) lastReadTime_.store(Now(), std::memory_order_release);
  if (n == 0 || n != length || streamStatus != 0) return FailRead(r, chunk, streamStatus);

  r.bytesDone += n;
  const bool last = r.bytesDone == r.size;
  if (r.cacheMode == 2 || r.cacheMode == 4) SendToCacheWriter(r, target, n, last);
  // A hook that refuses the bytes fails the read: the bytes are data, not a
  // programming error.
  if (!PassHook(r, target, n, headerPart)) return FailRead(r, chunk, 0);
  if (compressed) {
    SendToDecompressor(r, buffer, n, last);
  } else if (enciphered) {
    SendToDecryptor(r, buffer, n, last);
  } else {
    ExchangeStatus(r.readStatus, last ? kReadFinished : kReadChunkArrived);
    ClearIoPending(r.ioPending);
  }
  // The consumers hold their own references by now.
  chunk.Release();
  if (last) FinishRead(r);
  return last;
}

void FileLoader::FinishRead(ReadRequest& r) {
  if (r.transferTask) {
    r.transferTask->Update();
    // A task that waits for its turn to allocate gets a few more chances
    // now that this read has finished.
    for (int32_t i = 0; i < kChallengeRetries && r.transferTask->GetState() == LoaderClient::kStateChallengeSetup;
         ++i) {
      KSKR::KSThread::Sleep(kChallengeSleep);
      r.transferTask->Update();
    }
  }
  if (r.nextTask) r.nextTask->Update();
}

void FileLoader::AbortConsumers(ReadRequest& r) {
  int32_t cacheAck = kCancelAcknowledged;
  int32_t decodeAck = kCancelAcknowledged;
  acknowledgeSignal_.Set(false);
  if ((r.cacheMode == 2 || r.cacheMode == 4) && ReadStatus(r.chunkStatus) != kChunkIdle) {
    if (!cacheWriter_) KS_PANIC(kFileLoaderSource, 0, "m_pCacheManager is NULL...");
    cacheAck = 0;
    CacheWriteRequest cancel;
    cancel.fileKey = r.fileKey;
    cancel.chunkStatus = &cacheAck;
    cancel.transferTask = r.transferTask;
    cancel.acknowledge = &acknowledgeSignal_;
    cacheWriter_->RequestCacheWrite(cancel);
    // The cacheable loader cannot wait for its own thread.
    if (static_cast<FileLoader*>(cacheWriter_) == this) RunOwnCacheWrites();
  }
  const int32_t readStatus = ReadStatus(r.readStatus);
  const bool compressed = r.uncompressedSize != 0 && r.destination;
  const bool enciphered = !compressed && r.transformation && r.destination;
  if (compressed && readStatus != kReadQueued && taskList_) {
    decodeAck = 0;
    DecompressTask cancel;
    cancel.fileKey = r.fileKey;
    cancel.loaderWord = r.loaderWord;
    cancel.readStatus = &decodeAck;
    cancel.ioPending = r.ioPending;
    cancel.acknowledge = &acknowledgeSignal_;
    // A file no post-processor took yet is withdrawn from the list; the
    // loader never waits for a post-processor that does not have it.
    if (taskList_->CancelFile(cancel, pool_) == DecompressTaskList::CancelOutcome::Withdrawn)
      decodeAck = kCancelAcknowledged;
  } else if (enciphered && readStatus != kReadQueued && postProcessorCount_ != 0) {
    decodeAck = 0;
    DecryptTask cancel;
    cancel.fileKey = r.fileKey;
    cancel.readStatus = &decodeAck;
    cancel.ioPending = r.ioPending;
    cancel.acknowledge = &acknowledgeSignal_;
    postProcessors_[0].PushDecryptTask(cancel);
  }
  for (;;) {
    acknowledgeSignal_.Set(false);
    if (KSAtomicRead(&cacheAck) == kCancelAcknowledged && KSAtomicRead(&decodeAck) == kCancelAcknowledged) break;
    acknowledgeSignal_.Lock(KSKR::KS_INFINITE);
  }
}

bool FileLoader::BindFile(OpenRequest& r, int32_t* code) {
  r.file->Open(r.fileKey, 0, false, true);
  if (r.patchFlag == 1) {
    r.file->SetUseOverride(true);
    if (!r.file->IsOverrideActive()) {
      *code = kRequestFileAbsent;
      return false;
    }
  } else {
    r.file->SetUseOverride(false);
  }
  timing_.NoteOpen(NowSeconds());
  return true;
}

int32_t FileLoader::OpenStream(OpenRequest& r, int32_t* code) {
  if (r.stream->Open(r.file, false)) {
    *code = kOpened;
    if (r.transferTask) r.transferTask->NotifyFileOpened();
    return 0;
  }
  const int32_t status = r.stream->GetStatus();
  if (status == kStreamNotYet) return -1;
  *code = MapStreamFailure(status);
  return 1;
}

int32_t FileLoader::OpenFile(OpenRequest& r, int32_t* code) {
  if (!BindFile(r, code)) return 1;
  return OpenStream(r, code);
}

bool FileLoader::ProcessOpens(KSUT::KSDeque<OpenRequest>& list) {
  while (!list.empty()) {
    OpenRequest& r = list.front();
    if (controlFlags_.load() & kControlTerminate) {
      ExchangeStatus(r.requestStatus, kRequestTerminated);
      ClearIoPending(r.ioPending);
    } else {
      int32_t code = 0;
      const int32_t result = OpenFile(r, &code);
      // An open to be tried again keeps itself and everything behind it.
      if (result < 0) return false;
      // The status first: once the pending flag drops the task may be
      // finished and handed to another request.
      ExchangeStatus(result == 0 ? r.openStatus : r.requestStatus, code);
      ClearIoPending(r.ioPending);
    }
    list.pop_front();
  }
  return true;
}

void FileLoader::ProcessCloses(KSUT::KSDeque<CloseRequest>& list) {
  for (CloseRequest& r : list) {
    if (r.stream) r.stream->Close();
    ExchangeStatus(r.openStatus, kClosed);
    ClearIoPending(r.ioPending);
    timing_.NoteClose(NowSeconds());
  }
  list.clear();
}

} // namespace KSRSD
