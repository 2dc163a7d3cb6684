#pragma once
// A vector whose storage for N elements lives inside the object: no heap, a
// fixed capacity. Going past the capacity or outside the elements is a
// programming error and stops the program.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/runtime/KSPanic.h"

namespace KSUT {

namespace detail {
[[noreturn]] void FixedVectorFull();
[[noreturn]] void FixedVectorOutOfRange();
} // namespace detail

template <class T, size_t N> class KSFixedVector {
  static_assert(N > 0, "a fixed vector holds at least one element");

public:
  using value_type = T;
  using size_type = size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  KSFixedVector() = default;
  KSFixedVector(std::initializer_list<T> values) {
    for (const T& value : values)
      push_back(value);
  }
  KSFixedVector(const KSFixedVector& other) {
    for (const T& value : other)
      push_back(value);
  }
  KSFixedVector(KSFixedVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    for (T& value : other)
      push_back(std::move(value));
  }
  KSFixedVector& operator=(const KSFixedVector& other) {
    if (this != &other) {
      clear();
      for (const T& value : other)
        push_back(value);
    }
    return *this;
  }
  KSFixedVector& operator=(KSFixedVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      clear();
      for (T& value : other)
        push_back(std::move(value));
    }
    return *this;
  }
  ~KSFixedVector() { clear(); }

  static constexpr size_type capacity() { return N; }
  static constexpr size_type max_size() { return N; }
  size_type size() const { return static_cast<size_type>(count_); }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == N; }

  T* data() { return Slot(0); }
  const T* data() const { return Slot(0); }
  iterator begin() { return data(); }
  iterator end() { return data() + count_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + count_; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  reference operator[](size_type index) {
    if (index >= count_) detail::FixedVectorOutOfRange();
    return *Slot(index);
  }
  const_reference operator[](size_type index) const {
    if (index >= count_) detail::FixedVectorOutOfRange();
    return *Slot(index);
  }
  reference at(size_type index) { return (*this)[index]; }
  const_reference at(size_type index) const { return (*this)[index]; }
  reference front() { return (*this)[0]; }
  const_reference front() const { return (*this)[0]; }
  reference back() { return (*this)[size() - 1]; }
  const_reference back() const { return (*this)[size() - 1]; }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  template <class... Args> reference emplace_back(Args&&... args) {
    if (count_ >= N) detail::FixedVectorFull();
    T* slot = new (Slot(count_)) T(std::forward<Args>(args)...);
    ++count_;
    return *slot;
  }
  void pop_back() {
    if (count_ == 0) detail::FixedVectorOutOfRange();
    --count_;
    Slot(count_)->~T();
  }

  // Removes the element at the index, closing the gap.
  void erase(size_type index) {
    if (index >= count_) detail::FixedVectorOutOfRange();
    for (size_type i = index; i + 1 < count_; ++i)
      *Slot(i) = std::move(*Slot(i + 1));
    pop_back();
  }

  void resize(size_type count) {
    if (count > N) detail::FixedVectorFull();
    while (count_ > count)
      pop_back();
    while (count_ < count)
      emplace_back();
  }
  void resize(size_type count, const T& value) {
    if (count > N) detail::FixedVectorFull();
    while (count_ > count)
      pop_back();
    while (count_ < count)
      emplace_back(value);
  }
  void clear() {
    while (count_ > 0)
      pop_back();
  }

private:
  T* Slot(uint64_t index) { return reinterpret_cast<T*>(storage_) + index; }
  const T* Slot(uint64_t index) const { return reinterpret_cast<const T*>(storage_) + index; }

  static constexpr size_t kAlignment = alignof(T) > 8 ? alignof(T) : 8;
  alignas(kAlignment) unsigned char storage_[sizeof(T) * N];
  uint64_t count_ = 0;
};

} // namespace KSUT
