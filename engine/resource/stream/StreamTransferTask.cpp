// Implements StreamTransferTask: a transfer task that delivers a file, or a range of it.
#include "engine/resource/stream/StreamTransferTask.h"

#include <algorithm>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/dcx/KSInterpreterFactory.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/manager/KSResourceManagerImpl.h"
#include "engine/resource/request/KSResourceFileHandle.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/request/KSResourceLoadEvent.h"
#include "engine/resource/stream/KSResourceStreamLoadEventQueue.h"
#include "engine/resource/task/TaskLoadHookObserver.h"
#include "engine/resource/task/TransferTaskManager.h"
#include "engine/runtime/KSPanic.h"

namespace KSRSD {

namespace {
constexpr const char* kSource = "StreamTransferTask";
// Code of a delivered stream buffer.
constexpr int32_t kCodeBufferDelivered = 3;

bool HasType(uint8_t typeByte, uint8_t bit) { return typeByte != KSRS::KS_RESOURCE_TYPE_NONE && (typeByte & bit) != 0; }
} // namespace

StreamTransferTask::StreamTransferTask() = default;

StreamTransferTask::~StreamTransferTask() = default;

bool StreamTransferTask::Setup(KSRS::KSResourceStreamLoadEventQueue* queue,
                               KSRS::KSResourceManagerImpl* resourceManager, TransferTaskManager* manager,
                               KSRS::KSResourceInfo* info, const KSRS::KSResourceStreamRequest& request) {
  request_.Assign(request);
  if (!request_.IsValid()) return false;
  resourceManager_ = resourceManager;
  KSKR::KSAllocator* allocator = request_.GetAllocator();
  if (!allocator && resourceManager) allocator = resourceManager->GetMainAllocator();
  const char16_t* path = PathOf(request_);
  if (!Initialize(path, manager, info, allocator, request_.GetTypeByte(), -1)) return false;
  queue_ = queue;
  loopFlag_ = request_.GetLoop() ? 1 : 0;
  loopCount_ = 0;
  currentBuffer_ = nullptr;
  bufferSize_ = 0;
  spaceLeft_ = 0;
  bufferHeld_ = false;
  compressed_ = false;
  headerLength_ = 0;
  errorDetail_ = kErrorNone;
  ownerWord_ = request_.GetOwner();
  ShiftState(kStateNone, true);
  return true;
}

void StreamTransferTask::Post(int32_t code) {
  if (!queue_) KS_PANIC(kSource, __LINE__, "Parent loadEventQueue is NULL...");
  queue_->PushEvent(request_.GetKey(), code, ownerWord_);
}

void StreamTransferTask::NotifyLoadStarted() {
  // An interpreted file starts once, with its header read.
  if ((context_.flags & kContextDataPhase) == 0) Post(KSRS::KS_RESOURCE_RESULT_STARTED);
}

void StreamTransferTask::NotifyCode6() { Post(KSRS::KS_RESOURCE_RESULT_NOTIFICATION); }

bool StreamTransferTask::StopRequested() {
  return (GetCancelWord() & kCancelRequested) != 0 || (info_ && info_->IsCancelled()) || IsTerminating();
}

bool StreamTransferTask::Start() {
  if (!info_) KS_PANIC(kSource, __LINE__, "Agent not properly initialized.");
  PrepareContext(request_);
  info_->SetAutoRelease(true);
  patchFlag_ = 0;
  if (!outputAllocator_) KS_PANIC(kSource, __LINE__, "logical error. No Allocator.");
  IssueOpen();
  ShiftState(kStateFileOpen, true);
  return true;
}

void StreamTransferTask::IssueOpen() {
  FileLoader::OpenRequest r;
  r.patchFlag = 0;
  SubmitOpen(r);
}

void StreamTransferTask::IssueStreamRead(uint64_t size) {
  FileLoader::ReadRequest r = MakeReadRequest(currentBuffer_, size, request_);
  r.cacheMode = kCacheBypass;
  // The decoder fills exactly the plain size, which fits the buffer.
  r.uncompressedSize = compressed_ ? context_.outputSize : 0;
  r.cacheGroupId = -1;
  r.everyPass = IsExemptFromLoadLimit() ? 1 : 0;
  SubmitRead(r, context_.interpreter != nullptr);
}

bool StreamTransferTask::Update() {
  switch (GetState()) {
  case kStateFileOpen:
    HandleFileOpen();
    break;
  case kStateWaitClose:
    HandleWaitClose();
    break;
  case kStatePrepare:
    HandlePrepare();
    break;
  case kStateLoading:
    HandleLoading();
    break;
  case kStateLoopEnd:
    HandleLoopEnd();
    break;
  case kStateSuspend:
    HandleSuspended();
    break;
  case kStateError:
    ShiftState(kStateForceTerminate, false);
    break;
  case kStateForceTerminate:
    HandleForceTerminate();
    break;
  case kStateWaitFirstBuffer:
    HandleWaitFirstBuffer();
    break;
  case kStateWaitNextBufferEmpty:
    HandleWaitNextBuffer();
    break;
  case kStateWaitUnlockBuffer:
    ShiftState(kStateLoading, false);
    NextRead();
    break;
  default:
    break;
  }
  return true;
}

void StreamTransferTask::HandleFileOpen() {
  if (ReadStatus(&openStatus_) == kOpened) {
    SetFlag(kTaskOpened);
    ShiftState(StopRequested() ? kStateForceTerminate : kStatePrepare, false);
    return;
  }
  const int32_t status = ReadStatus(&requestStatus_);
  if (status == kRequestTerminated) {
    SetFlag(kTaskTerminated);
  } else if (info_->IsCancelled()) {
    SetFlag(kTaskInfoCancelled | kTaskTerminated);
  } else if (status == kRequestReadError) {
    SetFlag(kTaskReadError);
  } else if (status == kRequestOtherError) {
    SetFlag(kTaskOtherError);
  } else if (status == kRequestPending) {
    return;
  } else {
    ShiftState(kStateError, false);
    return;
  }
  ShiftState(kStateForceTerminate, false);
}

void StreamTransferTask::Fail(int32_t detail) {
  errorDetail_ = detail;
  ShiftState(kStateError, false);
}

void StreamTransferTask::ResetLoopCount() { loopCount_ = loopFlag_ ? kEndless : 0; }

bool StreamTransferTask::IsHeaderPhase() const {
  return context_.interpreter && (context_.flags & kContextHeaderFirst) && (context_.flags & kContextHeaderIssued);
}

uint64_t StreamTransferTask::NextReadSize() const {
  // A compressed container is decoded in one piece: its plain bytes fill
  // the buffer however many compressed bytes that takes.
  return compressed_ ? remaining_ : std::min(spaceLeft_, remaining_);
}

bool StreamTransferTask::TakeBuffer() {
  if (!(bufferHeld_ && currentBuffer_)) {
    void* buffer = queue_ ? queue_->TakeStreamBuffer() : nullptr;
    if (!buffer) return false;
    currentBuffer_ = static_cast<uint8_t*>(buffer);
    bufferHeld_ = true;
  }
  bufferSize_ = queue_->GetStreamBufferSize();
  spaceLeft_ = bufferSize_;
  return true;
}

void StreamTransferTask::HandlePrepare() {
  if (StopRequested()) {
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (context_.interpreter && (context_.flags & kContextHeaderFirst)) {
    const bool dataPhase = (context_.flags & kContextHeaderIssued) != 0;
    KSRS::KSResourceReadRange range{};
    const bool accepted = dataPhase ? context_.interpreter->GetDataRange(range, request_, currentBuffer_, headerLength_)
                                    : context_.interpreter->GetInitialRange(range, request_);
    if (!accepted) {
      Fail(kErrorInterpreterRefused);
      return;
    }
    if (range.end == KSRS::KS_RESOURCE_RANGE_TO_END) range.end = context_.file.GetSize();
    uint64_t outputSize = range.outputSize;
    if (outputSize == 0) outputSize = static_cast<uint32_t>(range.end - range.begin);
    if (outputSize == 0) {
      Fail(kErrorRangeEmpty);
      return;
    }
    context_.outputSize = outputSize;
    context_.dataEnd = range.end;
    if (range.flags & KSRS::KS_RESOURCE_RANGE_HEADER_FIRST)
      context_.flags |= kContextHeaderFirst;
    else
      context_.flags &= static_cast<uint16_t>(~kContextHeaderFirst);
    context_.dataBegin = range.begin;
    context_.readOffset = static_cast<int64_t>(range.begin);
    if (range.reserved != 0) {
      loopCount_ = static_cast<int32_t>(std::min<uint32_t>(range.reserved, kEndless));
      loopFlag_ = 1;
    } else {
      ResetLoopCount();
    }
    // The data of a compressed container goes through decompression, which
    // cannot resume in a later buffer: it must fit in one.
    compressed_ = dataPhase && HasType(request_.GetTypeByte(), KSRS::KS_RESOURCE_TYPE_DCX);
    remaining_ = 0;
  } else if (!context_.interpreter) {
    ResetLoopCount();
  }
  if (remaining_ == 0) {
    if (context_.dataEnd == 0) {
      context_.dataBegin = 0;
      context_.dataEnd = context_.file.GetSize();
    }
    if (context_.dataBegin > context_.dataEnd) {
      Fail(kErrorRangeBackwards);
      return;
    }
    // Nothing to deliver: a read of no bytes would only fail in the loader.
    if (context_.dataBegin == context_.dataEnd) {
      Fail(kErrorRangeEmpty);
      return;
    }
    if (context_.outputSize == 0) context_.outputSize = context_.dataEnd - context_.dataBegin;
    remaining_ = context_.dataEnd - context_.dataBegin;
  }
  if (compressed_ && queue_ && context_.outputSize > queue_->GetStreamBufferSize()) {
    Fail(kErrorTooLargeForBuffer);
    return;
  }
  // The stream may stand anywhere (after a header read, or a former pass):
  // every range starts with a seek to its beginning.
  context_.readOffset = static_cast<int64_t>(context_.dataBegin);
  if (!TakeBuffer()) {
    ShiftState(kStateWaitFirstBuffer, false);
    return;
  }
  IssueStreamRead(NextReadSize());
  ShiftState(kStateLoading, false);
  NotifyLoadStarted();
}

bool StreamTransferTask::IsReadComplete() const {
  return bytesInFlight_ == 0 || (ReadStatus(&readStatus_) == kReadFinished && ReadStatus(&chunkStatus_) == kChunkIdle);
}

void StreamTransferTask::HandleLoading() {
  const int32_t status = ReadStatus(&requestStatus_);
  if (status == kRequestReadError || status == kRequestOtherError || status == kRequestTerminated) {
    SetFlag(status == kRequestReadError    ? kTaskReadError
            : status == kRequestOtherError ? kTaskOtherError
                                           : kTaskTerminated);
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (!IsReadComplete()) return;
  const uint64_t read = bytesInFlight_;
  remaining_ -= std::min(read, remaining_);
  spaceLeft_ = compressed_ ? bufferSize_ - std::min(bufferSize_, context_.outputSize) : spaceLeft_ - read;
  bytesInFlight_ = 0;
  if (IsHeaderPhase()) {
    // The header only tells where the data lies; it is not stream data and
    // stays in the task's buffer for the interpreter.
    headerLength_ = bufferSize_ - spaceLeft_;
    ShiftState(kStateLoopEnd, false);
    return;
  }
  if (remaining_ == 0 || spaceLeft_ == 0) {
    info_->MarkDone(true);
    info_->PushOutputBuffer(currentBuffer_, bufferSize_ - spaceLeft_);
    bufferHeld_ = false;
    Post(kCodeBufferDelivered);
  }
  if (StopRequested()) {
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (remaining_ > 0 || loopFlag_) {
    ShiftState(kStateWaitNextBufferEmpty, false);
  } else if (HasFlag(kTaskSuspendRequested)) {
    ShiftState(kStateSuspend, false);
  } else {
    NextRead();
  }
}

void StreamTransferTask::NextRead() {
  if (loopFlag_) {
    if (remaining_ == 0) {
      if (loopCount_ != kEndless) --loopCount_;
      if (loopCount_ < 0) {
        ShiftState(kStateLoopEnd, false);
        return;
      }
      context_.readOffset = static_cast<int64_t>(context_.dataBegin);
      remaining_ = context_.dataEnd - context_.dataBegin;
      IssueStreamRead(NextReadSize());
      ShiftState(kStateLoading, false);
      return;
    }
  } else if (remaining_ == 0) {
    ShiftState(kStateLoopEnd, false);
    return;
  }
  if (loopCount_ == -1 || context_.stream.IsEOF() || remaining_ == 0) {
    ShiftState(kStateLoopEnd, false);
    return;
  }
  IssueStreamRead(NextReadSize());
  ShiftState(kStateLoading, false);
}

void StreamTransferTask::HandleLoopEnd() {
  if (!IsReadComplete()) return;
  if (context_.flags & kContextHeaderFirst) {
    context_.flags |= kContextDataPhase;
    ShiftState(kStatePrepare, true);
    return;
  }
  info_->SetStreamEnded(true);
  IssueClose();
}

void StreamTransferTask::HandleSuspended() {
  if (StopRequested()) {
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (!HasFlag(kTaskSuspendRequested)) NextRead();
}

void StreamTransferTask::HandleForceTerminate() {
  if (IsIoPending()) return;
  const int32_t status = ReadStatus(&requestStatus_);
  // A failed or ended read never finishes; the loader has let go of it.
  const bool readAbandoned =
      status == kRequestReadError || status == kRequestOtherError || status == kRequestTerminated;
  if (!readAbandoned && !IsReadComplete()) return;
  info_->SetStreamEnded(true);
  if (HasFlag(kTaskOpened) || ReadStatus(&openStatus_) == kOpened) {
    SetFlag(kTaskOpened);
    IssueClose();
    return;
  }
  DestroyInterpreter();
  Finalize();
}

void StreamTransferTask::HandleWaitFirstBuffer() {
  if (StopRequested()) {
    ShiftState(kStateForceTerminate, false);
    return;
  }
  if (!TakeBuffer()) return;
  IssueStreamRead(NextReadSize());
  ShiftState(kStateLoading, false);
  NotifyLoadStarted();
}

void StreamTransferTask::HandleWaitNextBuffer() {
  if (StopRequested()) {
    ShiftState(kStateForceTerminate, false);
    return;
  }
  // A paused stream reads nothing further until it is resumed.
  if (HasFlag(kTaskSuspendRequested)) return;
  if (!TakeBuffer()) return;
  NextRead();
}

void StreamTransferTask::HandleWaitClose() {
  if (ReadStatus(&openStatus_) != kClosed) return;
  DestroyInterpreter();
  SetFlag(kTaskClosed);
  Finalize();
}

void StreamTransferTask::ReturnHeldBuffer() {
  if (bufferHeld_ && currentBuffer_ && queue_) queue_->TryReturnStreamBuffer(currentBuffer_);
  bufferHeld_ = false;
  currentBuffer_ = nullptr;
}

void StreamTransferTask::PostResult() {
  if (!info_) KS_PANIC(kSource, __LINE__, "Agent not properly initialized.");
  int32_t code;
  const uint32_t cancel = GetCancelWord();
  if (HasFlag(kTaskReadError)) {
    code = KSRS::KS_RESOURCE_RESULT_READ_FAILED;
  } else if (HasFlag(kTaskOtherError)) {
    code = KSRS::KS_RESOURCE_RESULT_STREAM_FAILED;
  } else if (HasFlag(kTaskInfoCancelled | kTaskTerminated) || (cancel & kCancelRequested)) {
    code = KSRS::KS_RESOURCE_RESULT_TERMINATED;
  } else if (!HasFlag(kTaskOpened)) {
    code = KSRS::KS_RESOURCE_RESULT_NOT_OPENED;
  } else if (!HasFlag(kTaskClosed)) {
    ShiftState(kStateForceTerminate, false);
    code = KSRS::KS_RESOURCE_RESULT_TERMINATED;
  } else if (errorDetail_ != kErrorNone) {
    // The range could not be read: a failure, never a finished stream.
    code = KSRS::KS_RESOURCE_RESULT_INTERPRETER_REFUSED;
  } else if (remaining_ != 0 && !context_.stream.IsEOF()) {
    code = KSRS::KS_RESOURCE_RESULT_TERMINATED;
  } else if (hookObserver_ && hookObserver_->IsActive() && !hookObserver_->Finish()) {
    code = KSRS::KS_RESOURCE_RESULT_HOOK_VETOED;
  } else {
    SetFlag(kTaskSucceeded);
    return;
  }
  // Buffers already delivered stay with the client, who may be reading
  // them; they go back when returned or with the last handle.
  ReturnHeldBuffer();
  ClearFlag(kTaskSucceeded);
  Post(code);
}

void StreamTransferTask::Release(KSKR::KSAllocator* allocator) {
  if (info_) {
    // The task side is done before the last event goes out, and a reference
    // is held across both: whichever reference goes last (the event's own,
    // if the client let go meanwhile) then never asks for a cancel, which
    // would take the task lists' lock the scheduler holds here.
    KSRS::KSResourceFileHandle hold(info_);
    const bool succeeded = HasFlag(kTaskSucceeded);
    info_->MarkDone(succeeded);
    if (resourceManager_) resourceManager_->TaskDoneResourceInfo(info_);
    if (succeeded) Post(KSRS::KS_RESOURCE_RESULT_LOADED);
  }
  ReturnHeldBuffer();
  DestroyInterpreter();
  context_.stream.Close();
  context_.file.Close();
  TransferTask::Release(allocator);
  request_.FreeChain(allocator);
  request_.SetAllocator(nullptr);
  queue_ = nullptr;
  resourceManager_ = nullptr;
  loopFlag_ = 0;
  loopCount_ = 0;
  bufferSize_ = 0;
  spaceLeft_ = 0;
  compressed_ = false;
  headerLength_ = 0;
  errorDetail_ = kErrorNone;
}

void StreamTransferTask::ResetForRetry() {
  const uint32_t options = options_;
  ReturnHeldBuffer();
  ResetBase();
  options_ = options;
  bufferSize_ = 0;
  spaceLeft_ = 0;
  compressed_ = false;
  headerLength_ = 0;
  errorDetail_ = kErrorNone;
  ShiftState(kStateNone, true);
}

} // namespace KSRSD
