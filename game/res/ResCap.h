#pragma once
// Resource capsules and their name tables: the base every shared resource
// (texture pack, model, layout, parameter table, file request, mounted
// archive) derives from, and the chained hash table each per-type manager
// keeps its capsules in. Names compare without regard to the case of the
// letters A to Z only; the table also carries the strong and weak reference
// counts that decide when a capsule goes. Builds on the kernel heaps and the
// debug-menu tree.
//
// Ownership: a table owns its bucket array and, through each capsule, the
// name copies; it never destroys a capsule except the surplus one Insert is
// handed for a name already present. A capsule is freed by whoever got true
// from Release or ReleaseWeak. Main thread only, nothing is locked.
//
// Misuse stops through the engine's panic: a null name, a null capsule for a
// free name, a capsule registered twice, a release below zero, and a heap
// that cannot supply the bucket array or a name copy.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace NS_PYRN {

class DbgMenuItem;
class ResCapHashTable;

class ResCap {
public:
  ResCap() = default;
  // Removes the capsule's debug page, then frees its name copy to the heap
  // that owns it.
  virtual ~ResCap();
  ResCap(const ResCap&) = delete;
  ResCap& operator=(const ResCap&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;

  // Null until a table has registered the capsule.
  const char16_t* GetName() const { return name_; }
  int32_t GetRefCount() const { return RefCount; }
  int32_t GetWeakRefCount() const { return WeakRefCount; }
  DbgMenuItem* GetDebugNode() const { return debugNode_; }
  // The capsule takes the node: its destructor detaches it (which deletes
  // it when its parent owns it) or deletes it.
  void SetDebugNode(DbgMenuItem* node) { debugNode_ = node; }

private:
  friend class ResCapHashTable;

  char16_t* name_ = nullptr;
  ResCap* next_ = nullptr;
  int32_t RefCount = 0;
  int32_t WeakRefCount = 0;
  DbgMenuItem* debugNode_ = nullptr;
};

class ResCapHashTable {
public:
  ResCapHashTable() = default;
  // Frees the bucket array if FreeBuckets has not; linked capsules stay.
  ~ResCapHashTable() { FreeBuckets(); }
  ResCapHashTable(const ResCapHashTable&) = delete;
  ResCapHashTable& operator=(const ResCapHashTable&) = delete;

  // The name hash: units of "A" to "Z" folded to small letters, then
  // h = h * 137 + unit, wrapping.
  static uint32_t Hash(const char16_t* name);
  // Equal under the same folding; no other letter is folded.
  static bool NamesEqual(const char16_t* a, const char16_t* b);

  // The bucket array (bucketCount pointers, all null) comes from
  // bucketHeap, name copies from nameHeap. The count never changes after.
  void Init(KSKR::KSAllocator* bucketHeap, KSKR::KSAllocator* nameHeap, uint32_t bucketCount, uint8_t option);
  // As Init, but a heap without room for the buckets answers false (the
  // table then has none) instead of stopping; misuse still stops.
  bool TryInit(KSKR::KSAllocator* bucketHeap, KSKR::KSAllocator* nameHeap, uint32_t bucketCount, uint8_t option);
  // Frees the bucket array to the heap that owns it; linked capsules are
  // neither touched nor freed.
  void FreeBuckets();

  ResCap* Find(const char16_t* name) const;
  // A present name: the passed capsule (if any) is destroyed and freed to
  // its own heap, and the present one returned. A free name: the name is
  // copied, the capsule pushed at the head of its chain and returned.
  ResCap* Insert(const char16_t* name, ResCap* capsule);
  ResCap* InsertAndAddRef(const char16_t* name, ResCap* capsule);
  ResCap* InsertAndAddWeakRef(const char16_t* name, ResCap* capsule);
  // One reference less. True only when this was the last reference of
  // either kind: the capsule is then unlinked, and the caller destroys it.
  bool Release(ResCap* capsule);
  bool ReleaseWeak(ResCap* capsule);
  // Takes the capsule out of its chain; one not found there is left alone.
  void Unlink(ResCap* capsule);
  // Appends chain `bucket`, head first; 0 for a bucket past the end.
  template <class Vector> int32_t CollectBucket(Vector& out, uint32_t bucket) const {
    if (!buckets_ || bucket >= bucketCount_) return 0;
    int32_t added = 0;
    for (ResCap* c = buckets_[bucket]; c; c = c->next_, ++added)
      out.push_back(c);
    return added;
  }

  uint8_t GetOption() const { return option_; }
  uint32_t GetBucketCount() const { return bucketCount_; }
  bool HasBuckets() const { return buckets_ != nullptr; }
  KSKR::KSAllocator* GetBucketHeap() const { return bucketHeap_; }
  KSKR::KSAllocator* GetNameHeap() const { return nameHeap_; }

private:
  ResCap** ChainOf(const char16_t* name) const { return &buckets_[Hash(name) % bucketCount_]; }
  void CheckReady(const char* operation) const;
  static ResCap* FindInChain(ResCap* head, const char16_t* name);

  uint8_t option_ = 0;
  uint32_t bucketCount_ = 0;
  ResCap** buckets_ = nullptr;
  KSKR::KSAllocator* bucketHeap_ = nullptr;
  KSKR::KSAllocator* nameHeap_ = nullptr;
};

// The label a panic names a heap by: its memory-domain name ("MAIN"), else
// its heap id.
const char* DescribeResHeap(KSKR::KSAllocator* heap, char* buffer, uint64_t size);

} // namespace NS_PYRN
