// Implements CacheableFileLoader: the second loader, thread "Core.Res.CacheableFileLoader".
#include "engine/resource/load/CacheableFileLoader.h"

#include <algorithm>

#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/load/LoaderClient.h"
#include "engine/resource/load/LoaderStatus.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "engine/runtime/KSPanic.h"

namespace KSRSD {

namespace {

constexpr int32_t kOpenRetrySleep = 1000;
constexpr const char* kSource = "CacheableFileLoader";

const char16_t* TimingName() { return u"KS.Core.Resource.Performance.HDD"; }

bool EqualIgnoringCase(const char16_t* a, const char16_t* b) {
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

} // namespace

CacheableFileLoader::CacheableFileLoader() : FileLoader(&TimingName) {}

CacheableFileLoader::~CacheableFileLoader() { Shutdown(); }

bool CacheableFileLoader::InitializeCacheable(KSKR::KSAllocator* allocator, bool cacheEnabled,
                                              int32_t subdirectoryCount, PostProcessor* postProcessors,
                                              uint64_t postProcessorCount, WorkBufferPool* pool,
                                              CacheSystem* cacheSystem, DecompressTaskList* taskList) {
  if (!allocator || !postProcessors) return false;
  {
    KSKR::KSScopedLock lock(cacheQueueLock_);
    if (!cacheQueue_) cacheQueue_.emplace(allocator);
  }
  {
    KSKR::KSScopedLock lock(groupLock_);
    if (!disabledGroups_) disabledGroups_.emplace(allocator);
    if (!groupCommands_) {
      groupCommands_.emplace(allocator);
      groupCommands_->reserve(32);
    }
  }
  if (!skipped_) skipped_.emplace(allocator);
  for (FileWriter& writer : fileWriters_)
    if (!writer.file) writer.file = KSNewObject<KSIO::KSFile>(allocator, allocator);
  cacheManager_.Initialize(cacheEnabled, subdirectoryCount);
  return Initialize(allocator, postProcessors, postProcessorCount, this, pool, cacheSystem, taskList);
}

bool CacheableFileLoader::Shutdown() {
  const bool result = FileLoader::Shutdown();
  {
    KSKR::KSScopedLock lock(cacheQueueLock_);
    // Requests that came after the thread's last pass.
    if (cacheQueue_)
      for (const CacheWriteRequest& request : *cacheQueue_)
        DropRequest(request);
    cacheQueue_.reset();
    pendingCacheWrites_.store(0);
  }
  {
    KSKR::KSScopedLock lock(groupLock_);
    disabledGroups_.reset();
    groupCommands_.reset();
  }
  for (FileWriter& writer : fileWriters_) {
    // A copy whose last chunk never came is no copy.
    if (writer.stream.IsOpen()) {
      writer.stream.Close();
      if (writer.file) writer.file->Delete();
    }
    writer.fileKey = nullptr;
    KSDeleteObject(writer.file);
    writer.file = nullptr;
  }
  for (EntryWriter& writer : entryWriters_) {
    writer.writer.state = KS_CACHE_WRITER_FAILED;
    writer.fileKey = nullptr;
  }
  skipped_.reset();
  return result;
}

bool CacheableFileLoader::RequestCacheWrite(const CacheWriteRequest& request) {
  {
    KSKR::KSScopedLock lock(cacheQueueLock_);
    // A loader that outlives this one: nothing is copied any more, and a
    // cancel is answered at once instead of waiting for a thread that is gone.
    if (!cacheQueue_) {
      DropRequest(request);
      return true;
    }
    ExchangeStatus(request.chunkStatus, kChunkQueuedForCache);
    cacheQueue_->push_back(request);
    pendingCacheWrites_.fetch_add(1);
    workSignal_.Set(true);
  }
  // This loader may be waiting for a block that only these writes free.
  if (pool_) pool_->WakeWaiters();
  return true;
}

void CacheableFileLoader::TakeCacheWrites(KSUT::KSVector<CacheWriteRequest>& out) {
  KSKR::KSScopedLock lock(cacheQueueLock_);
  if (!cacheQueue_) return;
  out.insert(out.end(), cacheQueue_->begin(), cacheQueue_->end());
  cacheQueue_->clear();
  pendingCacheWrites_.store(0);
}

void CacheableFileLoader::RunCacheWrites(KSUT::KSVector<CacheWriteRequest>& requests) {
  for (const CacheWriteRequest& request : requests)
    WriteCacheChunk(request);
  requests.clear();
}

void CacheableFileLoader::RunOwnCacheWrites() {
  KSUT::KSVector<CacheWriteRequest> writes(allocator_);
  TakeCacheWrites(writes);
  RunCacheWrites(writes);
}

void* CacheableFileLoader::AcquireChunkBuffer() {
  for (;;) {
    void* buffer = pool_->AcquireWorkBuffer(
        [](void* self) {
          auto* loader = static_cast<CacheableFileLoader*>(self);
          return !loader->IsRunning() || loader->pendingCacheWrites_.load() != 0;
        },
        this);
    if (buffer || !IsRunning()) return buffer;
    // Every block may be pinned by cache writes that only this thread runs:
    // write them, then try again.
    RunOwnCacheWrites();
  }
}

void CacheableFileLoader::QueueGroupCommand(const int32_t* groupId, uint8_t flag,
                                            void (*callback)(int32_t, uint8_t, uint64_t), uint64_t userValue) {
  KSKR::KSScopedLock lock(groupLock_);
  // Before initialisation or after shutdown there is no thread to run it.
  if (!groupCommands_) return;
  CacheGroupCommand command;
  command.callback = callback;
  command.userValue = userValue;
  command.groupId = groupId ? *groupId : -1;
  command.flag = flag;
  groupCommands_->push_back(command);
  workSignal_.Set(true);
}

void CacheableFileLoader::ProcessGroupCommands() {
  KSKR::KSScopedLock lock(groupLock_);
  if (!groupCommands_) return;
  for (const CacheGroupCommand& command : *groupCommands_) {
    disabledGroups_->erase(std::remove(disabledGroups_->begin(), disabledGroups_->end(), command.groupId),
                           disabledGroups_->end());
    if (command.flag) disabledGroups_->push_back(command.groupId);
    if (command.callback) command.callback(command.groupId, command.flag, command.userValue);
  }
  groupCommands_->clear();
}

void CacheableFileLoader::Run(KSKR::KSThreadContext&) {
  LocalLists lists(allocator_);
  KSUT::KSVector<CacheWriteRequest> writes(allocator_);
  while (IsRunning()) {
    GatherRequests(lists);
    // Background reads belong to the plain loader; none are served here.
    lists.background.clear();
    TakeCacheWrites(writes);
    ProcessGroupCommands();
    if (!lists.Empty() || !writes.empty()) {
      HoldIfAsked();
      if (!IsRunning()) break;
      if (lists.normal.empty() && lists.everyPass.empty() && writes.empty()) {
        ProcessCloses(lists.closes);
        // An open the device asks to retry later would otherwise be asked
        // again at once, pass after pass.
        if (!ProcessOpens(lists.opens)) KSKR::KSThread::Sleep(kOpenRetrySleep);
      }
      // Cache writes go first: they hold pool blocks the reads may need.
      if (writes.empty()) {
        ReadFrontChunk(lists.normal, false);
        ReadEachChunk(lists.everyPass);
      } else {
        RunCacheWrites(writes);
      }
      continue;
    }
    // Idle: the copies of disabled groups go. The list itself is no work,
    // or a disabled group would keep the thread from ever sleeping.
    {
      KSKR::KSScopedLock lock(groupLock_);
      for (int32_t id : *disabledGroups_)
        cacheManager_.PurgeGroup(static_cast<uint32_t>(id));
    }
    {
      KSKR::KSScopedLock queue(queueLock_);
      KSKR::KSScopedLock cache(cacheQueueLock_);
      KSKR::KSScopedLock group(groupLock_);
      if (SharedQueuesEmpty() && cacheQueue_->empty() && groupCommands_->empty()) {
        workSignal_.Set(false);
        timing_.NoteIdle(NowSeconds());
      }
    }
    if (!IsRunning()) break;
    workSignal_.Lock(KSKR::KS_INFINITE);
    timing_.NoteIdle(NowSeconds());
  }
  TakeCacheWrites(writes);
  RunCacheWrites(writes);
}

bool CacheableFileLoader::IsBeingWritten(const char16_t* path) const {
  if (cacheSystem_) {
    for (const EntryWriter& writer : entryWriters_)
      if (writer.fileKey && EqualIgnoringCase(writer.fileKey, path)) return true;
  } else {
    for (const FileWriter& writer : fileWriters_)
      if (writer.fileKey && EqualIgnoringCase(writer.fileKey, path)) return true;
  }
  return false;
}

int32_t CacheableFileLoader::OpenFile(OpenRequest& r, int32_t* code) {
  if (r.stream->IsOpen()) r.stream->Close();
  if (r.cacheMode != 0) {
    if (IsBeingWritten(r.fileKey)) {
      *code = kRequestFileAbsent;
      return 1;
    }
    if (cacheSystem_) {
      const CacheEntry* entry = cacheSystem_->IsOpen() ? cacheSystem_->FindEntry(r.fileKey) : nullptr;
      if (!entry) {
        *code = kRequestFileAbsent;
        return 1;
      }
      if (r.cacheEntry) *r.cacheEntry = entry;
      *code = kOpened;
      if (r.transferTask) r.transferTask->NotifyFileOpened();
      return 0;
    }
    cacheManager_.OpenCacheFile(r.fileKey, r.patchFlag == 1, true, r.file);
    timing_.NoteOpen(NowSeconds());
  } else if (!BindFile(r, code)) {
    return 1;
  }
  // The caller writes the outcome and then drops the pending flag.
  return OpenStream(r, code);
}

bool CacheableFileLoader::IsGroupDisabled(int32_t groupId) {
  if (groupId == -1) return false;
  KSKR::KSScopedLock lock(groupLock_);
  return disabledGroups_ &&
         std::find(disabledGroups_->begin(), disabledGroups_->end(), groupId) != disabledGroups_->end();
}

bool CacheableFileLoader::IsSkipped(const char16_t* fileKey) const {
  return skipped_ && std::find(skipped_->begin(), skipped_->end(), fileKey) != skipped_->end();
}

void CacheableFileLoader::ForgetSkipped(const char16_t* fileKey) {
  if (skipped_) skipped_->erase(std::remove(skipped_->begin(), skipped_->end(), fileKey), skipped_->end());
}

void CacheableFileLoader::SkipChunk(const CacheWriteRequest& r) {
  pool_->ReleaseWorkBuffer(r.data);
  if (r.lastChunk) {
    ForgetSkipped(r.fileKey);
    ExchangeStatus(r.chunkStatus, kChunkIdle);
  } else if (skipped_ && !IsSkipped(r.fileKey)) {
    skipped_->push_back(r.fileKey);
  }
}

void CacheableFileLoader::AbandonCopy(const char16_t* fileKey) {
  for (FileWriter& writer : fileWriters_) {
    if (writer.fileKey != fileKey) continue;
    if (writer.stream.IsOpen()) {
      writer.stream.Close();
      writer.file->Delete();
    }
    writer.fileKey = nullptr;
  }
  for (EntryWriter& writer : entryWriters_) {
    if (writer.fileKey != fileKey) continue;
    writer.writer.state = KS_CACHE_WRITER_FAILED;
    writer.fileKey = nullptr;
  }
}

void CacheableFileLoader::DropRequest(const CacheWriteRequest& r) {
  if (r.data) {
    if (pool_) pool_->ReleaseWorkBuffer(r.data);
    if (r.lastChunk) ExchangeStatus(r.chunkStatus, kChunkIdle);
    return;
  }
  ExchangeStatus(r.chunkStatus, kCancelAcknowledged);
  if (r.acknowledge) r.acknowledge->Set(true);
}

void CacheableFileLoader::WriteCacheChunk(const CacheWriteRequest& r) {
  // A group is judged chunk by chunk: one disabled mid-file ends the copy
  // begun so far, since a purge could not find what is never recorded.
  if (r.data && IsGroupDisabled(r.groupId)) {
    AbandonCopy(r.fileKey);
    SkipChunk(r);
    return;
  }
  if (cacheSystem_)
    WriteCacheEntry(r);
  else
    WriteCacheFile(r);
}

void CacheableFileLoader::WriteCacheFile(const CacheWriteRequest& r) {
  FileWriter* writer = nullptr;
  if (r.firstChunk && r.data) {
    ForgetSkipped(r.fileKey);
    for (FileWriter& candidate : fileWriters_)
      if (!candidate.fileKey) {
        writer = &candidate;
        break;
      }
    // Front and every-pass reads can put a third file in flight; it is read
    // but not copied.
    if (!writer) {
      SkipChunk(r);
      return;
    }
    writer->fileKey = r.fileKey;
    if (writer->stream.IsOpen()) KS_PANIC(kSource, 0, "pInfo->fileOutputStream is open in illegal state.");
    if (cacheManager_.OpenCacheFile(r.fileKey, r.patchFlag == 1, false, writer->file))
      writer->stream.Open(writer->file, false, false, true, false);
  } else {
    for (FileWriter& candidate : fileWriters_)
      if (candidate.fileKey == r.fileKey) writer = &candidate;
    if (!writer && r.data) {
      if (!IsSkipped(r.fileKey)) KS_PANIC(kSource, 0, "Entry is not found.");
      SkipChunk(r);
      return;
    }
  }
  if (!r.data) {
    AbandonCopy(r.fileKey);
    ForgetSkipped(r.fileKey);
    DropRequest(r);
    return;
  }
  if (writer->stream.IsOpen()) {
    const auto* bytes = static_cast<const uint8_t*>(r.data);
    uint64_t done = 0;
    while (done < r.length && writer->stream.GetStatus() == 0) {
      const uint64_t wrote = writer->stream.Write(bytes + done, r.length - done);
      if (wrote == 0) break;
      done += wrote;
    }
    if (done != r.length || writer->stream.GetStatus() != 0) {
      writer->stream.Close();
      writer->file->Delete();
    } else {
      timing_.AddCacheWrite(r.length);
    }
  }
  pool_->ReleaseWorkBuffer(r.data);
  // The chunk status stays at 4 until the last chunk: the loader takes 11 as
  // the start of a new copy and as "no copy to cancel".
  if (!r.lastChunk) return;
  if (writer->stream.IsOpen()) {
    writer->stream.Close();
    if (r.groupId != -1) {
      const KSTX::KSWString& path = writer->file->GetPath();
      cacheManager_.RecordCacheFile(static_cast<uint32_t>(r.groupId), path.c_str());
    }
  }
  writer->fileKey = nullptr;
  ExchangeStatus(r.chunkStatus, kChunkIdle);
}

void CacheableFileLoader::WriteCacheEntry(const CacheWriteRequest& r) {
  EntryWriter* writer = nullptr;
  if (r.firstChunk && r.data) {
    ForgetSkipped(r.fileKey);
    for (EntryWriter& candidate : entryWriters_)
      if (!candidate.fileKey) {
        writer = &candidate;
        break;
      }
    // A third file in flight is read but not copied, as in the other back
    // end.
    if (!writer) {
      SkipChunk(r);
      return;
    }
    writer->fileKey = r.fileKey;
    cacheSystem_->BeginEntry(r.fileKey, r.fileSize, &writer->writer);
  } else {
    for (int32_t i = 1; i >= 0 && !writer; --i)
      if (entryWriters_[i].fileKey == r.fileKey) writer = &entryWriters_[i];
    if (!writer && r.data) {
      if (!IsSkipped(r.fileKey)) KS_PANIC(kSource, 0, "Entry is not found.");
      SkipChunk(r);
      return;
    }
  }
  if (!r.data) {
    AbandonCopy(r.fileKey);
    ForgetSkipped(r.fileKey);
    DropRequest(r);
    return;
  }
  if (cacheSystem_->WriteEntry(&writer->writer, r.data, r.length) == 0 &&
      writer->writer.state == KS_CACHE_WRITER_WRITING)
    timing_.AddCacheWrite(r.length);
  pool_->ReleaseWorkBuffer(r.data);
  if (!r.lastChunk) return;
  cacheSystem_->CommitEntry(&writer->writer);
  writer->fileKey = nullptr;
  ExchangeStatus(r.chunkStatus, kChunkIdle);
}

} // namespace KSRSD
