// Implements KSSharedSourceStream, declared in KSSharedSourceStream.h.
#include "engine/io/archive/KSSharedSourceStream.h"

#include <algorithm>

#include "engine/runtime/stream/KSSeekTarget.h"

namespace KSIO {

void KSSharedSourceStream::Bind(KSSeekableInputStream* source, KSKR::KSPlainLightMutex* lock) {
  source_ = source;
  lock_ = lock;
  position_ = 0;
  size_ = 0;
  open_ = false;
  status_ = KS_IO_NOT_OPEN;
  if (!source_) return;
  KSKR::KSScopedLock guard(lock_, KSKR::KS_INFINITE);
  if (!source_->IsOpen()) return;
  // Asked without moving the source: every operator of an archive binds, and
  // a seek of a disk file costs a system call.
  size_ = source_->Tell() + source_->GetRemaining();
  open_ = true;
  status_ = KS_IO_OK;
}

int32_t KSSharedSourceStream::Read(void* buffer, uint64_t size) {
  if (!open_ || !buffer) {
    status_ = KS_IO_NOT_OPEN;
    return -1;
  }
  const uint64_t want = std::min(size, size_ - std::min(position_, size_));
  if (want == 0) {
    status_ = KS_IO_OK;
    return size == 0 ? 0 : -1;
  }
  int32_t count = -1;
  {
    KSKR::KSScopedLock guard(lock_, KSKR::KS_INFINITE);
    // Sequential reads of one cursor find the source in place already.
    if (source_->Tell() == position_ ||
        (source_->Seek(static_cast<int64_t>(position_), KS_SEEK_BEGIN) && source_->Tell() == position_)) {
      count = source_->Read(buffer, want);
      status_ = source_->GetStatus();
    } else {
      status_ = KS_IO_ERROR;
    }
  }
  if (count > 0) position_ += std::min(static_cast<uint64_t>(count), want);
  return count;
}

uint64_t KSSharedSourceStream::Skip(uint64_t count) {
  if (!open_) return 0;
  const uint64_t step = std::min(count, size_ - std::min(position_, size_));
  position_ += step;
  return step;
}

bool KSSharedSourceStream::Seek(int64_t offset, int32_t origin) {
  if (!open_) return false;
  int64_t target = 0;
  if (!KSClampedSeekTarget(static_cast<int64_t>(position_), static_cast<int64_t>(size_), offset, origin, &target))
    return false;
  position_ = static_cast<uint64_t>(target);
  return true;
}

} // namespace KSIO
