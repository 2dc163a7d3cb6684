// Implements KSResourceStreamHandle: the handle of a stream request.
#include "engine/resource/stream/KSResourceStreamHandle.h"

#include "engine/resource/stream/KSResourceStreamLoadEventQueue.h"

namespace KSRS {

KSResourceStreamHandle::KSResourceStreamHandle(KSResourceInfo* info, KSResourceStreamLoadEventQueue* queue)
    : KSResourceHandle(info), queue_(queue) {
  if (info && queue) info->SetStreamQueue(queue);
}

KSResourceStreamHandle& KSResourceStreamHandle::operator=(const KSResourceStreamHandle& other) {
  if (GetInfo() == other.GetInfo()) return *this;
  KSResourceHandle::operator=(other);
  queue_ = other.queue_;
  if (GetInfo() && queue_) GetInfo()->SetStreamQueue(queue_);
  return *this;
}

void KSResourceStreamHandle::Adopt(KSResourceInfo* info, KSResourceStreamLoadEventQueue* queue) {
  KSResourceHandle::Adopt(info);
  queue_ = queue;
}

void KSResourceStreamHandle::Release() {
  // The manager cancels the stream when this was the last reference: it
  // does so while the info is still lent, so the cancel cannot reach a task
  // that serves the info's next request.
  Drop();
  queue_ = nullptr;
}

bool KSResourceStreamHandle::ReturnBuffer() {
  KSResourceInfo* info = GetInfo();
  if (!info || !queue_ || !info->HasOutputBuffer()) return false;
  void* buffer = info->PopOutputBuffer();
  if (!buffer) return false;
  queue_->ReturnStreamBuffer(buffer);
  return true;
}

void KSResourceStreamHandle::ReturnAllBuffers() {
  while (ReturnBuffer()) {
  }
}

void KSResourceStreamHandle::Pause() {
  if (GetInfo() && queue_) queue_->PauseStream(GetInfo());
}

void KSResourceStreamHandle::Resume() {
  if (GetInfo() && queue_) queue_->ResumeStream(GetInfo());
}

} // namespace KSRS
