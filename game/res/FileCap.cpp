// File capsules, their waiters and the load queue's ring.
#include "game/res/FileCap.h"

#include <cstring>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/debugmenu/DbgMenuNode.h"
#include "game/sys/MemoryDomain.h"

KS_RUNTIME_CLASS(NS_PYRN::FileCap, "FileCap");
KS_RUNTIME_CLASS_BASE(NS_PYRN::FileCap, NS_PYRN::ResCap);

namespace NS_PYRN {

namespace {
constexpr const char* kSource = "FileCap.cpp";
} // namespace

void FileCapWaiter::Attach(FileCap* capsule) {
  Unlink();
  if (!capsule) return;
  next_ = capsule->waiters_;
  if (next_) next_->prev_ = this;
  prev_ = nullptr;
  capsule->waiters_ = this;
  capsule_ = capsule;
}

void FileCapWaiter::Unlink() {
  if (!capsule_) return;
  if (prev_)
    prev_->next_ = next_;
  else
    capsule_->waiters_ = next_;
  if (next_) next_->prev_ = prev_;
  capsule_ = nullptr;
  prev_ = nullptr;
  next_ = nullptr;
}

FileCap::FileCap(FileCapWaiter* waiter) : pendingWaiter_(waiter) {}

FileCap::~FileCap() {
  if (waiters_) KSPanic(kSource, __LINE__, "FileCap destroyed with waiters still attached");
  handle_.Reset();
}

KSRF::KSRuntimeClass* FileCap::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<FileCap>::GetInstance(); }

void FileCap::AdjustPath(PyrnTempFilePath& /*path*/) {}

KSKR::KSAllocator* FileCap::GetLoadHeap() { return g_MainBackAllocator; }

void FileCap::BuildRequest(KSRS::KSResourceFileRequest& request) {
  PyrnTempFilePath path(GetName());
  AdjustPath(path);
  path.Normalize();
  KSTX::KSTemporaryWString text(path.c_str());
  uint8_t type = 3;
  if (IsCompressed()) {
    text.append(u".dcx");
    type = 0x83;
  }
  request = KSRS::KSResourceFileRequest(text.c_str(), this);
  request.SetTypeByte(type);
  if (ownLoadHeap_) {
    if (KSKR::KSAllocator* heap = GetLoadHeap()) request.SetAllocator(heap);
  }
  if (FileLoadCallback callback = GetLoadCallback()) request.SetOpenCallback(callback);
}

void FileCap::SetQueueIndex(int32_t index) {
  if (index < 0 || index >= kFileLoadQueueCount)
    KSPanic(kSource, __LINE__, "load-queue index %d outside 0 to %d", index, kFileLoadQueueCount - 1);
  flags_ = static_cast<uint8_t>((flags_ & ~0x1Cu) | (static_cast<uint32_t>(index) << 2));
}

FileCapWaiter* FileCap::TakePendingWaiter() {
  FileCapWaiter* waiter = pendingWaiter_;
  pendingWaiter_ = nullptr;
  return waiter;
}

void FileCap::ReleaseWaiters() {
  while (waiters_)
    waiters_->Unlink();
}

void FileCap::Finish() {
  OnLoaded();
  if (IsStillLoading()) return;
  // The bytes are parsed: the pipeline may have its buffer and record back.
  if (handle_.IsValid()) handle_.ReleaseBuffer();
  handle_.Reset();
  if (state_ == FILECAP_POSTPROCESS) return;
  state_ = FILECAP_DONE;
  ReleaseWaiters();
}

void FileCap::GiveData(const void* data, uint32_t size) {
  flags_ &= static_cast<uint8_t>(~kQueued);
  OnDataGiven(data, size);
  if (state_ == FILECAP_POSTPROCESS) return;
  state_ = FILECAP_DONE;
  ReleaseWaiters();
}

void FileCap::LeavePostProcess() {
  state_ = FILECAP_DONE;
  ReleaseWaiters();
}

void FileCap::RequestRelease() {
  flags_ |= kReleaseRequested;
  handle_.Reset();
}

class FileLoadQueue::Guard {
public:
  explicit Guard(KSKR::KSPlainLightMutex& lock) : lock_(lock) { lock_.Lock(KSKR::KS_INFINITE); }
  ~Guard() { lock_.Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

private:
  KSKR::KSPlainLightMutex& lock_;
};

FileLoadQueue::FileLoadQueue(int32_t index, KSKR::KSAllocator* heap, int32_t capacity) : heap_(heap), index_(index) {
  if (index < 0 || index >= kFileLoadQueueCount)
    KSPanic(kSource, __LINE__, "load-queue index %d outside 0 to %d", index, kFileLoadQueueCount - 1);
  if (capacity < 2) KSPanic(kSource, __LINE__, "load queue of %d slots", capacity);
  lock_.Initialize();
  void* block = KSAllocateFrom(sizeof(FileCap*) * static_cast<size_t>(capacity), alignof(FileCap*), heap);
  if (!block) return;
  std::memset(block, 0, sizeof(FileCap*) * static_cast<size_t>(capacity));
  slots_ = static_cast<FileCap**>(block);
  capacity_ = capacity;
}

FileLoadQueue::~FileLoadQueue() {
  if (debugNode_) debugNode_->DetachFromParent();
  debugNode_ = nullptr;
  if (slots_) KSDelete(slots_);
  slots_ = nullptr;
}

int32_t FileLoadQueue::GetCount() {
  Guard guard(lock_);
  return CountLocked();
}

int32_t FileLoadQueue::GetCapacity() {
  Guard guard(lock_);
  return capacity_;
}

FileCap* FileLoadQueue::At(int32_t k) {
  Guard guard(lock_);
  if (k < 0 || k >= CountLocked()) return nullptr;
  return slots_[(head_ + k) % capacity_];
}

void FileLoadQueue::Push(FileCap* capsule) {
  Guard guard(lock_);
  slots_[tail_] = capsule;
  capsule->slot_ = tail_;
  tail_ = (tail_ + 1) % capacity_;
  if (tail_ == head_) Grow();
}

void FileLoadQueue::Grow() {
  const int32_t old = capacity_;
  if (old > INT32_MAX / 2) KSPanic(kSource, __LINE__, "load queue \"%s\" cannot grow past %d slots", name_, old);
  const size_t bytes = sizeof(FileCap*) * static_cast<size_t>(old) * 2;
  void* block = KSAllocateFrom(bytes, alignof(FileCap*), heap_);
  if (!block) KSPanic(kSource, __LINE__, "no room to grow load queue \"%s\" to %d slots", name_, old * 2);
  std::memset(block, 0, bytes);
  FileCap** grown = static_cast<FileCap**>(block);
  // Full: head == tail, so the ring holds all old slots starting at head.
  int32_t at = 0;
  for (int32_t i = head_; i < old; ++i)
    grown[at++] = slots_[i];
  for (int32_t i = 0; i < tail_; ++i)
    grown[at++] = slots_[i];
  KSDelete(slots_);
  slots_ = grown;
  head_ = 0;
  tail_ = old;
  capacity_ = old * 2;
  for (int32_t i = 0; i < old; ++i)
    slots_[i]->slot_ = i;
}

FileCap* FileLoadQueue::PopFinished() {
  Guard guard(lock_);
  if (head_ == tail_) return nullptr;
  FileCap* capsule = slots_[head_];
  const bool loaded = capsule->state_ == FILECAP_LOADED;
  const bool abandoned = capsule->IsReleaseRequested() && capsule->state_ == FILECAP_IDLE;
  if (!loaded && !abandoned) return nullptr;
  capsule->flags_ &= static_cast<uint8_t>(~FileCap::kQueued);
  capsule->slot_ = -1;
  slots_[head_] = nullptr;
  head_ = (head_ + 1) % capacity_;
  return capsule;
}

void FileLoadQueue::PushFront(FileCap* capsule) {
  Guard guard(lock_);
  head_ = (head_ + capacity_ - 1) % capacity_;
  slots_[head_] = capsule;
  capsule->flags_ |= FileCap::kQueued;
  capsule->slot_ = head_;
  if (tail_ == head_) {
    // The ring was full but for the slot the capsule just left.
    Grow();
  }
}

FileCap* FileLoadQueue::GetIdle(int32_t k, bool& inRange) {
  Guard guard(lock_);
  inRange = k >= 0 && k < CountLocked();
  if (!inRange) return nullptr;
  FileCap* capsule = slots_[(head_ + k) % capacity_];
  if (capsule->state_ != FILECAP_IDLE || capsule->IsReleaseRequested()) return nullptr;
  return capsule;
}

void FileLoadQueue::AttachWaiter(FileCapWaiter* waiter, FileCap* result) {
  Guard guard(lock_);
  FileCap* current = waiter->GetCapsule();
  if (result->slot_ < 0) {
    // Off its queue already: a free node still has post-processing to wait
    // for, and reading "finished" there would be a lie.
    if (!current && result->state_ == FILECAP_POSTPROCESS) waiter->Attach(result);
    return;
  }
  bool move = !current || current->slot_ < 0;
  if (!move && current->GetQueueIndex() == index_ && result->GetQueueIndex() == index_)
    move = DistanceLocked(current) < DistanceLocked(result);
  if (move) waiter->Attach(result);
}

void FileLoadQueue::CancelAll() {
  Guard guard(lock_);
  for (int32_t k = 0, n = CountLocked(); k < n; ++k)
    slots_[(head_ + k) % capacity_]->RequestRelease();
}

void FileLoadQueue::MarkLoaded(FileCap* capsule) {
  Guard guard(lock_);
  capsule->state_ = FILECAP_LOADED;
}

void FileLoadQueue::MarkFailed(FileCap* capsule) {
  Guard guard(lock_);
  capsule->state_ = FILECAP_IDLE;
}

} // namespace NS_PYRN
