// Implements KSStreamDomainDecorator: a window onto part of another seekable stream.
#include "engine/io/archive/KSStreamDomainDecorator.h"

#include <algorithm>

#include "engine/runtime/KSPanic.h"
#include "engine/runtime/stream/KSSeekTarget.h"

namespace KSIO {

KSStreamDomainDecorator::KSStreamDomainDecorator(KSSeekableInputStream* source, int64_t head, int64_t end) {
  Attach(source, head, end);
}

bool KSStreamDomainDecorator::Attach(KSSeekableInputStream* source, int64_t head, int64_t end) {
  if (head == end)
    KS_PANIC("Source/KSStreamDomainDecorator", 0, "Seek Head[%d] Seek End[%d]...", static_cast<int32_t>(head),
             static_cast<int32_t>(end));
  source_ = source;
  head_ = head;
  // A range given backwards is empty rather than negative.
  end_ = std::max(head, end);
  position_ = 0;
  asyncPending_ = false;
  return true;
}

uint64_t KSStreamDomainDecorator::BytesLeft() const {
  const int64_t size = GetSize();
  if (position_ < 0) return static_cast<uint64_t>(size);
  if (position_ >= size) return 0;
  return static_cast<uint64_t>(size - position_);
}

bool KSStreamDomainDecorator::PlaceSource() {
  const int64_t target = head_ + position_;
  if (source_->Tell() == static_cast<uint64_t>(target)) return true;
  return source_->Seek(target, KS_SEEK_BEGIN);
}

int32_t KSStreamDomainDecorator::GetStatus() { return source_ ? source_->GetStatus() : KS_IO_ERROR; }

int32_t KSStreamDomainDecorator::Read(void* buffer, uint64_t size) {
  if (!source_) return -1;
  const int32_t count = source_->Read(buffer, std::min(size, BytesLeft()));
  if (count >= 0) position_ += count;
  return count;
}

bool KSStreamDomainDecorator::CanRead() { return source_ && source_->CanRead(); }

uint64_t KSStreamDomainDecorator::GetRemaining() { return source_ ? BytesLeft() : 0; }

uint64_t KSStreamDomainDecorator::Skip(uint64_t count) {
  if (!source_) return 0;
  const uint64_t step = std::min(count, BytesLeft());
  const int64_t before = position_;
  position_ += static_cast<int64_t>(step);
  if (!PlaceSource()) {
    position_ = before;
    return 0;
  }
  return step;
}

void KSStreamDomainDecorator::Close() {
  if (source_) source_->Close();
  Detach();
}

void KSStreamDomainDecorator::Detach() {
  source_ = nullptr;
  head_ = 0;
  end_ = 0;
  position_ = 0;
  asyncPending_ = false;
}

bool KSStreamDomainDecorator::IsOpen() { return source_ && source_->IsOpen(); }

uint32_t KSStreamDomainDecorator::GetSectorSize() { return source_ ? source_->GetSectorSize() : 0; }

uint32_t KSStreamDomainDecorator::GetTransferAlignment() { return source_ ? source_->GetTransferAlignment() : 0; }

bool KSStreamDomainDecorator::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  if (!source_) return false;
  uint64_t left = 0;
  uint64_t moved = 0;
  const bool result = source_->WaitAsync(&left, &moved);
  if (pending) *pending = left;
  if (transferred) *transferred = moved;
  if (result && left == 0 && asyncPending_) {
    asyncPending_ = false;
    position_ = std::min(position_ + static_cast<int64_t>(std::min<uint64_t>(moved, BytesLeft())), GetSize());
  }
  if (!result) asyncPending_ = false;
  return result;
}

bool KSStreamDomainDecorator::ReadAsync(void* buffer, uint64_t size) {
  if (!source_) return false;
  asyncPending_ = source_->ReadAsync(buffer, std::min(size, BytesLeft()));
  return asyncPending_;
}

bool KSStreamDomainDecorator::Seek(int64_t offset, int32_t origin) {
  if (!source_) return false;
  if (!KSClampedSeekTarget(position_, GetSize(), offset, origin, &position_)) return false;
  return PlaceSource();
}

} // namespace KSIO
