// Implements KSBinder4DataReaderBase, declared in KSBinder4DataReaderBase.h.
#include "engine/io/archive/bnd4/chain/KSBinder4DataReaderBase.h"

#include <algorithm>

#include "engine/runtime/KSPanic.h"
#include "engine/runtime/stream/KSSeekTarget.h"

namespace KSIO {

KSBinder4DataReaderBase::KSBinder4DataReaderBase(KSKR::KSAllocator* allocator) : allocator_(allocator) {
  if (!allocator) KS_PANIC("Source/KSBinder4DataReader", 252, "Given Allocator is NULL...");
}

KSBinder4DataReaderBase::~KSBinder4DataReaderBase() {
  ReleaseTask();
  // Stages are destroyed while their neighbours live on; no link may point
  // to a stage that is gone.
  if (previous_ && previous_->next_ == this) previous_->next_ = nullptr;
  if (next_ && next_->previous_ == this) next_->previous_ = nullptr;
}

int32_t KSBinder4DataReaderBase::Reset() {
  flags_ &= ~kFlagEnd;
  position_ = 0;
  return 0;
}

bool KSBinder4DataReaderBase::OpenEntry(const KSBinder4EntryInfo* entry) {
  CloseEntry();
  entry_ = entry;
  if (next_ && !next_->OpenEntry(entry)) return false;
  return true;
}

void KSBinder4DataReaderBase::CloseEntry() {
  ReleaseTask();
  Reset();
  if (next_) next_->CloseEntry();
  entry_ = nullptr;
}

bool KSBinder4DataReaderBase::OpenRange(int64_t begin, int64_t end, bool asynchronous, bool raw) {
  ReleaseTask();
  if (raw)
    flags_ |= kFlagRaw;
  else
    flags_ &= ~kFlagRaw;
  Reset();
  failed_ = false;
  limit_ = 0;
  if (begin < 0 || end < begin) return false;
  if (!OpenOwnRange(begin, end, asynchronous)) return false;
  rangeOpen_ = true;
  if (raw || !NextTakes(&KSBinder4DataReaderBase::TakesOpenRange)) return true;
  // Each later stage opens over this stage's output.
  if (next_->OpenRange(0, limit_, asynchronous, false)) return true;
  CloseOwnRange();
  rangeOpen_ = false;
  limit_ = 0;
  return false;
}

void KSBinder4DataReaderBase::CloseRange() {
  ReleaseTask();
  if (!IsRaw() && NextTakes(&KSBinder4DataReaderBase::TakesCloseRange)) next_->CloseRange();
  CloseOwnRange();
  rangeOpen_ = false;
}

void KSBinder4DataReaderBase::SetNext(KSBinder4DataReaderBase* next) {
  if (next_ && next_->previous_ == this) next_->previous_ = nullptr;
  next_ = next;
  if (next) next->previous_ = this;
}

bool KSBinder4DataReaderBase::RangeFitsSource(KSSeekableInputStream& source, int64_t begin, int64_t end) {
  if (begin < 0 || end < begin) return false;
  const uint64_t before = source.Tell();
  if (!source.Seek(0, KS_SEEK_END)) return false;
  const uint64_t size = source.Tell();
  source.Seek(static_cast<int64_t>(before), KS_SEEK_BEGIN);
  return static_cast<uint64_t>(end) <= size;
}

bool KSBinder4DataReaderBase::RangeMatchesEntry(int64_t begin, int64_t end) const {
  return !entry_ || static_cast<uint64_t>(end - begin) == entry_->GetSize();
}

KSBinder4DataReaderBase* KSBinder4DataReaderBase::GetServingStage() {
  KSBinder4DataReaderBase* stage = this;
  while (!stage->IsRaw() && stage->NextTakes(&KSBinder4DataReaderBase::TakesRead))
    stage = stage->next_;
  return stage;
}

void KSBinder4DataReaderBase::SetPosition(int64_t position) {
  if (position < 0) position = 0;
  flags_ &= ~kFlagEnd;
  if (position >= limit_) {
    position = limit_;
    flags_ |= kFlagEnd;
  }
  position_ = position;
}

bool KSBinder4DataReaderBase::PlaceStream() {
  KSSeekableInputStream* stream = GetStream();
  if (!stream) return false;
  // Decoding streams start again from their beginning on every seek, so a
  // stream already in place is left alone.
  if (stream->Tell() == static_cast<uint64_t>(position_)) return true;
  return stream->Seek(position_, KS_SEEK_BEGIN);
}

int32_t KSBinder4DataReaderBase::Read(void* buffer, uint64_t size) {
  if (!IsRaw() && NextTakes(&KSBinder4DataReaderBase::TakesRead)) return next_->Read(buffer, size);
  if (!rangeOpen_ || failed_ || !buffer) return -1;
  const uint64_t left = static_cast<uint64_t>(limit_ - std::min(position_, limit_));
  const uint64_t want = std::min(size, left);
  if (want == 0) {
    SetPosition(position_);
    return 0;
  }
  if (!PlaceStream()) return -1;
  const int32_t count = GetStream()->Read(buffer, want);
  if (count <= 0 || static_cast<uint64_t>(count) > want) {
    // The output ended before the size the entry promised: truncated or
    // damaged data.
    failed_ = true;
    return -1;
  }
  SetPosition(position_ + count);
  if (IsEnd() && !EndIsConsistent()) {
    failed_ = true;
    return -1;
  }
  return count;
}

bool KSBinder4DataReaderBase::ReadAsync(KSBinder4DataReadTaskManager* manager, void* buffer, uint64_t size) {
  if (!IsRaw() && NextTakes(&KSBinder4DataReaderBase::TakesAsync)) return next_->ReadAsync(manager, buffer, size);
  ReleaseTask();
  if (!manager || !rangeOpen_ || failed_ || !buffer) return false;
  const uint64_t left = static_cast<uint64_t>(limit_ - std::min(position_, limit_));
  const uint64_t want = AsyncLimit(std::min(size, left));
  if (want == 0 || !PlaceStream()) return false;
  if (!manager->RequestRead(GetStream(), buffer, want, &task_)) return false;
  taskManager_ = manager;
  taskStart_ = position_;
  taskDone_ = 0;
  taskFinished_ = false;
  return true;
}

bool KSBinder4DataReaderBase::PollAsync(uint64_t* remaining, uint64_t* done) {
  if (!IsRaw() && NextTakes(&KSBinder4DataReaderBase::TakesAsync)) return next_->PollAsync(remaining, done);
  if (!taskManager_) return false;
  uint64_t left = 0;
  if (!taskFinished_) {
    const bool wasValid = task_.IsValid();
    if (!wasValid || !taskManager_->GetProgress(task_, &left, &taskDone_)) {
      ReleaseTask();
      failed_ = true;
      return false;
    }
    taskFinished_ = left == 0;
    // The read continues from where it started, whatever the position was.
    SetPosition(taskStart_ + static_cast<int64_t>(taskDone_));
    if (taskFinished_ && IsEnd() && !EndIsConsistent()) {
      failed_ = true;
      return false;
    }
  }
  if (remaining) *remaining = left;
  if (done) *done = taskDone_;
  return true;
}

void KSBinder4DataReaderBase::ReleaseTask() {
  if (taskManager_) taskManager_->Release(task_);
  task_ = KSBinder4DataReadTaskManager::Handle{};
  taskManager_ = nullptr;
  taskFinished_ = false;
  taskDone_ = 0;
}

bool KSBinder4DataReaderBase::SeekServing(int64_t offset, int32_t whence) {
  KSBinder4DataReaderBase* stage = GetServingStage();
  int64_t target;
  if (!KSClampedSeekTarget(stage->position_, stage->limit_, offset, whence, &target)) return false;
  stage->SetPosition(target);
  return true;
}

bool KSBinder4DataReaderBase::VerifyDigest() {
  if (!next_ || !next_->IsDigestStage() || !entry_ || !entry_->HasDigest()) return false;
  const uint64_t offset = entry_->GetDataOffset64();
  const uint64_t size = entry_->GetSize();
  // A range the image cannot describe, or one too short to hold a digest and
  // data, can never match.
  if (offset > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX) - offset) return true;
  // Only this stage and the digest stage are opened, so an entry whose later
  // layers cannot open (no key) still has its digest checked.
  if (!OpenRange(static_cast<int64_t>(offset), static_cast<int64_t>(offset + size), false, true)) return true;
  bool differs = true;
  if (next_->OpenRange(0, limit_, false, true)) {
    differs = next_->CheckDigest();
    next_->CloseRange();
  }
  CloseRange();
  flags_ &= ~kFlagRaw;
  next_->flags_ &= ~kFlagRaw;
  Reset();
  next_->Reset();
  return differs;
}

} // namespace KSIO
