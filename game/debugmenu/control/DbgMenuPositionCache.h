#pragma once
// Remembered list positions, shared by every view of the menu: 64 entries
// keyed by an object (a node) and a small key (a view), kept in a ring in
// most-recently-stored order, so storing a 65th key drops the least recently
// stored one. The table is one block on the debug heap; a cache that could
// not get it answers every query with -1 and ignores stores. Main thread
// only.
#include <cstdint>

namespace KSKR {
class KSAllocator;
} // namespace KSKR

namespace NS_PYRN {

class DbgMenuPositionCache {
public:
  static constexpr int32_t kEntryCount = 64;

  DbgMenuPositionCache();
  ~DbgMenuPositionCache();
  DbgMenuPositionCache(const DbgMenuPositionCache&) = delete;
  DbgMenuPositionCache& operator=(const DbgMenuPositionCache&) = delete;

  // The entry's index, or -1. Reading does not change the order. A null
  // object is never a key: it marks the entries not used yet.
  int32_t Find(const void* keyObject, int32_t key) const;
  // The remembered position, or -1 when there is none.
  int32_t Get(const void* keyObject, int32_t key) const;
  // Stores the low 16 bits of the value and makes the entry the most recent
  // one; a new key takes the least recently stored entry. Ignored for a null
  // object.
  void Set(const void* keyObject, int32_t key, int32_t value);

  int32_t GetEntryCount() const { return count_; }

private:
  struct Entry {
    const void* keyObject;
    int16_t key;
    int16_t value;
    int16_t previous;
    int16_t next;
  };

  void MakeHead(int32_t index);

  int32_t count_ = 0;
  Entry* entries_ = nullptr;
  int32_t head_ = 0;
  KSKR::KSAllocator* heap_ = nullptr;
};

// The name the debug-menu manager knows the cache by.
using DbgMenuRecentTable = DbgMenuPositionCache;

} // namespace NS_PYRN
