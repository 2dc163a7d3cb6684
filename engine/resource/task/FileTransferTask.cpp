// Implements FileTransferTask: a transfer task that loads a whole file or a byte range of it into one output buffer.
#include "engine/resource/task/FileTransferTask.h"

#include <atomic>

#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/dcx/KSInterpreterFactory.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManagerImpl.h"
#include "engine/resource/request/KSResourceFileHandle.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/task/TaskLoadHookObserver.h"
#include "engine/resource/task/TransferTaskManager.h"
#include "engine/runtime/KSPanic.h"

namespace KSRSD {

namespace {
constexpr const char* kSource = "FileTransferTask";

// Output buffers never grow beyond this: a size that no heap could give is
// refused at once instead of being retried on every pass.
constexpr uint64_t kMaxOutputSize = 0x7FFFFFFFull;

bool HasType(uint8_t typeByte, uint8_t bit) { return typeByte != KSRS::KS_RESOURCE_TYPE_NONE && (typeByte & bit) != 0; }
} // namespace

FileTransferTask::FileTransferTask() = default;

FileTransferTask::~FileTransferTask() { FreeOwnedBuffer(); }

bool FileTransferTask::Setup(KSRS::KSResourceFileLoadEventQueue* queue, KSRS::KSResourceManagerImpl* resourceManager,
                             TransferTaskManager* manager, KSRS::KSResourceInfo* info,
                             const KSRS::KSResourceFileRequest& request, bool cacheOnly) {
  request_.Assign(request);
  if (!request_.IsValid()) return false;
  resourceManager_ = resourceManager;
  KSKR::KSAllocator* allocator = request_.GetAllocator();
  if (!allocator && resourceManager) allocator = resourceManager->GetMainAllocator();
  const char16_t* path = PathOf(request_);
  rangeError_ = false;
  allocationImpossible_ = false;
  if (!Initialize(path, manager, info, allocator, request_.GetTypeByte(), request_.GetRequestWord())) return false;
  options_ = cacheOnly ? 1u : 0u;
  queue_ = queue;
  buffer_ = nullptr;
  bufferSize_ = 0;
  readBytes_ = 0;
  bufferAllocator_ = nullptr;
  ownsBuffer_ = false;
  ownerWord_ = request_.GetOwner();
  openCallback_ = request_.GetOpenCallback();
  ShiftState(kStateNone, true);
  return true;
}

void FileTransferTask::Post(int32_t code) {
  if (!queue_) KS_PANIC(kSource, __LINE__, "Parent loadEventQueue is NULL...");
  queue_->PushEvent(request_.GetKey(), code, ownerWord_);
}

void FileTransferTask::NotifyLoadStarted() {
  if (!HasFlag(kTaskDataPhase)) Post(KSRS::KS_RESOURCE_RESULT_STARTED);
}

void FileTransferTask::NotifyCode6() { Post(KSRS::KS_RESOURCE_RESULT_NOTIFICATION); }

bool FileTransferTask::Start() {
  if (!info_) KS_PANIC(kSource, __LINE__, "Agent not properly initialized.");
  if (IsTerminating()) {
    SetFlag(kTaskTerminated);
    ShiftState(kStateForceTerminate, false);
    return true;
  }
  const uint8_t typeByte = request_.GetTypeByte();
  PrepareContext(request_);

  CacheManager* cache =
      cacheableLoader_ ? &static_cast<CacheableFileLoader*>(cacheableLoader_)->GetCacheManager() : nullptr;
  if (IsCacheOnly()) {
    if (cache && cache->IsEnabled()) {
      cacheMode_ = kCacheReadWrite;
    } else {
      ShiftState(kStateForceTerminate, false);
      return true;
    }
  } else if (pathLoader_ == cacheableLoader_ || HasType(typeByte, KSRS::KS_RESOURCE_TYPE_NO_CACHE)) {
    cacheMode_ = kCachePlain;
  } else if (cache && cache->IsCacheable(context_.path.c_str())) {
    cacheMode_ = kCacheRead;
  } else {
    cacheMode_ = kCachePlain;
  }
  patchFlag_ =
      !HasType(typeByte, KSRS::KS_RESOURCE_TYPE_NO_PATCH) && KSIO::KSFileSystem::HasPatch(context_.path.c_str()) ? 1
                                                                                                                 : 0;
  if (HasType(typeByte, KSRS::KS_RESOURCE_TYPE_NOT_OWNED)) info_->MarkNotOwned();
  if (!outputAllocator_) KS_PANIC(kSource, __LINE__, "logical error. No Allocator.");

  int32_t next;
  if (cacheMode_ != kCachePlain) {
    currentLoader_ = cacheableLoader_;
    next = kStateCacheOpen;
  } else {
    next = patchFlag_ ? kStatePatchOpen : kStateFileOpen;
  }
  // Everything the state machine reads is in place before the state is
  // published: loader and post-processor threads update tasks too.
  if (HasType(typeByte, KSRS::KS_RESOURCE_TYPE_DCX)) SetFlag(kTaskDcx);
  savedCacheMode_ = cacheMode_;
  IssueOpen();
  ShiftState(next, true);
  return true;
}

void FileTransferTask::IssueOpen() {
  FileLoader::OpenRequest r;
  r.patchFlag = patchFlag_;
  r.transferTask = this;
  r.cacheEntry = &cacheEntry_;
  SubmitOpen(r);
}

void FileTransferTask::IssueRead(uint64_t size) {
  const bool headerRead = context_.interpreter && (context_.flags & kContextHeaderIssued) == 0;
  const bool dataPhase = !headerRead && (context_.flags & kContextHeaderIssued) != 0 && HasFlag(kTaskDcx);
  FileLoader::ReadRequest r = MakeReadRequest(buffer_ ? buffer_ + bufferSize_ - readBytes_ : nullptr, size, request_);
  r.cacheMode =
      headerRead || HasType(request_.GetTypeByte(), KSRS::KS_RESOURCE_TYPE_CACHE_BYPASS) ? kCacheBypass : cacheMode_;
  if (dataPhase) {
    r.headerBytes = header_;
    r.headerLength = kHeaderSize;
    r.uncompressedSize = bufferSize_;
  }
  r.transferTask = this;
  r.nextTask = headerRead ? nullptr : nextInSetupOrder_.load(std::memory_order_acquire);
  r.cacheGroupId = requestWord_;
  r.front = dataPhase && GetState() != kStateChallengeSetup ? 1 : 0;
  r.everyPass = 0;
  r.background = IsCacheOnly() ? 1 : 0;
  SubmitRead(r, headerRead);
}

bool FileTransferTask::Update() {
  KSKR::KSScopedLock hold(mutex_);
  const int32_t entry = GetState();
  if (entry == kStateSuspend || entry == kStateWaitUnlockBuffer) KS_PANIC(kSource, __LINE__, "Invalid State...");
  for (;;) {
    const int32_t state = GetState();
    if (!RunHandler(state)) break;
    const int32_t after = GetState();
    if (after == state || after == kStateNone) break;
  }
  return true;
}

bool FileTransferTask::RunHandler(int32_t state) {
  switch (state) {
  case kStatePatchOpen:
    HandlePatchOpen();
    return true;
  case kStateCacheOpen:
    HandleCacheOpen();
    return true;
  case kStateFileOpen:
    HandleFileOpen();
    return true;
  case kStateWaitClose:
    HandleWaitClose();
    return true;
  case kStatePrepare:
    HandlePrepare();
    return true;
  case kStateLoading:
    HandleLoading();
    return true;
  case kStateLoopEnd:
    HandleLoopEnd();
    return true;
  case kStateError:
    ShiftState(kStateForceTerminate, false);
    return true;
  case kStateForceTerminate:
    HandleForceTerminate();
    return true;
  case kStateChallengeSetup:
    HandleChallengeSetup();
    return true;
  default:
    return false;
  }
}

bool FileTransferTask::HandleOpenFailure() {
  const int32_t status = ReadStatus(&requestStatus_);
  if (status == kRequestTerminated) {
    SetFlag(kTaskTerminated);
  } else if (info_->IsCancelled()) {
    SetFlag(kTaskInfoCancelled | kTaskTerminated);
  } else if (status == kRequestReadError) {
    SetFlag(kTaskReadError);
  } else if (status == kRequestOtherError) {
    SetFlag(kTaskOtherError);
  } else {
    return status == kRequestPending;
  }
  ShiftState(kStateForceTerminate, false);
  return true;
}

void FileTransferTask::HandlePatchOpen() {
  if (ReadStatus(&openStatus_) == kOpened) {
    SetFlag(kTaskOpened);
    if (GetCancelWord() & kCancelRequested)
      ShiftState(kStateForceTerminate, false);
    else if (patchFlag_)
      ShiftState(kStatePrepare, false);
    else
      KS_PANIC(kSource, __LINE__, "Invalid State...");
    return;
  }
  if (HandleOpenFailure()) return;
  // The overlay has no such file: the plain route (or the cache) is next.
  ExchangeStatus(&requestStatus_, kRequestPending);
  patchFlag_ = 0;
  pathLoader_ = manager_->ChooseLoader(context_.path.c_str(), false);
  int32_t next;
  if (cacheMode_ == kCachePlain) {
    currentLoader_ = pathLoader_;
    next = kStateFileOpen;
  } else {
    currentLoader_ = cacheableLoader_;
    cacheMode_ = savedCacheMode_;
    next = kStateCacheOpen;
  }
  IssueOpen();
  ShiftState(next, false);
}

void FileTransferTask::HandleCacheOpen() {
  if (ReadStatus(&openStatus_) == kOpened) {
    SetFlag(kTaskOpened);
    if (cacheMode_ == kCacheReadWrite) {
      SetFlag(kTaskAlreadyCached);
      ShiftState(kStateForceTerminate, false);
    } else if (GetCancelWord() & kCancelRequested) {
      ShiftState(kStateForceTerminate, false);
    } else if (cacheMode_ == kCacheRead) {
      ShiftState(kStatePrepare, false);
    } else {
      KS_PANIC(kSource, __LINE__, "Invalid State...");
    }
    return;
  }
  if (HandleOpenFailure()) return;
  // No cached copy: read the source and copy it into the cache.
  ExchangeStatus(&requestStatus_, kRequestPending);
  cacheMode_ = kCacheReadWrite;
  currentLoader_ = pathLoader_;
  IssueOpen();
  ShiftState(patchFlag_ ? kStatePatchOpen : kStateFileOpen, false);
}

void FileTransferTask::HandleFileOpen() {
  if (ReadStatus(&openStatus_) == kOpened) {
    SetFlag(kTaskOpened);
    ShiftState((GetCancelWord() & kCancelRequested) ? kStateForceTerminate : kStatePrepare, false);
    return;
  }
  if (HandleOpenFailure()) return;
  ShiftState(kStateError, false);
}

uint64_t FileTransferTask::SourceSize() {
  if (cacheEntry_) return cacheEntry_->size;
  return context_.file.GetSize();
}

void FileTransferTask::HandlePrepare() {
  if (IsTerminating()) {
    SetFlag(kTaskTerminated);
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (context_.interpreter && (context_.flags & kContextHeaderFirst)) {
    KSRS::KSResourceReadRange range{};
    bool accepted;
    if ((context_.flags & kContextHeaderIssued) == 0) {
      accepted = context_.interpreter->GetInitialRange(range, request_);
    } else {
      accepted = context_.interpreter->GetDataRange(range, request_, header_, kHeaderSize);
      if (HasFlag(kTaskDcx)) SetFlag(kTaskDataPhase);
    }
    if (!accepted) {
      ShiftState(kStateError, false);
      SetFlag(kTaskInterpreterRefused);
      return;
    }
    if (range.end == KSRS::KS_RESOURCE_RANGE_TO_END) range.end = SourceSize();
    // An end of 0 stands for the whole file and is settled below.
    if (range.end != 0 && range.begin >= range.end) {
      rangeError_ = true;
      ShiftState(kStateError, false);
      return;
    }
    const uint64_t outputSize = range.outputSize || range.end == 0 ? range.outputSize : range.end - range.begin;
    context_.outputSize = outputSize;
    context_.dataBegin = range.begin;
    context_.dataEnd = range.end;
    if (range.flags & KSRS::KS_RESOURCE_RANGE_HEADER_FIRST)
      context_.flags |= kContextHeaderFirst;
    else
      context_.flags &= static_cast<uint16_t>(~kContextHeaderFirst);
    readBytes_ = range.end != 0 ? range.end - range.begin : 0;
  }
  if (remaining_ == 0) {
    if (context_.dataEnd == 0) {
      context_.dataBegin = 0;
      context_.dataEnd = SourceSize();
    }
    // An empty file, or a range that is empty or runs backwards, has nothing
    // to deliver.
    if (context_.dataBegin >= context_.dataEnd) {
      rangeError_ = true;
      ShiftState(kStateError, false);
      return;
    }
    if (context_.outputSize == 0) context_.outputSize = context_.dataEnd - context_.dataBegin;
    remaining_ = context_.dataEnd - context_.dataBegin;
  }
  if (!GetSetupPermitted()) {
    ShiftState(kStateChallengeSetup, false);
    return;
  }
  if (!AllocateOutput()) {
    if (allocationImpossible_) {
      ShiftState(kStateError, false);
      return;
    }
    Post(KSRS::KS_RESOURCE_RESULT_BUFFER_REFUSED);
    ShiftState(kStateChallengeSetup, false);
    return;
  }
  StartRead();
}

bool FileTransferTask::StartRead() {
  if (HasFlag(kTaskDataPhase)) {
    // The header is put in front of the data by the loader; the stream must
    // go on right after it, not at the start of the container again.
    context_.readOffset = context_.dataBegin != 0 ? static_cast<int64_t>(context_.dataBegin + kHeaderSize) : -1;
  } else if (context_.dataBegin != 0) {
    context_.readOffset = static_cast<int64_t>(context_.dataBegin);
  }
  IssueRead(remaining_);
  ShiftState(kStateLoading, false);
  NotifyLoadStarted();
  return true;
}

void FileTransferTask::HandleChallengeSetup() {
  if (IsTerminating()) {
    SetFlag(kTaskTerminated);
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (GetCancelWord() & kCancelRequested) {
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (GetSetupPermitted() && AllocateOutput()) StartRead();
}

bool FileTransferTask::IsReadComplete() const {
  return bytesInFlight_ == 0 || (ReadStatus(&readStatus_) == kReadFinished && ReadStatus(&chunkStatus_) == kChunkIdle);
}

void FileTransferTask::HandleLoading() {
  const int32_t status = ReadStatus(&requestStatus_);
  if (status == kRequestTerminated) {
    SetFlag(kTaskTerminated);
  } else if (info_->IsCancelled()) {
    SetFlag(kTaskInfoCancelled | kTaskTerminated);
  } else if (status == kRequestReadError) {
    SetFlag(kTaskReadError);
  } else if (status == kRequestOtherError) {
    SetFlag(kTaskOtherError);
  } else if (GetCancelWord() & kCancelRequested) {
  } else {
    if (!IsReadComplete()) return;
    remaining_ -= bytesInFlight_;
    bytesInFlight_ = 0;
    readBytes_ = 0;
    ShiftState(HasFlag(kTaskSuspendRequested) ? kStateSuspend : kStateLoopEnd, false);
    return;
  }
  ShiftState(kStateForceTerminate, false);
}

void FileTransferTask::HandleLoopEnd() {
  if (!IsReadComplete()) return;
  if (context_.flags & kContextHeaderFirst) {
    context_.flags |= kContextDataPhase;
    ShiftState(kStatePrepare, true);
    return;
  }
  if (IsCacheOnly()) {
    info_->SetBuffer(nullptr, 0, nullptr);
  } else {
    if (!buffer_ || !bufferSize_ || !ownsBuffer_) KS_PANIC(kSource, __LINE__, "File Load Failed...");
    uint64_t dataSize = bufferSize_;
    if (hookObserver_) {
      const uint64_t transformed = hookObserver_->Transform(buffer_, bufferSize_);
      if (transformed) dataSize = transformed;
    }
    info_->SetBuffer(buffer_, dataSize, bufferSize_, bufferAllocator_);
    buffer_ = nullptr;
    bufferSize_ = 0;
    bufferAllocator_ = nullptr;
    ownsBuffer_ = false;
  }
  cancel_.fetch_or(kCancelDelivered, std::memory_order_acq_rel);
  IssueClose();
}

void FileTransferTask::HandleWaitClose() {
  if (ReadStatus(&openStatus_) != kClosed) return;
  DestroyInterpreter();
  SetFlag(kTaskClosed);
  Finalize();
}

void FileTransferTask::HandleForceTerminate() {
  if (IsIoPending()) return;
  const int32_t status = ReadStatus(&requestStatus_);
  if (status == kRequestReadError) {
    SetFlag(kTaskReadError);
  } else if (status == kRequestOtherError) {
    SetFlag(kTaskOtherError);
  } else if (!IsReadComplete() && status != kRequestTerminated) {
    return;
  }
  if (HasFlag(kTaskOpened) || ReadStatus(&openStatus_) == kOpened) {
    SetFlag(kTaskOpened);
    IssueClose();
    return;
  }
  SetFlag(kTaskClosed);
  DestroyInterpreter();
  Finalize();
}

void FileTransferTask::FreeOwnedBuffer() {
  if (buffer_ && ownsBuffer_ && bufferAllocator_) {
    bufferAllocator_->Free(buffer_);
    if (manager_) manager_->NotifyBufferReleased(bufferAllocator_, bufferSize_);
  }
  buffer_ = nullptr;
  bufferSize_ = 0;
  bufferAllocator_ = nullptr;
  ownsBuffer_ = false;
}

bool FileTransferTask::AllocateOutput() {
  FreeOwnedBuffer();
  if (IsCacheOnly()) return true;
  if ((context_.flags & kContextHeaderIssued) == 0 && HasFlag(kTaskDcx)) {
    if (context_.outputSize != kHeaderSize) KS_PANIC(kSource, __LINE__, "dcx header size error");
    std::memset(header_, 0, sizeof header_);
    buffer_ = header_;
    bufferSize_ = kHeaderSize;
    readBytes_ = kHeaderSize;
    ownsBuffer_ = false;
    return true;
  }
  const uint64_t alignment = request_.GetEffectiveAlignment();
  if (!outputAllocator_) KS_PANIC(kSource, __LINE__, "Allocator is NULL...");
  const uint64_t size = context_.outputSize;
  const uint64_t total = outputAllocator_->GetTotalSize();
  if (size > kMaxOutputSize || (total != 0 && size > total)) {
    allocationImpossible_ = true;
    return false;
  }
  if (manager_ && !manager_->CallAllocationGate(outputAllocator_, size, alignment)) return false;
  void* block = outputAllocator_->AllocateAligned(static_cast<size_t>(size), static_cast<size_t>(alignment));
  if (!block) {
    if (manager_) manager_->NotifyBufferReleased(outputAllocator_, size);
    return false;
  }
  buffer_ = static_cast<uint8_t*>(block);
  bufferSize_ = size;
  readBytes_ = size;
  ownsBuffer_ = true;
  bufferAllocator_ = outputAllocator_;
  SetFlag(kTaskBufferAllocated);
  if (TransferTask* next = nextInSetupOrder_.load(std::memory_order_acquire)) next->SetSetupPermitted(1);
  return true;
}

void FileTransferTask::PostResult() {
  int32_t code;
  const uint32_t cancel = GetCancelWord();
  if (HasFlag(kTaskTerminated)) {
    code = -256;
  } else if (HasFlag(kTaskOtherError)) {
    code = -252;
  } else if (HasFlag(kTaskReadError)) {
    code = -253;
  } else if (HasFlag(kTaskInfoCancelled)) {
    code = -256;
  } else if (cancel & kCancelRequested) {
    code = (cancel & kCancelVariant) ? -255 : -256;
  } else if (allocationImpossible_) {
    code = -247;
  } else if (!HasFlag(kTaskOpened)) {
    code = -254;
  } else if (!HasFlag(kTaskClosed)) {
    ShiftState(kStateForceTerminate, false);
    code = -256;
  } else if (remaining_ != 0 && !context_.stream.IsEOF()) {
    code = -256;
  } else if (HasFlag(kTaskAlreadyCached)) {
    NotifyLoadStarted();
    code = 5;
  } else if (IsCacheOnly()) {
    code = 5;
  } else if (HasFlag(kTaskInterpreterRefused) || rangeError_) {
    code = -246;
  } else if (hookObserver_ && hookObserver_->IsActive() && !hookObserver_->Finish()) {
    code = -245;
  } else {
    SetFlag(kTaskSucceeded);
    return;
  }
  if (info_ && info_->GetData())
    info_->FreeBuffer();
  else
    FreeOwnedBuffer();
  ClearFlag(kTaskSucceeded);
  Post(code);
}

void FileTransferTask::Complete() {
  if (HasFlag(kTaskCompleted)) return;
  // Held until the info is no longer touched: once the manager hears the task
  // is done, an info its client has let go of goes back to the pool and may
  // be lent to a new request at once (the key's path lives in its table
  // entry). Released after the done mark, the last reference never asks for
  // a cancel, which would take the task lists' lock the scheduler holds.
  KSRS::KSResourceFileHandle hold(info_);
  if (resourceManager_ && info_) resourceManager_->TaskDoneResourceInfo(info_);
  const uint32_t cancel = GetCancelWord();
  if (info_) {
    if ((cancel & kCancelDelivered) && !(cancel & kCancelRequested) && !IsCacheOnly()) {
      if (!request_.GetKey().path) KS_PANIC(kSource, __LINE__, "Invalid Load State...");
      info_->MarkDone(true);
      Post(KSRS::KS_RESOURCE_RESULT_LOADED);
    } else {
      info_->MarkDone(false);
    }
  }
  SetFlag(kTaskCompleted);
}

void FileTransferTask::ResetForRetry() {
  const uint32_t options = options_;
  ResetBase();
  options_ = options;
  FreeOwnedBuffer();
  readBytes_ = 0;
  rangeError_ = false;
  allocationImpossible_ = false;
}

void FileTransferTask::Release(KSKR::KSAllocator* allocator) {
  Complete();
  FreeOwnedBuffer();
  DestroyInterpreter();
  context_.stream.Close();
  context_.file.Close();
  TransferTask::Release(allocator);
  request_.FreeChain(allocator);
  request_.SetAllocator(nullptr);
  queue_ = nullptr;
  resourceManager_ = nullptr;
  rangeError_ = false;
  allocationImpossible_ = false;
}

} // namespace KSRSD
