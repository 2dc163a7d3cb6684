// Implements TransferTask: the common part of the pipeline's transfer tasks.
#include "engine/resource/task/TransferTask.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/dcx/KSInterpreterFactory.h"
#include "engine/resource/manager/KSResourceManagerImpl.h"
#include "engine/resource/request/KSResourceRequest.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/task/TaskLoadHookObserver.h"
#include "engine/resource/task/TransferTaskManager.h"
#include "engine/runtime/KSPanic.h"

namespace KSRSD {

namespace {
constexpr const char* kTransferTaskSource = "TransferTask";

bool IsTerminalState(int32_t state) {
  return state == kStateWaitClose || state == kStateLoopEnd || state == kStateError || state == kStateForceTerminate;
}
} // namespace

TransferTask::TransferTask() = default;

TransferTask::~TransferTask() {
  DestroyHookObserver();
  DestroyInterpreter();
}

bool TransferTask::Initialize(const char16_t* path, TransferTaskManager* manager, KSRS::KSResourceInfo* info,
                              KSKR::KSAllocator* allocator, uint8_t typeByte, int32_t requestWord) {
  ResetBase();
  outputAllocator_ = allocator;
  info_ = info;
  manager_ = manager;
  const bool applyFirstList =
      typeByte == KSRS::KS_RESOURCE_TYPE_NONE || (typeByte & KSRS::KS_RESOURCE_TYPE_NO_PATCH) == 0;
  pathLoader_ = manager ? manager->ChooseLoader(path, applyFirstList) : nullptr;
  cacheableLoader_ = manager ? manager->GetCacheableLoader() : nullptr;
  currentLoader_ = pathLoader_;
  requestWord_ = requestWord;
  if (info_) info_->MarkLoading();
  setupPermitted_.store(1, std::memory_order_release);
  KSRS::KSResourceManagerImpl* owner = manager ? manager->GetOwner() : nullptr;
  if (owner && owner->GetLoadHookFactory())
    hookObserver_ = owner->GetLoadHookFactory()->CreateObserver(path, owner->GetBackAllocator());
  return true;
}

void TransferTask::ResetBase() {
  DestroyHookObserver();
  state_.store(kStateNone, std::memory_order_release);
  readStatus_ = 0;
  chunkStatus_ = kChunkIdle;
  openStatus_ = 0;
  requestStatus_ = kRequestPending;
  cacheMode_ = kCachePlain;
  savedCacheMode_ = kCachePlain;
  patchFlag_ = 0;
  nextInSetupOrder_.store(nullptr, std::memory_order_release);
  context_.dataBegin = 0;
  context_.dataEnd = 0;
  context_.readOffset = -1;
  context_.outputSize = 0;
  context_.reserved = 0;
  context_.flags = 0;
  remaining_ = 0;
  bytesInFlight_ = 0;
  cacheEntry_ = nullptr;
  postProcessorSlot_ = nullptr;
  flags_.store(0, std::memory_order_release);
  cancel_.store(0, std::memory_order_release);
  __atomic_store_n(&ioPending_, uint8_t(0), __ATOMIC_RELEASE);
}

void TransferTask::Release(KSKR::KSAllocator* allocator) {
  (void)allocator;
  DestroyHookObserver();
  ResetBase();
  outputAllocator_ = nullptr;
  info_ = nullptr;
  manager_ = nullptr;
  pathLoader_ = nullptr;
  cacheableLoader_ = nullptr;
  currentLoader_ = nullptr;
  requestWord_ = -1;
  options_ = 0;
  openCallback_ = nullptr;
  ownerWord_ = nullptr;
  ShiftState(kStateNone, true);
}

void TransferTask::NotifyFileOpened() {
  if (openCallback_) openCallback_(ownerWord_);
}

LoadHookObserver* TransferTask::GetHookObserver() { return hookObserver_; }

void TransferTask::DestroyHookObserver() {
  if (!hookObserver_) return;
  KSRS::KSResourceManagerImpl* owner = manager_ ? manager_->GetOwner() : nullptr;
  if (owner && owner->GetLoadHookFactory()) owner->GetLoadHookFactory()->DestroyObserver(hookObserver_);
  hookObserver_ = nullptr;
}

void TransferTask::DestroyInterpreter() {
  if (!context_.interpreter) return;
  KSDeleteObject(context_.interpreter);
  context_.interpreter = nullptr;
}

bool TransferTask::IsTerminating() const { return manager_ && manager_->IsTerminating(); }

void TransferTask::ShiftState(int32_t state, bool force) {
  const int32_t current = state_.load(std::memory_order_acquire);
  if (!force && IsTerminalState(current) && !IsTerminalState(state))
    KS_PANIC(kTransferTaskSource, __LINE__, "Tried to shift into lower priority.");
  state_.store(state, std::memory_order_release);
}

void TransferTask::RequestCancel(bool variant) {
  uint32_t current = cancel_.load(std::memory_order_acquire);
  for (;;) {
    if (current & kCancelDelivered) return;
    const uint32_t wanted = current | kCancelRequested | (variant ? kCancelVariant : 0u);
    if (cancel_.compare_exchange_weak(current, wanted, std::memory_order_acq_rel)) return;
  }
}

void TransferTask::Finalize() {
  if (HasFlag(kTaskFinalized)) return;
  PostResult();
  context_.stream.Close();
  context_.file.Close();
  state_.store(kStateNone, std::memory_order_release);
  SetFlag(kTaskFinalized);
}

const char* TransferTask::GetStateName() const {
  const bool opened = ReadStatus(&openStatus_) == kOpened;
  switch (state_.load(std::memory_order_acquire)) {
  case kStateNone:
    return "NONE";
  case kStatePatchOpen:
    return opened ? "PATCH_FILE_OPENED" : "WAIT_PATCH_FILE_OPEN";
  case kStateCacheOpen:
    return opened ? "CACHE_FILE_OPENED" : "WAIT_CACHE_FILE_OPEN";
  case kStateFileOpen:
    return opened ? "FILE_OPENED" : "WAIT_FILE_OPEN";
  case kStateWaitClose:
    return "WAIT_FILE_CLOSE";
  case kStatePrepare:
    return "PREPARE";
  case kStateLoading:
    return "LOADING";
  case kStateLoopEnd:
    return "LOOPEND";
  case kStateSuspend:
    return "SUSPEND";
  case kStateError:
    return "ERROR";
  case kStateForceTerminate:
    return "FORCE_TERMINATE";
  case kStateWaitNextBufferEmpty:
    return "WAIT_NEXT_BUFFER_EMPTY";
  case kStateWaitUnlockBuffer:
    return "WAIT_UNLOCK_BUFFER";
  case kStateChallengeSetup:
    return "CHALLENGE_SETUP";
  default:
    return "**UNKNOWN**";
  }
}

void TransferTask::SubmitOpen(FileLoader::OpenRequest& r) {
  r.fileKey = context_.path.c_str();
  r.file = &context_.file;
  r.stream = &context_.stream;
  r.cacheMode = cacheMode_;
  r.openStatus = &openStatus_;
  r.requestStatus = &requestStatus_;
  r.ioPending = &ioPending_;
  SetIoPending();
  if (!currentLoader_ || !currentLoader_->RequestOpen(r)) {
    ClearIoPending(&ioPending_);
    ExchangeStatus(&requestStatus_, kRequestTerminated);
  }
}

const char16_t* TransferTask::PathOf(const KSRS::KSResourceRequest& request) {
  return request.GetKey().path ? request.GetKey().path : request.GetPathText();
}

void TransferTask::PrepareContext(const KSRS::KSResourceRequest& request) {
  const uint8_t typeByte = request.GetTypeByte();
  KSRS::KSResourceInterpreter* interpreter = nullptr;
  if (request.GetInterpreterFactory())
    interpreter = request.GetInterpreterFactory()->CreateInterpreter(typeByte);
  else if (resourceManager_)
    interpreter = resourceManager_->CreateInterpreter(typeByte);
  context_.path = PathOf(request);
  context_.outputSize = request.GetDataSize();
  if (interpreter) {
    context_.flags |= kContextHeaderFirst;
    context_.interpreter = interpreter;
  } else {
    context_.dataBegin = request.GetBeginOffset();
    context_.dataEnd = request.GetEndOffset();
  }
  info_->SetTypeByte(typeByte);
}

FileLoader::ReadRequest TransferTask::MakeReadRequest(void* destination, uint64_t size,
                                                      const KSRS::KSResourceRequest& request) {
  FileLoader::ReadRequest r;
  r.fileKey = context_.path.c_str();
  r.seekPosition = context_.readOffset;
  r.destination = destination;
  r.size = size;
  r.stream = &context_.stream;
  ExchangeStatus(&chunkStatus_, kChunkIdle);
  r.readStatus = &readStatus_;
  r.chunkStatus = &chunkStatus_;
  r.requestStatus = &requestStatus_;
  r.patchFlag = patchFlag_;
  r.cacheEntry = cacheEntry_;
  const char16_t* transformation = nullptr;
  const char16_t* keyKind = nullptr;
  const uint8_t* keyBytes = nullptr;
  int32_t keyLength = 0;
  if (request.GetCipherParameters(&transformation, &keyKind, &keyBytes, &keyLength)) {
    r.transformation = transformation;
    r.keyKind = keyKind;
    r.keyBytes = keyBytes;
    r.keyLength = static_cast<uint32_t>(keyLength);
  }
  r.loaderWord = &postProcessorSlot_;
  r.ioPending = &ioPending_;
  return r;
}

void TransferTask::SubmitRead(FileLoader::ReadRequest& r, bool headerIssued) {
  if (headerIssued) context_.flags |= kContextHeaderIssued;
  context_.readOffset = -1;
  bytesInFlight_ = r.size;
  SetIoPending();
  ExchangeStatus(&readStatus_, kReadQueued);
  if (!currentLoader_ || !currentLoader_->RequestRead(r)) {
    ClearIoPending(&ioPending_);
    ExchangeStatus(&requestStatus_, kRequestTerminated);
  }
}

void TransferTask::IssueClose() {
  FileLoader::CloseRequest r;
  r.fileKey = context_.path.c_str();
  r.stream = &context_.stream;
  r.openStatus = &openStatus_;
  r.ioPending = &ioPending_;
  SetIoPending();
  ShiftState(kStateWaitClose, false);
  if (!currentLoader_ || !currentLoader_->RequestClose(r)) {
    // Nobody will close it: close it here, nothing else holds the stream.
    context_.stream.Close();
    ClearIoPending(&ioPending_);
    ExchangeStatus(&openStatus_, kClosed);
  }
}

} // namespace KSRSD
