#pragma once
// The engine's reference-counted owner of one object on an engine heap. The
// counts live in a small sharing block on a heap of their own, so owners on
// different threads may copy and release one object safely; the object itself
// is not guarded. The last owner destroys the object through the allocator
// given for it, or through the heap that owns its address.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSAtomic.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSSharedPtrDetail {

struct SharingBlock {
  int32_t strong;
  int32_t weak;
};

[[noreturn]] void SharingBlockNotNull();
SharingBlock* CreateSharingBlock(KSKR::KSAllocator* allocator);

} // namespace KSSharedPtrDetail

template <class T> class KSSharedPtr {
public:
  KSSharedPtr() = default;
  explicit KSSharedPtr(T* pointee, KSKR::KSAllocator* pointeeAllocator = nullptr,
                       KSKR::KSAllocator* blockAllocator = KSGetRuntimeHeapAllocator())
      : pointeeAllocator_(pointeeAllocator), blockAllocator_(blockAllocator) {
    Attach(pointee);
  }
  KSSharedPtr(const KSSharedPtr& other)
      : pointeeAllocator_(other.pointeeAllocator_), blockAllocator_(other.blockAllocator_), block_(other.block_),
        pointee_(other.pointee_) {
    if (block_) KSAtomicIncrement(&block_->strong);
  }
  KSSharedPtr(KSSharedPtr&& other) noexcept
      : pointeeAllocator_(other.pointeeAllocator_), blockAllocator_(other.blockAllocator_),
        block_(std::exchange(other.block_, nullptr)), pointee_(std::exchange(other.pointee_, nullptr)) {}
  ~KSSharedPtr() { Release(); }

  KSSharedPtr& operator=(const KSSharedPtr& other) {
    if (block_ != other.block_) {
      KSSharedPtr copy(other);
      Swap(copy);
    }
    return *this;
  }
  KSSharedPtr& operator=(KSSharedPtr&& other) noexcept {
    if (this != &other) {
      Release();
      Swap(other);
    }
    return *this;
  }

  // Drops the current object, then owns the new one.
  void Reset(T* pointee = nullptr, KSKR::KSAllocator* pointeeAllocator = nullptr,
             KSKR::KSAllocator* blockAllocator = KSGetRuntimeHeapAllocator()) {
    Release();
    pointeeAllocator_ = pointeeAllocator;
    blockAllocator_ = blockAllocator;
    Attach(pointee);
  }

  // Owns a pointee; the shared pointer must be empty.
  void Attach(T* pointee) {
    if (block_) KSSharedPtrDetail::SharingBlockNotNull();
    if (!pointee) return;
    block_ = KSSharedPtrDetail::CreateSharingBlock(blockAllocator_);
    pointee_ = pointee;
  }

  // Gives up this owner's reference and empties the shared pointer.
  void Release() noexcept {
    KSSharedPtrDetail::SharingBlock* block = std::exchange(block_, nullptr);
    T* pointee = std::exchange(pointee_, nullptr);
    if (!block) return;
    if (KSAtomicDecrement(&block->strong) != 1) return;
    DestroyPointee(pointee);
    if (KSAtomicRead(&block->weak) == 0) blockAllocator_->Free(block);
  }

  T* Get() const { return pointee_; }
  T* operator->() const { return pointee_; }
  T& operator*() const { return *pointee_; }
  explicit operator bool() const { return pointee_ != nullptr; }
  int32_t GetUseCount() const { return block_ ? KSAtomicRead(&block_->strong) : 0; }
  KSKR::KSAllocator* GetPointeeAllocator() const { return pointeeAllocator_; }
  KSKR::KSAllocator* GetBlockAllocator() const { return blockAllocator_; }

  void Swap(KSSharedPtr& other) noexcept {
    std::swap(pointeeAllocator_, other.pointeeAllocator_);
    std::swap(blockAllocator_, other.blockAllocator_);
    std::swap(block_, other.block_);
    std::swap(pointee_, other.pointee_);
  }

private:
  void DestroyPointee(T* pointee) noexcept {
    if (!pointeeAllocator_) {
      KSDeleteObject(pointee);
      return;
    }
    void* storage;
    if constexpr (std::is_polymorphic_v<T>)
      storage = dynamic_cast<void*>(pointee);
    else
      storage = pointee;
    pointee->~T();
    pointeeAllocator_->Free(storage);
  }

  KSKR::KSAllocator* pointeeAllocator_ = nullptr;
  KSKR::KSAllocator* blockAllocator_ = KSGetRuntimeHeapAllocator();
  KSSharedPtrDetail::SharingBlock* block_ = nullptr;
  T* pointee_ = nullptr;
};
