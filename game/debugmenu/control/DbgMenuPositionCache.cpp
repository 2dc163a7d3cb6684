// Implements the debug menu's cache of remembered list positions.
#include "game/debugmenu/control/DbgMenuPositionCache.h"

#include "engine/kernel/allocator/KSAllocator.h"
#include "game/debugmenu/DbgMenuMemory.h"

namespace NS_PYRN {

DbgMenuPositionCache::DbgMenuPositionCache() {
  heap_ = GetDbgMenuHeap();
  if (!heap_) return;
  entries_ = static_cast<Entry*>(heap_->AllocateAligned(sizeof(Entry) * kEntryCount, alignof(Entry)));
  if (!entries_) return;
  count_ = kEntryCount;
  for (int32_t i = 0; i < kEntryCount; ++i) {
    entries_[i] = Entry{nullptr, 0, 0, static_cast<int16_t>((i + kEntryCount - 1) % kEntryCount),
                        static_cast<int16_t>((i + 1) % kEntryCount)};
  }
}

DbgMenuPositionCache::~DbgMenuPositionCache() {
  if (entries_) heap_->Free(entries_);
}

int32_t DbgMenuPositionCache::Find(const void* keyObject, int32_t key) const {
  if (count_ == 0 || !keyObject) return -1;
  const int16_t shortKey = static_cast<int16_t>(key);
  int32_t index = head_;
  do {
    const Entry& entry = entries_[index];
    if (entry.keyObject == keyObject && entry.key == shortKey) return index;
    index = entry.next;
  } while (index != head_);
  return -1;
}

int32_t DbgMenuPositionCache::Get(const void* keyObject, int32_t key) const {
  const int32_t index = Find(keyObject, key);
  return index < 0 ? -1 : entries_[index].value;
}

void DbgMenuPositionCache::MakeHead(int32_t index) {
  if (index == head_) return;
  Entry& entry = entries_[index];
  entries_[entry.previous].next = entry.next;
  entries_[entry.next].previous = entry.previous;
  Entry& oldHead = entries_[head_];
  entry.previous = oldHead.previous;
  entry.next = static_cast<int16_t>(head_);
  entries_[oldHead.previous].next = static_cast<int16_t>(index);
  oldHead.previous = static_cast<int16_t>(index);
  head_ = index;
}

void DbgMenuPositionCache::Set(const void* keyObject, int32_t key, int32_t value) {
  if (count_ == 0 || !keyObject) return;
  int32_t index = Find(keyObject, key);
  if (index < 0) {
    // The entry behind the head is the least recently stored; it becomes the
    // head without moving, since the ring closes behind it.
    index = entries_[head_].previous;
    head_ = index;
    entries_[index].keyObject = keyObject;
    entries_[index].key = static_cast<int16_t>(key);
  } else {
    MakeHead(index);
  }
  entries_[index].value = static_cast<int16_t>(static_cast<uint16_t>(value));
}

} // namespace NS_PYRN
