#pragma once
// The kernel (KSKR, KSKRD): the allocator interface every engine object is
// made through, the heaps behind it and the heap manager that finds the heap
// of an address, temporary, small-object and fixed allocators, sync objects,
// threads and their messages, and the memory and thread debuggers. Kernel and
// runtime build as one target, since heaps panic and panics allocate; below
// them there is only platform/os.
//
// The engine allocator interface: every engine object, buffer and container is
// created through it. Builds on nothing but the panic.
#include <cstddef>
#include <cstdint>

static_assert(sizeof(size_t) == 8, "sizes are 64-bit");

namespace KSKR {

using KSAllocatorCapabilities = uint32_t;

constexpr KSAllocatorCapabilities KS_ALLOCATOR_CAPABILITY_MULTI_THREAD = 0x10;
constexpr KSAllocatorCapabilities KS_ALLOCATOR_CAPABILITY_CONTAINER = 0x20;

constexpr int32_t KS_HEAP_ID_RUNTIME = 1025;
constexpr int32_t KS_HEAP_ID_THREAD_TEMPORARY = 1026;
constexpr int32_t KS_HEAP_ID_SYSTEM = 2048;
constexpr int32_t KS_HEAP_ID_DYNAMIC_FIRST = 4096;

struct KSHeapBlockInfo {
  void* next = nullptr;
  void* header = nullptr;
  void* data = nullptr;
  size_t size = 0;
  size_t usableSize = 0;
  uint8_t isFree = 0;
};

class KSAllocator {
public:
  virtual ~KSAllocator() = default;
  virtual int32_t GetHeapId() = 0;
  virtual int32_t GetAllocatorId() { return -1; }
  virtual KSAllocatorCapabilities GetCapabilities(int32_t view) = 0;
  virtual size_t GetTotalSize() = 0;
  virtual size_t GetFreeSize() = 0;
  virtual size_t GetLargestFreeBlockSize() = 0;
  virtual size_t GetAllocatedBlockCount() = 0;
  virtual size_t GetBlockSize(void* block) = 0;
  virtual void* Allocate(size_t size) = 0;
  virtual void* AllocateAligned(size_t size, size_t alignment) = 0;
  virtual void* Reallocate(void* block, size_t size) = 0;
  virtual void* ReallocateAligned(void* block, size_t size, size_t alignment) = 0;
  virtual void Free(void* block) = 0;
  virtual void FreeAll() = 0;
  virtual void* AllocateBack(size_t size) = 0;
  virtual void* AllocateBackAligned(size_t size, size_t alignment) = 0;
  virtual void* ReallocateBack(void* block, size_t size) = 0;
  virtual void* ReallocateBackAligned(void* block, size_t size, size_t alignment) = 0;
  virtual void FreeBack(void* block) = 0;
  virtual bool CheckHeap() = 0;
  virtual bool Contains(void* address) = 0;
  virtual bool GetNextBlockInfo(KSHeapBlockInfo* info) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void* CheckBlock(void* block) = 0;
};

} // namespace KSKR

namespace KSKRD {

// Turns a heap implementation into an allocator. The implementation supplies
// every operation under the same name and does its own locking.
template <class Heap> class HeapAllocator : public KSKR::KSAllocator {
public:
  HeapAllocator() = default;
  explicit HeapAllocator(Heap* heap) : heap_(heap) {}
  void SetHeap(Heap* heap) { heap_ = heap; }
  Heap* GetHeap() const { return heap_; }

  int32_t GetHeapId() override { return heap_->GetHeapId(); }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t view) override { return heap_->GetCapabilities(view); }
  size_t GetTotalSize() override { return heap_->GetTotalSize(); }
  size_t GetFreeSize() override { return heap_->GetFreeSize(); }
  size_t GetLargestFreeBlockSize() override { return heap_->GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() override { return heap_->GetAllocatedBlockCount(); }
  size_t GetBlockSize(void* block) override { return heap_->GetBlockSize(block); }
  void* Allocate(size_t size) override { return heap_->Allocate(size); }
  void* AllocateAligned(size_t size, size_t alignment) override { return heap_->AllocateAligned(size, alignment); }
  void* Reallocate(void* block, size_t size) override { return heap_->Reallocate(block, size); }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) override {
    return heap_->ReallocateAligned(block, size, alignment);
  }
  void Free(void* block) override { heap_->Free(block); }
  void FreeAll() override { heap_->FreeAll(); }
  void* AllocateBack(size_t size) override { return heap_->AllocateBack(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) override {
    return heap_->AllocateBackAligned(size, alignment);
  }
  void* ReallocateBack(void* block, size_t size) override { return heap_->ReallocateBack(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) override {
    return heap_->ReallocateBackAligned(block, size, alignment);
  }
  void FreeBack(void* block) override { heap_->FreeBack(block); }
  bool CheckHeap() override { return heap_->CheckHeap(); }
  bool Contains(void* address) override { return heap_->Contains(address); }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo* info) override { return heap_->GetNextBlockInfo(info); }
  void Lock() override { heap_->Lock(); }
  void Unlock() override { heap_->Unlock(); }
  void* CheckBlock(void* block) override { return heap_->CheckBlock(block); }

private:
  Heap* heap_ = nullptr;
};

} // namespace KSKRD
