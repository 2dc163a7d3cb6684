// This file implements sub-streams and the manager of their regions.
#include "engine/chunkdata/manager/CSubStream.h"

#include <algorithm>

#include "engine/chunkdata/BWLibBinHooks.h"

namespace BWLibBin {
namespace {

// Puts the parent back where it was however the operation ends.
class ParentPosition {
public:
  explicit ParentPosition(CStream& parent) : parent_(parent), position_(parent.Tell()) {}
  ~ParentPosition() { parent_.Seek(position_, kSeekBegin); }
  ParentPosition(const ParentPosition&) = delete;
  ParentPosition& operator=(const ParentPosition&) = delete;

private:
  CStream& parent_;
  int32_t position_;
};

constexpr int32_t kCopyPiece = 1024;

} // namespace

CSubStream::~CSubStream() = default;

bool CSubStream::Init(CStream* parent, int32_t start, int32_t end, int32_t capacityEnd, CSubStreamManager* manager) {
  parent_ = parent;
  start_ = start;
  end_ = end;
  capacityEnd_ = capacityEnd;
  current_ = start;
  manager_ = manager;
  return true;
}

int32_t CSubStream::Read(void* destination, int32_t length) {
  if (!parent_ || !destination || length <= 0) return 0;
  ParentPosition keep(*parent_);
  const int32_t wanted = std::min(length, std::max(0, end_ - current_));
  if (wanted == 0 || !parent_->Seek(current_, kSeekBegin)) return 0;
  const int32_t got = parent_->Read(destination, wanted);
  current_ += std::max(got, 0);
  return std::max(got, 0);
}

bool CSubStream::Grow(int32_t newSize) {
  SubStreamRegion moved;
  if (!manager_->Relocate({start_, end_, capacityEnd_}, newSize, moved)) return false;
  current_ = moved.start + (current_ - start_);
  end_ = moved.start + std::min(end_ - start_, newSize);
  start_ = moved.start;
  capacityEnd_ = moved.capacityEnd;
  return true;
}

int32_t CSubStream::Write(const void* source, int32_t length) {
  if (!parent_ || !source || length <= 0) return 0;
  ParentPosition keep(*parent_);
  length = std::min(length, INT32_MAX - current_);
  const int32_t newEnd = current_ + length;
  if (newEnd > capacityEnd_) {
    if (manager_) {
      if (!Grow(newEnd - start_)) return 0;
    } else {
      length = std::max(0, capacityEnd_ - current_);
    }
  }
  end_ = std::max(end_, std::min(current_ + length, capacityEnd_));
  if (length == 0 || !parent_->Seek(current_, kSeekBegin)) return 0;
  const int32_t put = std::max(parent_->Write(source, length), 0);
  current_ += put;
  return put;
}

bool CSubStream::Seek(int32_t offset, int32_t origin) {
  if (origin == kSeekBegin) current_ = start_ + offset;
  if (origin == kSeekCurrent) current_ += offset;
  if (origin == kSeekEnd) current_ = end_ + offset;
  return true;
}

void CSubStream::SetSize(int32_t size) {
  if (!parent_ || size < 0) return;
  const int32_t remembered = Tell();
  if (static_cast<int64_t>(start_) + size > capacityEnd_) {
    if (!manager_) return;
    ParentPosition keep(*parent_);
    if (!Grow(size)) return;
  }
  end_ = start_ + size;
  if (remembered > size)
    Seek(0, kSeekEnd);
  else
    Seek(remembered, kSeekBegin);
}

void CSubStream::Close() {
  CSubStreamManager* manager = manager_;
  manager_ = nullptr;
  parent_ = nullptr;
  if (manager) manager->Free(this, start_, capacityEnd_);
}

CSubStreamManager::~CSubStreamManager() {
  for (int32_t i = subStreams_.GetSize() - 1; i >= 0; --i)
    Destroy(subStreams_.GetAt(i));
}

bool CSubStreamManager::Attach(CStream* parent) {
  parent_ = parent;
  nextOffset_ = 0;
  return true;
}

SubStreamRegion CSubStreamManager::Allocate(int32_t size, int32_t capacity) {
  for (int32_t i = 0; i < freeStarts_.GetSize(); ++i) {
    const int32_t start = freeStarts_.GetAt(i);
    const int32_t end = freeEnds_.GetAt(i);
    if (end - start < capacity) continue;
    const SubStreamRegion region{start, start + size, start + capacity};
    if (region.capacityEnd == end) {
      freeStarts_.RemoveAt(i, 1);
      freeEnds_.RemoveAt(i, 1);
    } else {
      freeStarts_.SetAt(i, region.capacityEnd);
    }
    return region;
  }
  const SubStreamRegion region{nextOffset_, nextOffset_ + size, nextOffset_ + capacity};
  // One spare byte between neighbours.
  nextOffset_ = region.capacityEnd + 1;
  return region;
}

void CSubStreamManager::AddFree(int32_t start, int32_t end) {
  freeStarts_.Append(start);
  freeEnds_.Append(end);
}

CSubStream* CSubStreamManager::CreateSubStream(int32_t capacity) {
  const SubStreamRegion region = Allocate(0, capacity);
  CSubStream* sub = New<CSubStream>();
  try {
    subStreams_.Append(sub);
  } catch (...) {
    Destroy(sub);
    AddFree(region.start, region.capacityEnd);
    throw;
  }
  sub->Init(parent_, region.start, region.start, region.capacityEnd, this);
  return sub;
}

void CSubStreamManager::Free(CSubStream* sub, int32_t start, int32_t capacityEnd) {
  for (int32_t i = subStreams_.GetSize() - 1; i >= 0; --i) {
    if (subStreams_.GetAt(i) != sub) continue;
    subStreams_.RemoveAt(i, 1);
    Destroy(sub);
    AddFree(start, capacityEnd);
    return;
  }
}

bool CSubStreamManager::CopyRegion(int32_t from, int32_t to, int32_t length) {
  unsigned char buffer[kCopyPiece];
  for (int32_t done = 0; done < length;) {
    const int32_t piece = std::min(kCopyPiece, length - done);
    if (!parent_->Seek(from + done, kSeekBegin)) return false;
    const int32_t got = parent_->Read(buffer, piece);
    if (got <= 0 || !parent_->Seek(to + done, kSeekBegin) || parent_->Write(buffer, got) != got) return false;
    if (got != piece) return false;
    done += got;
  }
  return true;
}

bool CSubStreamManager::Relocate(const SubStreamRegion& old, int32_t newSize, SubStreamRegion& moved) {
  if (!parent_) return false;
  ParentPosition keep(*parent_);
  const SubStreamRegion region = Allocate(newSize, newSize);
  if (!CopyRegion(old.start, region.start, std::min(old.end - old.start, newSize))) {
    AddFree(region.start, region.capacityEnd);
    return false;
  }
  AddFree(old.start, old.capacityEnd);
  moved = region;
  return true;
}

void CSubStreamManager::Reset() {
  parent_ = nullptr;
  freeStarts_.Clear();
  freeEnds_.Clear();
}

} // namespace BWLibBin
