#pragma once
// The allocator adapter of engine containers and strings, and the allocation
// transaction that lets a container operation fail softly.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/kernel/allocator/KSAllocator.h"

KSKR::KSAllocator* KSGetRuntimeHeapAllocator();

namespace KSUT {

// Containers built without an allocator use the runtime heap.
struct KSDefaultMemoryTraits {
  static KSKR::KSAllocator* GetDefaultAllocator() { return KSGetRuntimeHeapAllocator(); }
};

} // namespace KSUT

namespace KSKR {

namespace detail {
// Stops unless the calling thread has an open transaction, which it unwinds to.
[[noreturn]] void ContainerAllocationFailed();
// Stops with the incompatible-heap message unless the allocator may hold containers.
void CheckContainerAllocator(KSAllocator* allocator);
struct TransactionAbort {};
int32_t& TransactionFlag();
} // namespace detail

class KSAllocationTransaction {
public:
  // Runs the operation; false when a container allocation inside it failed.
  // Containers ask for new storage before they change, so they keep their
  // previous contents. Transactions do not nest: an inner one takes over, and
  // its end closes the thread's one flag.
  template <class Operation> static bool Run(Operation&& operation) {
    int32_t& flag = detail::TransactionFlag();
    flag = 1;
    try {
      operation();
    } catch (const detail::TransactionAbort&) {
      flag = 0;
      return false;
    } catch (...) {
      flag = 0;
      throw;
    }
    flag = 0;
    return true;
  }
};

template <class T, class Traits = KSUT::KSDefaultMemoryTraits> class KSStdAllocator {
public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  KSStdAllocator() : KSStdAllocator(Traits::GetDefaultAllocator()) {}
  KSStdAllocator(KSAllocator* allocator) : allocator_(allocator) { detail::CheckContainerAllocator(allocator_); }
  template <class U>
  KSStdAllocator(const KSStdAllocator<U, Traits>& other) noexcept : allocator_(other.GetAllocator()) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) detail::ContainerAllocationFailed();
    void* p = allocator_->AllocateAligned(n * sizeof(T), alignof(T));
    if (!p) detail::ContainerAllocationFailed();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { allocator_->Free(p); }

  KSAllocator* GetAllocator() const { return allocator_; }

  template <class U> bool operator==(const KSStdAllocator<U, Traits>& other) const {
    return allocator_ == other.GetAllocator();
  }

private:
  KSAllocator* allocator_;
};

} // namespace KSKR
