// Implements KSHeapManager: the process-wide registry of engine memory.
#include "engine/kernel/heap/KSHeapManager.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/kernel/KSAsan.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSHeapPageMap.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Thread.h"

namespace KSKR {

// System heap -----------------------------------------------------------------

bool KSSystemHeapImpl::Initialize(void* buffer, size_t size) {
  mutex_.Initialize();
  return heap_.Initialize(buffer, size);
}

size_t KSSystemHeapImpl::GetFreeSize() {
  KSScopedLock lock(mutex_);
  return heap_.GetFreeSize();
}

size_t KSSystemHeapImpl::GetLargestFreeBlockSize() {
  KSScopedLock lock(mutex_);
  return heap_.GetLargestFreeBlockSize();
}

size_t KSSystemHeapImpl::GetAllocatedBlockCount() {
  KSScopedLock lock(mutex_);
  return heap_.GetAllocatedBlockCount();
}

size_t KSSystemHeapImpl::GetBlockSize(void* block) {
  KSScopedLock lock(mutex_);
  return heap_.GetBlockSize(block);
}

void* KSSystemHeapImpl::Allocate(size_t size) {
  KSScopedLock lock(mutex_);
  return heap_.Allocate(size);
}

void* KSSystemHeapImpl::AllocateAligned(size_t size, size_t alignment) {
  KSScopedLock lock(mutex_);
  return heap_.AllocateAligned(size, alignment);
}

void* KSSystemHeapImpl::Reallocate(void* block, size_t size) { return ReallocateAligned(block, size, 16); }

void* KSSystemHeapImpl::ReallocateAligned(void* block, size_t size, size_t alignment) {
  KSScopedLock lock(mutex_);
  if (!block) return heap_.AllocateAligned(size, alignment);
  if (size == 0) {
    heap_.Free(block);
    return nullptr;
  }
  void* fresh = heap_.AllocateAligned(size, alignment);
  if (!fresh) return nullptr;
  size_t old = heap_.GetBlockSize(block);
  std::memcpy(fresh, block, old < size ? old : size);
  heap_.Free(block);
  return fresh;
}

void KSSystemHeapImpl::Free(void* block) {
  KSScopedLock lock(mutex_);
  heap_.Free(block);
}

void KSSystemHeapImpl::FreeAll() { KS_PANIC("Core/Kernel/KSDefaultHeapStrategy", 468, "Operation unsupported"); }

bool KSSystemHeapImpl::Contains(void* address) {
  KSScopedLock lock(mutex_);
  return heap_.Contains(address);
}

bool KSSystemHeapImpl::GetNextBlockInfo(KSHeapBlockInfo* info) {
  KSScopedLock lock(mutex_);
  return heap_.GetNextBlockInfo(info);
}

void* KSSystemHeapImpl::CheckBlock(void* block) {
  KSScopedLock lock(mutex_);
  return heap_.CheckBlock(block);
}

// Heap manager -----------------------------------------------------------------

// The area table lives on the system heap and is sorted by start address.
// Writers change it under the write lock inside a sequence count. Address
// lookups first read the page map, which answers alone for every page owned
// wholly by one heap (or by none); only pages where areas begin or end mid-way
// send them to the table, which they read without any lock, retrying when the
// count moved. The lookup on every engine delete costs no atomic
// read-modify-write.
class KSHeapManager {
public:
  KSHeapManager() : systemAllocator_(&systemHeap_) { lock_.Initialize(); }

  void Initialize();
  KSAllocator* SystemAllocator() { return &systemAllocator_; }
  bool Register(KSAllocator* allocator, uintptr_t start, uintptr_t end);
  void Unregister(KSAllocator* allocator);
  KSAllocator* Find(uintptr_t address);
  KSAllocator* FindById(int32_t id);
  int32_t IssueId();

private:
  void InsertArea(size_t at, const KSHeapArea& area);
  void RemoveArea(size_t at);
  uintptr_t NextBoundaryAfter(uintptr_t address) const;
  void RefreshPages(uintptr_t start, uintptr_t end);
  KSAllocator* FindInAreas(uintptr_t address);
  const KSHeapArea& AreaAt(size_t i) const { return areas_.load(std::memory_order_relaxed)[i]; }
  size_t AreaCount() const { return areaCount_.load(std::memory_order_relaxed); }

  KSSystemHeapImpl systemHeap_;
  KSKRD::HeapAllocator<KSSystemHeapImpl> systemAllocator_;
  std::atomic<KSHeapArea*> areas_{nullptr};
  std::atomic<size_t> areaCount_{0};
  size_t areaCapacity_ = 0;
  std::atomic<uint64_t> version_{0};
  KSPlainReadWriteLock lock_;
  std::atomic<int32_t> idCounter_{0};
  KSHeapPageMap pageMap_;
};

namespace {

// Holds the write lock and keeps the sequence count odd while the table may
// be inconsistent.
class WriteLock {
public:
  WriteLock(KSPlainReadWriteLock& lock, std::atomic<uint64_t>& version) : hold_(lock), version_(version) {
    version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~WriteLock() { version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

private:
  KSScopedLock<KSPlainReadWriteLock> hold_;
  std::atomic<uint64_t>& version_;
};

// Entries are read by lookups while a writer may change them: every access to
// a field is an atomic one. A lookup may read a table that was just given
// back to the system heap (its bytes stay mapped and it notices the changed
// sequence count), so its reads are hidden from AddressSanitizer.
void StoreArea(KSHeapArea* slot, const KSHeapArea& area) {
  __atomic_store_n(&slot->allocator, area.allocator, __ATOMIC_RELAXED);
  __atomic_store_n(&slot->start, area.start, __ATOMIC_RELAXED);
  __atomic_store_n(&slot->end, area.end, __ATOMIC_RELAXED);
}

// The innermost area holding the address is the one with the greatest start
// among those holding it: bisect to the last start at or below the address,
// then walk back past siblings that end before it.
KS_NO_ASAN KSAllocator* FindInTable(const KSHeapArea* table, size_t count, uintptr_t address) {
  size_t low = 0, high = count;
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (__atomic_load_n(&table[mid].start, __ATOMIC_RELAXED) <= address)
      low = mid + 1;
    else
      high = mid;
  }
  for (size_t i = low; i-- > 0;) {
    const KSHeapArea* r = table + i;
    if (address < __atomic_load_n(&r->end, __ATOMIC_RELAXED)) return __atomic_load_n(&r->allocator, __ATOMIC_RELAXED);
  }
  return nullptr;
}

} // namespace

void KSHeapManager::Initialize() {
  void* buffer = nullptr;
  size_t size = 0;
  int32_t ignored = 0;
  KSGetSystemHeapSetting(&buffer, &size, &ignored);
  if (!buffer)
    KS_PANIC("KSHeapManager", 234,
             "Given system heap buffer address is NULL.Maybe an invalid parameter is given to "
             "KS_SET_SYSTEM_HEAP_SIZE()?");
  if (size == 0)
    KS_PANIC("KSHeapManager", 237,
             "Given system heap size is 0.Maybe an invalid parameter is given to KS_SET_SYSTEM_HEAP_SIZE()?");
  if (!systemHeap_.Initialize(buffer, size))
    KS_PANIC("KSHeapManager", __LINE__, "Given system heap buffer of %I64u bytes is too small for the system heap.",
             size);
  idCounter_.store(KS_HEAP_ID_DYNAMIC_FIRST, std::memory_order_relaxed);
  detail::CheckContainerAllocator(&systemAllocator_);
  void* table = KSAllocateFrom(32 * sizeof(KSHeapArea), 8, &systemAllocator_);
  if (!table) detail::ContainerAllocationFailed();
  areas_.store(static_cast<KSHeapArea*>(table), std::memory_order_release);
  areaCapacity_ = 32;
  Register(&systemAllocator_, reinterpret_cast<uintptr_t>(buffer), reinterpret_cast<uintptr_t>(buffer) + size);
}

void KSHeapManager::InsertArea(size_t at, const KSHeapArea& area) {
  KSHeapArea* table = areas_.load(std::memory_order_relaxed);
  size_t count = AreaCount();
  if (count == areaCapacity_) {
    // Grows by half. The new table is published before the count moves, so a
    // lookup never reads more entries than the table it holds.
    size_t capacity = areaCapacity_ + areaCapacity_ / 2;
    auto* grown = static_cast<KSHeapArea*>(KSAllocateFrom(capacity * sizeof(KSHeapArea), 8, &systemAllocator_));
    if (!grown) detail::ContainerAllocationFailed();
    for (size_t i = 0; i < count; ++i)
      StoreArea(grown + i, table[i]);
    areas_.store(grown, std::memory_order_release);
    areaCapacity_ = capacity;
    systemAllocator_.Free(table);
    table = grown;
  }
  for (size_t i = count; i > at; --i)
    StoreArea(table + i, table[i - 1]);
  StoreArea(table + at, area);
  areaCount_.store(count + 1, std::memory_order_release);
}

void KSHeapManager::RemoveArea(size_t at) {
  KSHeapArea* table = areas_.load(std::memory_order_relaxed);
  size_t count = AreaCount();
  areaCount_.store(count - 1, std::memory_order_release);
  for (size_t i = at; i + 1 < count; ++i)
    StoreArea(table + i, table[i + 1]);
}

// The nearest start or end of any area above the address; none: the top.
uintptr_t KSHeapManager::NextBoundaryAfter(uintptr_t address) const {
  uintptr_t nearest = UINTPTR_MAX;
  size_t count = AreaCount();
  for (size_t i = 0; i < count; ++i) {
    const KSHeapArea& r = AreaAt(i);
    if (r.start > address && r.start < nearest) nearest = r.start;
    if (r.end > address && r.end < nearest) nearest = r.end;
  }
  return nearest;
}

// Rewrites the page entries over [start, end) from the table as it now
// stands. Between two neighbouring boundaries every address has the same
// owner, so each run of whole pages takes one table lookup; a page with a
// boundary inside it is left to the table. Each entry is written once, with
// its final value, so a lookup beside this never sees a passing owner.
void KSHeapManager::RefreshPages(uintptr_t start, uintptr_t end) {
  constexpr uintptr_t kMask = KSHeapPageMap::kPageSize - 1;
  if (end > KSHeapPageMap::kAddressLimit) end = KSHeapPageMap::kAddressLimit;
  if (start >= end) return;
  const KSHeapArea* table = areas_.load(std::memory_order_relaxed);
  size_t count = AreaCount();
  uintptr_t page = start & ~kMask;
  uintptr_t stop = ((end - 1) & ~kMask) + KSHeapPageMap::kPageSize;
  while (page < stop) {
    uintptr_t boundary = NextBoundaryAfter(page);
    uintptr_t runEnd = (boundary & ~kMask) < stop ? (boundary & ~kMask) : stop;
    if (page < runEnd) {
      KSAllocator* owner = FindInTable(table, count, page);
      uintptr_t entry = owner ? reinterpret_cast<uintptr_t>(owner) : KSHeapPageMap::kNone;
      for (; page < runEnd; page += KSHeapPageMap::kPageSize)
        pageMap_.Set(page, entry);
      continue;
    }
    pageMap_.Set(page, KSHeapPageMap::kShared);
    page += KSHeapPageMap::kPageSize;
  }
}

bool KSHeapManager::Register(KSAllocator* allocator, uintptr_t start, uintptr_t end) {
  if (!allocator) return false;
  WriteLock lock(lock_, version_);
  size_t count = AreaCount();
  // Areas may nest but never cross: a crossing area would make the owner of
  // the shared bytes depend on which record a lookup meets first.
  for (size_t i = 0; i < count; ++i) {
    const KSHeapArea& r = AreaAt(i);
    bool overlaps = start < r.end && r.start < end;
    bool nested = (r.start <= start && end <= r.end) || (start <= r.start && r.end <= end);
    if (overlaps && !nested) KS_PANIC("KSHeapManager", 412, "Heap area contradiction.");
  }
  size_t at = count;
  while (at > 0 && AreaAt(at - 1).start > start)
    --at;
  if (at > 0 && AreaAt(at - 1).allocator == allocator) return false;
  if (!pageMap_.Reserve(start, end)) return false;
  InsertArea(at, KSHeapArea{allocator, start, end});
  RefreshPages(start, end);
  return true;
}

void KSHeapManager::Unregister(KSAllocator* allocator) {
  if (!allocator) return;
  WriteLock lock(lock_, version_);
  size_t count = AreaCount();
  for (size_t i = 0; i < count; ++i) {
    if (AreaAt(i).allocator == allocator) {
      KSHeapArea removed = AreaAt(i);
      RemoveArea(i);
      RefreshPages(removed.start, removed.end);
      return;
    }
  }
}

KSAllocator* KSHeapManager::Find(uintptr_t address) {
  // The calling thread's temporary heap comes first, even inside a registered
  // area (its block may come from a registered heap). Only this thread's own
  // state is read; the heap is not created.
  const void* pointer = reinterpret_cast<const void*>(address);
  if (KSAllocator* temporary = detail::ThreadTemporaryOwnerOf(pointer)) return temporary;
  uintptr_t entry = pageMap_.Get(address);
  if (entry > KSHeapPageMap::kShared) return reinterpret_cast<KSAllocator*>(entry);
  if (entry == KSHeapPageMap::kNone) return KSGetRuntimeHeapAllocator();
  return FindInAreas(address);
}

KSAllocator* KSHeapManager::FindInAreas(uintptr_t address) {
  for (;;) {
    uint64_t version = version_.load(std::memory_order_acquire);
    if (version & 1) {
      platform::os::YieldProcessor();
      continue;
    }
    size_t count = areaCount_.load(std::memory_order_acquire);
    const KSHeapArea* table = areas_.load(std::memory_order_acquire);
    KSAllocator* found = FindInTable(table, count, address);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (version_.load(std::memory_order_relaxed) == version) return found ? found : KSGetRuntimeHeapAllocator();
  }
}

KSAllocator* KSHeapManager::FindById(int32_t id) {
  // The calling thread's temporary heap answers first; asking makes it.
  KSAllocator* temporary = KSGetThreadTemporaryFrontAllocator();
  if (temporary->GetHeapId() == id) return temporary;
  {
    KSScopedReadLock lock(lock_);
    size_t count = AreaCount();
    for (size_t i = 0; i < count; ++i)
      if (AreaAt(i).allocator->GetHeapId() == id) return AreaAt(i).allocator;
  }
  return KSGetRuntimeHeapAllocator();
}

int32_t KSHeapManager::IssueId() {
  KSScopedReadLock lock(lock_);
  for (int attempt = 0; attempt < 61440; ++attempt) {
    int32_t seen = idCounter_.load(std::memory_order_relaxed);
    int32_t candidate = seen < 65535 ? seen + 1 : KS_HEAP_ID_DYNAMIC_FIRST;
    if (!idCounter_.compare_exchange_strong(seen, candidate)) continue;
    bool taken = false;
    size_t count = AreaCount();
    for (size_t i = 0; i < count && !taken; ++i)
      taken = AreaAt(i).allocator->GetHeapId() == candidate;
    if (!taken) return candidate;
  }
  return -1;
}

namespace {

KSHeapManager* CreateManager() {
  KSScopedLock creation(*KSGetSingletonCreationMutex());
  alignas(KSHeapManager) static unsigned char storage[sizeof(KSHeapManager)];
  return new (storage) KSHeapManager;
}

enum : int { kNotInitialised, kInitialising, kInitialised };
std::atomic<int> g_state{kNotInitialised};
std::atomic<uint32_t> g_initialisingThread{0};

// Immortal, created on first use. Initialisation runs once; a call from inside
// it (a panic formatting its message, say) sees the manager as it stands.
std::atomic<KSHeapManager*> g_ready{nullptr};

KSHeapManager* ManagerSlow() {
  static KSHeapManager* manager = CreateManager();
  if (g_state.load(std::memory_order_acquire) == kInitialised) return manager;
  int expected = kNotInitialised;
  if (g_state.compare_exchange_strong(expected, kInitialising)) {
    g_initialisingThread.store(platform::os::CurrentThreadId());
    manager->Initialize();
    g_state.store(kInitialised, std::memory_order_release);
    g_ready.store(manager, std::memory_order_release);
  } else if (g_initialisingThread.load() != platform::os::CurrentThreadId()) {
    while (g_state.load(std::memory_order_acquire) != kInitialised)
      platform::os::YieldProcessor();
  }
  return manager;
}

// Every engine delete comes through here: once the manager is up, one load.
inline KSHeapManager* Manager() {
  KSHeapManager* manager = g_ready.load(std::memory_order_acquire);
  return manager ? manager : ManagerSlow();
}

} // namespace

} // namespace KSKR

using KSKR::Manager;

KSKR::KSAllocator* KSGetSystemHeapAllocator() { return Manager()->SystemAllocator(); }

bool KSRegisterHeapArea(KSKR::KSAllocator* allocator, void* start, size_t size, int32_t, void*) {
  auto s = reinterpret_cast<uintptr_t>(start);
  return Manager()->Register(allocator, s, s + size);
}

void KSUnregisterHeapArea(KSKR::KSAllocator* allocator) { Manager()->Unregister(allocator); }

KSKR::KSAllocator* KSFindHeapOfAddress(const void* address) {
  return Manager()->Find(reinterpret_cast<uintptr_t>(address));
}

KSKR::KSAllocator* KSFindHeapById(int32_t id) { return Manager()->FindById(id); }

int32_t KSIssueHeapId() { return Manager()->IssueId(); }

KSKR::KSAllocatorCapabilities KSGetSystemHeapCapabilities(int32_t view) {
  return KSGetSystemHeapAllocator()->GetCapabilities(view);
}
int32_t KSGetSystemHeapId() { return KSGetSystemHeapAllocator()->GetHeapId(); }
size_t KSGetSystemHeapTotalSize() { return KSGetSystemHeapAllocator()->GetTotalSize(); }
size_t KSGetSystemHeapFreeSize() { return KSGetSystemHeapAllocator()->GetFreeSize(); }
size_t KSGetSystemHeapLargestFreeBlockSize() { return KSGetSystemHeapAllocator()->GetLargestFreeBlockSize(); }
size_t KSGetSystemHeapAllocatedBlockCount() { return KSGetSystemHeapAllocator()->GetAllocatedBlockCount(); }
size_t KSGetSystemHeapBlockSize(void* block) { return KSGetSystemHeapAllocator()->GetBlockSize(block); }
bool KSCheckSystemHeap() { return KSGetSystemHeapAllocator()->CheckHeap(); }
bool KSSystemHeapContains(void* address) { return KSGetSystemHeapAllocator()->Contains(address); }

// The engine's default when the application sets no system heap size.
__attribute__((weak)) void KSGetSystemHeapSetting(void** buffer, size_t* size, int32_t* reserved) {
  alignas(4096) static unsigned char storage[262144];
  *buffer = storage;
  *size = sizeof storage;
  *reserved = 0;
}

// Engine new and delete ----------------------------------------------------------

void* KSAllocateFrom(size_t size, size_t alignment, KSKR::KSAllocator* allocator) {
  return allocator->AllocateAligned(size, alignment);
}

void* KSAllocateFrom(size_t size, KSKR::KSAllocator* allocator) { return allocator->Allocate(size); }

void KSFreeTo(void* block, size_t, KSKR::KSAllocator* allocator) { KSFreeTo(block, allocator); }

void KSFreeTo(void* block, KSKR::KSAllocator* allocator) {
  if (!block) return;
  if (!allocator) KS_PANIC("KSNew", 100, "Heap not found for releasing buffer.");
  allocator->Free(block);
}

void KSDelete(void* block) {
  if (!block) return;
  KSFindHeapOfAddress(block)->Free(block);
}
