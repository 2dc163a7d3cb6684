// This file implements resource capsules and their name tables.
#include "game/res/ResCap.h"

#include <cstring>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/runtime/text/KSFormat.h"
#include "game/debugmenu/DbgMenuItem.h"
#include "game/sys/MemoryDomain.h"

KS_RUNTIME_CLASS(NS_PYRN::ResCap, "ResCap");

namespace NS_PYRN {

namespace {

constexpr const char* kResCapSource = "ResCap.cpp";

inline char16_t Fold(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

} // namespace

const char* DescribeResHeap(KSKR::KSAllocator* heap, char* buffer, uint64_t size) {
  if (!heap) return "(no heap)";
  for (int32_t domain = 0; domain < MD_COUNT; ++domain)
    if (g_MemoryDomainAllocator[domain] == heap) return GetMemoryDomainName(domain);
  KSSNPrintf(buffer, size, "heap id %d", heap->GetHeapId());
  return buffer;
}

ResCap::~ResCap() {
  if (DbgMenuItem* node = debugNode_) {
    debugNode_ = nullptr;
    // A parent that owns the node deletes it when it lets go.
    const bool parentDeletes = node->GetParent() && node->IsOwned();
    node->DetachFromParent();
    if (!parentDeletes) delete node;
  }
  if (name_) KSDelete(name_);
  name_ = nullptr;
}

KSRF::KSRuntimeClass* ResCap::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<ResCap>::GetInstance(); }

uint32_t ResCapHashTable::Hash(const char16_t* name) {
  uint32_t h = 0;
  for (; *name; ++name)
    h = h * 137u + Fold(*name);
  return h;
}

bool ResCapHashTable::NamesEqual(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const char16_t x = Fold(*a);
    if (x != Fold(*b)) return false;
    if (!x) return true;
  }
}

void ResCapHashTable::Init(KSKR::KSAllocator* bucketHeap, KSKR::KSAllocator* nameHeap, uint32_t bucketCount,
                           uint8_t option) {
  if (!TryInit(bucketHeap, nameHeap, bucketCount, option)) {
    char label[32];
    KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Init: the %s heap has no room for %u buckets.",
             DescribeResHeap(bucketHeap, label, sizeof label), bucketCount);
  }
}

bool ResCapHashTable::TryInit(KSKR::KSAllocator* bucketHeap, KSKR::KSAllocator* nameHeap, uint32_t bucketCount,
                              uint8_t option) {
  if (bucketCount == 0) KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Init: a table needs at least one bucket.");
  if (!bucketHeap || !nameHeap) KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Init: no heap given.");
  FreeBuckets();
  option_ = option;
  bucketCount_ = bucketCount;
  bucketHeap_ = bucketHeap;
  nameHeap_ = nameHeap;
  void* block = KSAllocateFrom(sizeof(ResCap*) * bucketCount, alignof(ResCap*), bucketHeap);
  if (!block) return false;
  buckets_ = static_cast<ResCap**>(block);
  std::memset(buckets_, 0, sizeof(ResCap*) * bucketCount);
  return true;
}

void ResCapHashTable::FreeBuckets() {
  if (buckets_) KSDelete(buckets_);
  buckets_ = nullptr;
}

void ResCapHashTable::CheckReady(const char* operation) const {
  if (!buckets_) KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::%s: the table has no buckets.", operation);
}

ResCap* ResCapHashTable::Find(const char16_t* name) const {
  if (!name) KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Find: null name.");
  return buckets_ ? FindInChain(*ChainOf(name), name) : nullptr;
}

ResCap* ResCapHashTable::FindInChain(ResCap* head, const char16_t* name) {
  for (ResCap* c = head; c; c = c->next_)
    if (NamesEqual(c->name_, name)) return c;
  return nullptr;
}

ResCap* ResCapHashTable::Insert(const char16_t* name, ResCap* capsule) {
  if (!name) KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Insert: null name.");
  CheckReady("Insert");
  ResCap** chain = ChainOf(name);
  if (ResCap* present = FindInChain(*chain, name)) {
    if (capsule && capsule != present) KSDeleteObject(capsule);
    return present;
  }
  if (!capsule)
    KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Insert: no capsule for the free name \"%ls\".", name);
  if (capsule->name_)
    KS_PANIC(kResCapSource, __LINE__,
             "ResCapHashTable::Insert: the capsule \"%ls\" is already registered (as \"%ls\").", name, capsule->name_);
  const size_t length = std::char_traits<char16_t>::length(name);
  void* block = KSAllocateFrom(sizeof(char16_t) * (length + 1), alignof(char16_t), nameHeap_);
  if (!block) {
    char label[32];
    KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Insert: the %s heap has no room for the name \"%ls\".",
             DescribeResHeap(nameHeap_, label, sizeof label), name);
  }
  capsule->name_ = static_cast<char16_t*>(std::memcpy(block, name, sizeof(char16_t) * (length + 1)));
  capsule->next_ = *chain;
  *chain = capsule;
  return capsule;
}

ResCap* ResCapHashTable::InsertAndAddRef(const char16_t* name, ResCap* capsule) {
  ResCap* result = Insert(name, capsule);
  ++result->RefCount;
  return result;
}

ResCap* ResCapHashTable::InsertAndAddWeakRef(const char16_t* name, ResCap* capsule) {
  ResCap* result = Insert(name, capsule);
  ++result->WeakRefCount;
  return result;
}

bool ResCapHashTable::Release(ResCap* capsule) {
  if (!capsule) KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Release: null capsule.");
  // A count below zero would keep the capsule for ever and hide the extra
  // release that caused it.
  if (capsule->RefCount <= 0)
    KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::Release: \"%ls\" has no reference left to release.",
             capsule->name_ ? capsule->name_ : u"(unnamed)");
  if (--capsule->RefCount != 0 || capsule->WeakRefCount > 0) return false;
  Unlink(capsule);
  return true;
}

bool ResCapHashTable::ReleaseWeak(ResCap* capsule) {
  if (!capsule) KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::ReleaseWeak: null capsule.");
  if (capsule->WeakRefCount <= 0)
    KS_PANIC(kResCapSource, __LINE__, "ResCapHashTable::ReleaseWeak: \"%ls\" has no weak reference left to release.",
             capsule->name_ ? capsule->name_ : u"(unnamed)");
  if (--capsule->WeakRefCount != 0 || capsule->RefCount > 0) return false;
  Unlink(capsule);
  return true;
}

void ResCapHashTable::Unlink(ResCap* capsule) {
  if (!capsule || !capsule->name_ || !buckets_) return;
  for (ResCap** link = ChainOf(capsule->name_); *link; link = &(*link)->next_) {
    if (*link == capsule) {
      *link = capsule->next_;
      capsule->next_ = nullptr;
      return;
    }
  }
}

} // namespace NS_PYRN
