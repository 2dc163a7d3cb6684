#pragma once
// Lock-free primitives on 32-bit integers and pointers. Every operation is
// sequentially consistent and returns the value the target held before.
#include <cstdint>

#define KS_ATOMIC_INT32_OPS(T)                                                                                         \
  inline T KSAtomicExchange(T* target, T value) { return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST); }       \
  inline T KSAtomicCompareExchange(T* target, T value, T comparand) {                                                  \
    __atomic_compare_exchange_n(target, &comparand, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);                 \
    return comparand;                                                                                                  \
  }                                                                                                                    \
  inline T KSAtomicIncrement(T* target) { return __atomic_fetch_add(target, T(1), __ATOMIC_SEQ_CST); }                 \
  inline T KSAtomicDecrement(T* target) { return __atomic_fetch_sub(target, T(1), __ATOMIC_SEQ_CST); }                 \
  inline T KSAtomicAnd(T* target, T mask) { return __atomic_fetch_and(target, mask, __ATOMIC_SEQ_CST); }               \
  inline T KSAtomicOr(T* target, T mask) { return __atomic_fetch_or(target, mask, __ATOMIC_SEQ_CST); }                 \
  inline T KSAtomicXor(T* target, T mask) { return __atomic_fetch_xor(target, mask, __ATOMIC_SEQ_CST); }               \
  inline T KSAtomicRead(const T* target) { return __atomic_load_n(target, __ATOMIC_SEQ_CST); }

KS_ATOMIC_INT32_OPS(int32_t)
KS_ATOMIC_INT32_OPS(uint32_t)
#undef KS_ATOMIC_INT32_OPS

inline void* KSAtomicCompareExchangePointer(void** target, void* value, void* comparand) {
  __atomic_compare_exchange_n(target, &comparand, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline void* KSAtomicReadPointer(void* const* target) { return __atomic_load_n(target, __ATOMIC_SEQ_CST); }

inline void KSMemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
