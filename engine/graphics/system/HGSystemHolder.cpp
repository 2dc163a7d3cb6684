// This file implements the system holder and its render lock.
#include "engine/graphics/system/HGSystemHolder.h"

#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Thread.h"

namespace KSHG {

namespace {
int32_t CallerId() { return static_cast<int32_t>(platform::os::CurrentThreadId()); }
} // namespace

HGSystemHolder::HGSystemHolder(HGSystem* system) : system_(system) {
  if (mutex_.Initialize() != 0) KS_PANIC("HGSystemHolder", __LINE__, "the render lock cannot be created");
  EnterRenderLock();
  system_->SetHolder(this);
  system_->GetCommandBuffer().SetRenderLockOwner(&ownerThread_);
}

HGSystemHolder::~HGSystemHolder() {
  // Teardown records its releases on whichever thread destroys the holder.
  system_->GetCommandBuffer().SetRenderLockOwner(nullptr);
  KSDeleteObject(system_);
  system_ = nullptr;
  // Once more through the lock, so that no other thread is still inside.
  if (EnterRenderLock()) LeaveRenderLock();
  while (GetOwnerThread() == CallerId() && LeaveRenderLock()) {
  }
  mutex_.Finalize();
}

bool HGSystemHolder::EnterRenderLock() {
  if (GetOwnerThread() != CallerId()) {
    if (mutex_.Lock(KSKR::KS_INFINITE) != 0) return false;
    ownerThread_.store(CallerId(), std::memory_order_release);
  }
  ++recursionCount_;
  return true;
}

bool HGSystemHolder::LeaveRenderLock() {
  if (GetOwnerThread() != CallerId()) return false;
  if (--recursionCount_ == 0) {
    ownerThread_.store(kNoOwner, std::memory_order_release);
    mutex_.Unlock();
  }
  return true;
}

} // namespace KSHG
