#pragma once
// The engine vector: std::vector on an engine allocator, growing by half its
// capacity (at least to the size needed) instead of doubling, and checking
// every index it is given. Growth asks for the new block before anything
// moves, so a growth that fails inside a KSKR::KSAllocationTransaction leaves
// the vector as it was.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/KSPanic.h"

namespace KSUT {

namespace detail {
[[noreturn]] void VectorOutOfRange();
[[noreturn]] void VectorTooLong();
} // namespace detail

template <class T, class Traits = KSDefaultMemoryTraits>
class KSVector : public std::vector<T, KSKR::KSStdAllocator<T, Traits>> {
  using Base = std::vector<T, KSKR::KSStdAllocator<T, Traits>>;

public:
  using typename Base::allocator_type;
  using typename Base::const_iterator;
  using typename Base::const_reference;
  using typename Base::iterator;
  using typename Base::reference;
  using typename Base::size_type;
  using typename Base::value_type;

  using Base::Base;
  KSVector() = default;
  explicit KSVector(KSKR::KSAllocator* allocator) : Base(allocator_type(allocator)) {}
  KSVector(size_type count, KSKR::KSAllocator* allocator) : Base(count, allocator_type(allocator)) {}
  KSVector(size_type count, const T& value, KSKR::KSAllocator* allocator)
      : Base(count, value, allocator_type(allocator)) {}
  // A copy on another heap.
  KSVector(const KSVector& other, KSKR::KSAllocator* allocator) : Base(other, allocator_type(allocator)) {}
  KSVector(const KSVector&) = default;
  KSVector(KSVector&&) noexcept = default;
  KSVector& operator=(const KSVector&) = default;
  KSVector& operator=(KSVector&&) = default;
  KSVector& operator=(std::initializer_list<T> values) {
    Base::operator=(values);
    return *this;
  }

  KSKR::KSAllocator* GetAllocator() const { return Base::get_allocator().GetAllocator(); }

  reference operator[](size_type index) {
    if (index >= Base::size()) detail::VectorOutOfRange();
    return Base::operator[](index);
  }
  const_reference operator[](size_type index) const {
    if (index >= Base::size()) detail::VectorOutOfRange();
    return Base::operator[](index);
  }
  reference at(size_type index) { return (*this)[index]; }
  const_reference at(size_type index) const { return (*this)[index]; }
  reference front() { return (*this)[0]; }
  const_reference front() const { return (*this)[0]; }
  reference back() { return (*this)[Base::size() - 1]; }
  const_reference back() const { return (*this)[Base::size() - 1]; }
  void pop_back() {
    if (Base::empty()) detail::VectorOutOfRange();
    Base::pop_back();
  }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // The arguments may refer to an element of this vector: on growth the new
  // element is built before the old storage goes away.
  template <class... Args> reference emplace_back(Args&&... args) {
    if (Base::size() == Base::capacity()) {
      T element(std::forward<Args>(args)...);
      GrowFor(1);
      return Base::emplace_back(std::move(element));
    }
    return Base::emplace_back(std::forward<Args>(args)...);
  }

  template <class... Args> iterator emplace(const_iterator position, Args&&... args) {
    const size_type index = IndexOf(position);
    if (Base::size() == Base::capacity()) {
      T element(std::forward<Args>(args)...);
      GrowFor(1);
      return Base::emplace(Base::cbegin() + index, std::move(element));
    }
    return Base::emplace(position, std::forward<Args>(args)...);
  }

  iterator insert(const_iterator position, const T& value) { return emplace(position, value); }
  iterator insert(const_iterator position, T&& value) { return emplace(position, std::move(value)); }
  iterator insert(const_iterator position, size_type count, const T& value) {
    const size_type index = IndexOf(position);
    if (count > Base::capacity() - Base::size()) {
      T copy(value);
      GrowFor(count);
      return Base::insert(Base::cbegin() + index, count, copy);
    }
    return Base::insert(position, count, value);
  }
  template <class InputIt, class = std::enable_if_t<!std::is_integral_v<InputIt>>>
  iterator insert(const_iterator position, InputIt first, InputIt last) {
    const size_type index = IndexOf(position);
    if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                    typename std::iterator_traits<InputIt>::iterator_category>) {
      GrowFor(static_cast<size_type>(std::distance(first, last)));
      return Base::insert(Base::cbegin() + index, first, last);
    } else {
      size_type at = index;
      for (; first != last; ++first)
        emplace(Base::cbegin() + at++, *first);
      return Base::begin() + index;
    }
  }
  iterator insert(const_iterator position, std::initializer_list<T> values) {
    return insert(position, values.begin(), values.end());
  }

  void resize(size_type count) {
    if (count > Base::size()) GrowFor(count - Base::size());
    Base::resize(count);
  }
  void resize(size_type count, const T& value) {
    if (count > Base::size() && count > Base::capacity()) {
      T copy(value);
      GrowFor(count - Base::size());
      Base::resize(count, copy);
      return;
    }
    Base::resize(count, value);
  }

  // Appends every element of another vector, which may be this one.
  void Append(const KSVector& other) {
    const size_type count = other.size();
    GrowFor(count);
    if (&other == this) {
      for (size_type i = 0; i < count; ++i)
        Base::push_back(Base::operator[](i));
    } else {
      Base::insert(Base::end(), other.begin(), other.end());
    }
  }

  // Removes an element by moving the last one into its place; the order of
  // the rest is not kept.
  void EraseBySwap(size_type index) {
    if (index >= Base::size()) detail::VectorOutOfRange();
    if (index + 1 != Base::size()) Base::operator[](index) = std::move(Base::back());
    Base::pop_back();
  }

private:
  size_type IndexOf(const_iterator position) const {
    const auto index = position - Base::cbegin();
    if (index < 0 || static_cast<size_type>(index) > Base::size()) detail::VectorOutOfRange();
    return static_cast<size_type>(index);
  }

  // Makes room for `extra` more elements: the larger of the size needed and
  // capacity + capacity / 2 (the needed size alone when that sum would pass
  // the largest count).
  void GrowFor(size_type extra) {
    const size_type size = Base::size();
    const size_type capacity = Base::capacity();
    if (extra <= capacity - size) return;
    const size_type largest = Base::max_size();
    if (extra > largest - size) detail::VectorTooLong();
    const size_type needed = size + extra;
    const size_type grown = capacity > largest - capacity / 2 ? needed : capacity + capacity / 2;
    Base::reserve(std::max(needed, grown));
  }
};

} // namespace KSUT
