// Implements KSBinder4DataReadTaskManager: the worker that carries out a BND4 device's asynchronous entry reads.
#include "engine/io/archive/bnd4/chain/KSBinder4DataReadTaskManager.h"

#include <algorithm>

#include "engine/runtime/stream/KSStreamStatus.h"
#include "engine/kernel/thread/KSSyncObject.h"

namespace KSIO {

namespace {} // namespace

KSBinder4DataReadTaskManager::~KSBinder4DataReadTaskManager() {
  for (TaskSlot& slot : slots_)
    slot.lock.Finalize();
}

bool KSBinder4DataReadTaskManager::Initialize(KSKR::KSAllocator* allocator) {
  if (!initialized_) {
    if (mutex_.Initialize() != 0 || stepLock_.Initialize() != 0 || signal_.Initialize(false) != 0) return false;
    for (TaskSlot& slot : slots_)
      if (slot.lock.Initialize() != 0) return false;
    initialized_ = true;
  }
  KSKR::KSScopedLock guard(mutex_);
  allocator_ = allocator;
  for (TaskSlot& slot : slots_) {
    slot.state = 1;
    slot.held = false;
    slot.failed = false;
  }
  queueCount_ = 0;
  current_ = nullptr;
  running_ = true;
  return true;
}

bool KSBinder4DataReadTaskManager::IsRunning() {
  if (!initialized_) return false;
  KSKR::KSScopedLock guard(mutex_);
  return running_;
}

uint32_t KSBinder4DataReadTaskManager::GetHeldCount() {
  if (!initialized_) return 0;
  KSKR::KSScopedLock guard(mutex_);
  uint32_t count = 0;
  for (const TaskSlot& slot : slots_)
    count += slot.held ? 1 : 0;
  return count;
}

bool KSBinder4DataReadTaskManager::RequestRead(KSInputStream* stream, void* buffer, uint64_t size, Handle* handle) {
  if (!initialized_ || !stream || !buffer || !handle || size == 0 || size >= KS_IO_TRANSFER_LIMIT) return false;
  KSKR::KSScopedLock guard(mutex_);
  if (!running_) return false;
  TaskSlot* slot = nullptr;
  for (TaskSlot& candidate : slots_)
    if (!candidate.held) {
      slot = &candidate;
      break;
    }
  if (!slot || queueCount_ >= kSlotCount) return false;
  {
    KSKR::KSScopedLock write(slot->lock);
    slot->stream = stream;
    slot->buffer = static_cast<uint8_t*>(buffer);
    slot->size = size;
    slot->chunkSize = kChunkSize;
    slot->done = 0;
    slot->state = 0;
    slot->failed = false;
    slot->held = true;
    slot->serial = nextSerial_++;
  }
  queue_[queueCount_++] = slot;
  handle->slot = slot;
  handle->serial = slot->serial;
  signal_.Set(true);
  return true;
}

void KSBinder4DataReadTaskManager::Stop() {
  if (!initialized_) return;
  KSKR::KSScopedLock guard(mutex_);
  running_ = false;
  signal_.Set(true);
}

void KSBinder4DataReadTaskManager::Run(KSKR::KSThreadContext&) {
  if (!initialized_) return;
  for (;;) {
    signal_.Lock(KSKR::KS_INFINITE);
    if (!IsRunning()) break;
    KSSleepMicroseconds(stepSleep_);
    Step();
  }
  // Requests that will never be served end as failures, so no owner polls
  // for ever.
  KSKR::KSScopedLock step(stepLock_);
  KSKR::KSScopedLock guard(mutex_);
  for (TaskSlot& slot : slots_) {
    KSKR::KSScopedLock write(slot.lock);
    if (slot.state == 0) {
      slot.state = 1;
      slot.failed = true;
    }
  }
  queueCount_ = 0;
  current_ = nullptr;
}

void KSBinder4DataReadTaskManager::Step() {
  KSKR::KSScopedLock step(stepLock_);
  TaskSlot* slot = nullptr;
  {
    KSKR::KSScopedLock guard(mutex_);
    if (!current_) {
      if (queueCount_ == 0) {
        // A stop that came in meanwhile keeps the signal set so the loop
        // sees it.
        if (running_) signal_.Set(false);
        return;
      }
      current_ = queue_[0];
      std::copy(queue_ + 1, queue_ + queueCount_, queue_);
      --queueCount_;
    }
    slot = current_;
  }
  // Only this thread changes a slot in progress, and its owner cannot let go
  // of it while the step lock is held, so the fields can be read unlocked.
  bool moveOn = slot->state != 0;
  if (!moveOn) {
    const uint64_t want = std::min(slot->size - slot->done, slot->chunkSize);
    const int32_t count = slot->stream->Read(slot->buffer + slot->done, want);
    KSKR::KSScopedLock write(slot->lock);
    if (count <= 0 || static_cast<uint64_t>(count) > want) {
      // A stream that fails or runs dry before the size would leave the
      // request in progress for ever; it ends as a failure instead.
      slot->failed = true;
      slot->state = 1;
    } else {
      slot->done += static_cast<uint64_t>(count);
      if (slot->done >= slot->size) {
        slot->done = slot->size;
        slot->state = 1;
      }
    }
    moveOn = slot->state != 0;
  }
  if (moveOn) {
    KSKR::KSScopedLock guard(mutex_);
    current_ = nullptr;
  }
}

bool KSBinder4DataReadTaskManager::GetProgress(Handle& handle, uint64_t* remaining, uint64_t* done) {
  TaskSlot* slot = handle.slot;
  if (!initialized_ || !slot) return false;
  bool finished = false;
  bool ok = true;
  {
    KSKR::KSScopedReadLock read(slot->lock);
    if (!slot->held || slot->serial != handle.serial) return false;
    if (remaining) *remaining = slot->size - slot->done;
    if (done) *done = slot->done;
    ok = !slot->failed;
    finished = slot->state != 0;
  }
  if (finished) Release(handle);
  return ok;
}

void KSBinder4DataReadTaskManager::Release(Handle& handle) {
  TaskSlot* slot = handle.slot;
  const uint64_t serial = handle.serial;
  handle = Handle{};
  if (!initialized_ || !slot) return;
  KSKR::KSScopedLock step(stepLock_);
  KSKR::KSScopedLock guard(mutex_);
  {
    KSKR::KSScopedLock write(slot->lock);
    if (!slot->held || slot->serial != serial) return;
    slot->held = false;
    slot->state = 1;
    slot->stream = nullptr;
    slot->buffer = nullptr;
  }
  RemoveFromQueue(slot);
  if (current_ == slot) current_ = nullptr;
}

void KSBinder4DataReadTaskManager::RemoveFromQueue(TaskSlot* slot) {
  TaskSlot** end = std::remove(queue_, queue_ + queueCount_, slot);
  queueCount_ = static_cast<uint32_t>(end - queue_);
}

} // namespace KSIO
