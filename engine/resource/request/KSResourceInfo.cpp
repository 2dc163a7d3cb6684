// Implements KSResourceInfo: the shared record through which a transfer task delivers one request's data and state.
#include "engine/resource/request/KSResourceInfo.h"

#include <atomic>
#include <new>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/resource/request/KSResourceInfoOwner.h"
#include "engine/resource/request/KSResourceOutputBufferHost.h"
#include "engine/runtime/KSPanic.h"

namespace KSRS {

namespace {

constexpr const char* kSource = "KSResourceInfo";
constexpr int32_t kPollMicroseconds = 1000;

} // namespace

KSKR::KSPlainLightMutex& KSResourceInfo::SharedLock() {
  // Immortal: infos may be released by threads that outlive static
  // destruction.
  alignas(KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>) static unsigned char
      storage[sizeof(KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>)];
  static KSKR::KSPlainLightMutex* lock = new (storage) KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>();
  return *lock;
}

KSResourceInfo::KSResourceInfo(KSResourceInfoOwner* owner)
    : outputBuffers_(KSGetRuntimeHeapAllocator()), owner_(owner) {
  SharedLock();
  Reset();
}

KSResourceInfo::~KSResourceInfo() = default;

void KSResourceInfo::Reset() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  data_ = nullptr;
  dataSize_ = 0;
  lockCount_ = 0;
  flags_.store(0, std::memory_order_release);
  typeByte_ = 0xFF;
  key_ = KSResourceKey{KSResourceKey::EmptyPath(), 0, 0, nullptr};
  allocatedSize_ = 0;
  dataAllocator_ = nullptr;
  referenceCount_.Set(0);
  loadState_.store(KS_RESOURCE_STATE_IDLE, std::memory_order_release);
  fileQueue_.store(nullptr, std::memory_order_release);
  bufferHost_.store(nullptr, std::memory_order_release);
  cancel_.store(0, std::memory_order_release);
  outputBuffers_.clear();
}

void KSResourceInfo::AddRef() { referenceCount_.Increment(); }

void KSResourceInfo::Release() {
  bool first;
  {
    // The count is lowered and read, and the flag tested, in one hold of the
    // info lock, which Reset also takes. Otherwise two releases could both
    // read the count at 0, and the later one, finding the flag cleared by a
    // Reset that lent the info to a new request meanwhile, would release the
    // new request's info and cancel its load.
    KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
    referenceCount_.DecrementIfNonZero();
    if (referenceCount_.Get() != 0) return;
    first = !IsReleased();
    if (first) SetFlag(KS_RESOURCE_FLAG_RELEASED);
  }
  if (!first) {
    if (owner_) owner_->ReturnResourceInfo(this);
    return;
  }
  if (owner_) owner_->ReleaseResourceInfo(this);

  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  while (!outputBuffers_.empty() && outputBuffers_.front().buffer) {
    KSResourceOutputBufferHost* host = GetStreamQueue();
    if (!host) KS_PANIC(kSource, 283, "OutputBuffer Host is NULL...");
    SetFlag(KS_RESOURCE_FLAG_NOT_OWNED);
    void* buffer = outputBuffers_.front().buffer;
    outputBuffers_.pop_front();
    host->ReturnStreamBuffer(buffer);
  }
}

bool KSResourceInfo::IsReferenced() { return referenceCount_.Get() != 0; }

int32_t KSResourceInfo::GetReferenceCount() { return referenceCount_.Get(); }

void* KSResourceInfo::LockData() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  if (lockCount_ == 0xFF) KS_PANIC(kSource, 0, "Too many buffer locks...");
  ++lockCount_;
  return outputBuffers_.empty() ? data_ : outputBuffers_.front().buffer;
}

void KSResourceInfo::UnlockData() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  if (lockCount_ == 0) return;
  --lockCount_;
  if (lockCount_ == 0 && IsAutoRelease()) FreeBufferLocked();
}

void KSResourceInfo::FreeBuffer() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  FreeBufferLocked();
}

void KSResourceInfo::FreeBufferLocked() {
  if (!outputBuffers_.empty()) {
    void* buffer = outputBuffers_.front().buffer;
    if (!buffer) KS_PANIC(kSource, 282, "OutputBuffer is NULL...");
    KSResourceOutputBufferHost* host = GetStreamQueue();
    if (!host) KS_PANIC(kSource, 283, "OutputBuffer Host is NULL...");
    outputBuffers_.pop_front();
    host->ReturnStreamBuffer(buffer);
    return;
  }
  if (IsNotOwned() || !data_) return;
  KSFindHeapOfAddress(data_)->Free(data_);
  if (owner_) owner_->NotifyBufferReleased(dataAllocator_, allocatedSize_);
  data_ = nullptr;
  dataSize_ = 0;
  allocatedSize_ = 0;
}

void* KSResourceInfo::GetData() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return outputBuffers_.empty() ? data_ : outputBuffers_.front().buffer;
}

uint64_t KSResourceInfo::GetSize() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return outputBuffers_.empty() ? dataSize_ : outputBuffers_.front().size;
}

uint64_t KSResourceInfo::GetAllocatedSize() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return allocatedSize_;
}

KSKR::KSAllocator* KSResourceInfo::GetDataAllocator() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return dataAllocator_;
}

uint8_t KSResourceInfo::GetLockCount() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return lockCount_;
}

bool KSResourceInfo::IsLocked() { return GetLockCount() != 0; }

KSResourceKey KSResourceInfo::GetKey() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return key_;
}

void KSResourceInfo::SetKey(const KSResourceKey& key) {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  key_ = key;
}

uint8_t KSResourceInfo::GetTypeByte() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return typeByte_;
}

void KSResourceInfo::SetTypeByte(uint8_t typeByte) {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  typeByte_ = typeByte;
}

void KSResourceInfo::MarkDone(bool loaded) {
  if (loaded)
    SetFlag(KS_RESOURCE_FLAG_LOADED);
  else
    ClearFlag(KS_RESOURCE_FLAG_LOADED);
  loadState_.exchange(KS_RESOURCE_STATE_DONE, std::memory_order_acq_rel);
}

bool KSResourceInfo::WaitDone(int32_t timeoutMicroseconds) {
  int64_t left = timeoutMicroseconds;
  while (GetLoadState() != KS_RESOURCE_STATE_DONE) {
    if (timeoutMicroseconds >= 0 && left <= 0) return false;
    KSKR::KSThread::Sleep(kPollMicroseconds);
    left -= kPollMicroseconds;
  }
  return true;
}

void KSResourceInfo::SetBuffer(void* data, uint64_t size, KSKR::KSAllocator* allocator) {
  SetBuffer(data, size, size, allocator);
}

void KSResourceInfo::SetBuffer(void* data, uint64_t size, uint64_t allocatedSize, KSKR::KSAllocator* allocator) {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  data_ = data;
  dataSize_ = size;
  allocatedSize_ = allocatedSize;
  dataAllocator_ = allocator;
}

void KSResourceInfo::SetSize(uint64_t size) {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  dataSize_ = size;
}

void KSResourceInfo::SetAutoRelease(bool on) {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  if (on)
    SetFlag(KS_RESOURCE_FLAG_AUTO_RELEASE);
  else
    ClearFlag(KS_RESOURCE_FLAG_AUTO_RELEASE);
}

void KSResourceInfo::SetStreamEnded(bool on) {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  if (on)
    SetFlag(KS_RESOURCE_FLAG_STREAM_ENDED);
  else
    ClearFlag(KS_RESOURCE_FLAG_STREAM_ENDED);
}

void KSResourceInfo::PushOutputBuffer(void* buffer, uint64_t size) {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  outputBuffers_.push_back(OutputBuffer{buffer, size});
}

void* KSResourceInfo::PopOutputBuffer() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  SetFlag(KS_RESOURCE_FLAG_NOT_OWNED);
  if (outputBuffers_.empty()) return nullptr;
  void* buffer = outputBuffers_.front().buffer;
  outputBuffers_.pop_front();
  return buffer;
}

bool KSResourceInfo::HasOutputBuffer() {
  KSKR::KSScopedLock guard(KSResourceInfo::SharedLock());
  return !outputBuffers_.empty();
}

} // namespace KSRS
