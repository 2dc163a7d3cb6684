// Implements KSLinearHeap: a two-ended stack allocator over one caller-supplied buffer.
#include "engine/kernel/heap/KSLinearHeap.h"

#include <bit>

#include "engine/runtime/KSPanic.h"

namespace KSKR {

namespace {

constexpr const char* kLinearHeapSource = "KSLinearHeap";
constexpr const char* kForeignBlock = "given memory block does not seem to belong here.";
constexpr uintptr_t kLinearHeaderSize = 16;

// Headers lie in poisoned bytes: the heap reads and writes them unchecked.
inline uintptr_t Link(uintptr_t header) { return KSRawLoad(header); }
inline uint64_t InUse(uintptr_t header) { return KSRawLoad(header + 8); }

} // namespace

void KSLinearHeap::Place(void* buffer, size_t size) {
  begin_ = reinterpret_cast<uintptr_t>(buffer);
  end_ = begin_ + size;
  front_ = begin_;
  back_ = end_;
  Poison(begin_, size);
}

bool KSLinearHeap::Initialize(void* buffer, size_t size) {
  if (IsInitialized()) return false;
  Place(buffer, size);
  return true;
}

bool KSLinearHeap::Finalize() {
  // The buffer goes back to its owner usable again.
  if (IsInitialized()) Unpoison(begin_, end_ - begin_);
  begin_ = end_ = front_ = back_ = 0;
  return true;
}

void KSLinearHeap::Free(void* block) const {
  if (block && !Contains(block)) KS_PANIC(kLinearHeapSource, 366, "%s", kForeignBlock);
}

void* KSLinearHeap::AllocateBackAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  if (alignment < 8) alignment = 8;
  const size_t room = back_ - front_;
  if (room < kLinearHeaderSize || size > room - kLinearHeaderSize) return nullptr;
  const uintptr_t data = (back_ - size) & ~(alignment - 1);
  if (data < front_ + kLinearHeaderSize) return nullptr;
  const uintptr_t header = data - kLinearHeaderSize;
  KSRawStore(header, back_);
  KSRawStore(header + 8, 1);
  back_ = header;
  Unpoison(data, size);
  return reinterpret_cast<void*>(data);
}

uintptr_t KSLinearHeap::LiveBackLink(void* block) const {
  const uintptr_t data = reinterpret_cast<uintptr_t>(block);
  if (!Contains(block)) KS_PANIC(kLinearHeapSource, 480, "%s", kForeignBlock);
  // A block below the back cursor was given back already (or is a front
  // address): writing its in-use word would land in free space, or in a live
  // block placed there since. Such an address, a block freed twice and
  // anything without a sound header are refused.
  const uintptr_t header = data - kLinearHeaderSize;
  bool live = data >= back_ + kLinearHeaderSize && (data & 7) == 0 && InUse(header) == 1;
  const uintptr_t link = live ? Link(header) : 0;
  live = live && link > header && link <= end_ && (link == end_ || (link & 7) == 0);
  if (!live) KS_PANIC(kLinearHeapSource, 480, "KSLinearHeap::FreeBack() got a block that is not a live back block.");
  return link;
}

void KSLinearHeap::FreeBack(void* block) {
  if (!block) return;
  const uintptr_t link = LiveBackLink(block);
  const uintptr_t data = reinterpret_cast<uintptr_t>(block);
  const uintptr_t header = data - kLinearHeaderSize;
  Poison(data, link - data);
  KSRawStore(header + 8, 0);
  if (header != back_) return;
  uintptr_t lowest = link;
  while (lowest != end_ && InUse(lowest) == 0)
    lowest = Link(lowest);
  back_ = lowest;
}

size_t KSLinearHeap::GetBackBlockUsableSize(void* block) const {
  return LiveBackLink(block) - reinterpret_cast<uintptr_t>(block);
}

void KSLinearHeap::BadMark() {
  KS_PANIC(kLinearHeapSource, 563, "KSLinearHeap::FreeUntil() got mark that doesn't belong to its heap.");
}

bool KSLinearHeap::GetNextBlockInfo(KSHeapBlockInfo* info) const {
  if (!info || !IsInitialized()) return false;
  const uintptr_t cursor = reinterpret_cast<uintptr_t>(info->next);
  auto set = [info](uintptr_t next, uintptr_t header, uintptr_t data, size_t size, size_t usable, bool isFree) {
    info->next = reinterpret_cast<void*>(next);
    info->header = reinterpret_cast<void*>(header);
    info->data = reinterpret_cast<void*>(data);
    info->size = size;
    info->usableSize = usable;
    info->isFree = isFree ? 1 : 0;
  };
  if (cursor == 0) {
    set(begin_, begin_, begin_, front_ - begin_, front_ - begin_, false);
    return true;
  }
  // begin marks the gap entry, but a back header may sit at begin too (when
  // the back end has reached it): only the front entry (header equal to data,
  // in use) leads to the gap.
  if (cursor == begin_ && !info->isFree && info->header == info->data) {
    set(back_, front_, front_, back_ - front_, back_ - front_, true);
    return true;
  }
  if (cursor == end_) return false;
  const uintptr_t link = Link(cursor);
  set(link, cursor, cursor + kLinearHeaderSize, link - cursor, link - cursor - kLinearHeaderSize, InUse(cursor) == 0);
  return true;
}

void* KSLinearHeap::CheckBlock(void* block) const {
  const uintptr_t data = reinterpret_cast<uintptr_t>(block);
  if (data <= front_) return nullptr;
  const uintptr_t header = data - kLinearHeaderSize;
  // No header of this heap can lie there: nothing is read outside the buffer.
  if (data < begin_ + kLinearHeaderSize || data > end_ || (data & 7) != 0) return reinterpret_cast<void*>(header);
  const uintptr_t link = Link(header);
  if (link < back_ || link > end_ || (link != end_ && (link & 7) != 0)) return reinterpret_cast<void*>(header);
  if (link == end_) return nullptr;
  if (InUse(link) > 1) return reinterpret_cast<void*>(link + 8);
  const uintptr_t above = Link(link);
  if (above < back_ || above > end_ || (above != end_ && (above & 7) != 0)) return reinterpret_cast<void*>(link);
  return nullptr;
}

} // namespace KSKR
