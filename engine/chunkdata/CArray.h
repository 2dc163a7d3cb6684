#pragma once
// The library's growable one-dimensional array of trivially copyable
// elements, sized exactly (no spare capacity) in a library block. Holds the
// elements of array and string items and a chunk's item and offset lists.
// Indexes and counts outside the array are clamped or ignored, never used to
// reach outside the storage. One thread at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/chunkdata/BWLibBinHooks.h"

namespace BWLibBin {

template <class T> class CArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  CArray() = default;
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;
  ~CArray() { FreeBlock(data_); }

  T* GetData() { return data_; }
  const T* GetData() const { return data_; }
  int32_t GetSize() const { return size_; }
  int32_t GetCapacity() const { return capacity_; }
  // The element at the index; T() outside the array.
  T GetAt(int32_t index) const { return index >= 0 && index < size_ ? data_[index] : T(); }
  // Ignored outside the array.
  void SetAt(int32_t index, T value) {
    if (index >= 0 && index < size_) data_[index] = value;
  }

  void Reserve(int32_t n) {
    n = std::max(n, 0);
    if (n == capacity_) return;
    T* grown = AllocArray<T>(n);
    size_ = std::min(size_, n);
    Copy(grown, data_, size_);
    FreeBlock(data_);
    data_ = grown;
    capacity_ = n;
  }

  void Resize(int32_t n) {
    n = std::max(n, 0);
    if (n <= capacity_) {
      size_ = n;
      return;
    }
    T* grown = AllocArray<T>(n);
    Copy(grown, data_, size_);
    FreeBlock(data_);
    data_ = grown;
    capacity_ = n;
    size_ = n;
  }

  void Clear() { size_ = 0; }

  // Takes a library block as n elements; n never exceeds the count the
  // block carries.
  void Attach(T* data, int32_t n) {
    if (data == data_) return;
    FreeBlock(data_);
    data_ = data;
    const int64_t held = BlockCount(data);
    capacity_ = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(n, held), 0, INT32_MAX));
    size_ = capacity_;
  }

  void Assign(const CArray& other) {
    if (&other == this) return;
    Assign(other.data_, other.size_);
  }
  void Assign(const T* data, int32_t n) {
    n = data ? std::max(n, 0) : 0;
    Reserve(n);
    Copy(data_, data, n);
    size_ = n;
  }

  void Append(T value) {
    if (size_ == INT32_MAX) throw std::bad_alloc();
    if (size_ + 1 > capacity_) {
      T* grown = AllocArray<T>(static_cast<int64_t>(capacity_) + 1);
      Copy(grown, data_, size_);
      FreeBlock(data_);
      data_ = grown;
      capacity_ += 1;
    }
    data_[size_++] = value;
  }

  void InsertAt(int32_t index, T value, int32_t n) {
    if (n < 1) return;
    if (static_cast<int64_t>(size_) + n > INT32_MAX) throw std::bad_alloc();
    index = std::clamp(index, 0, size_);
    if (size_ + n > capacity_) Reserve(size_ + n);
    std::memmove(static_cast<void*>(data_ + index + n), data_ + index, sizeof(T) * static_cast<size_t>(size_ - index));
    std::fill(data_ + index, data_ + index + n, value);
    size_ += n;
  }

  void RemoveAt(int32_t start, int32_t n) {
    if (start < 0 || start >= size_ || n < 1) return;
    n = std::min(n, size_ - start);
    std::memmove(static_cast<void*>(data_ + start), data_ + start + n,
                 sizeof(T) * static_cast<size_t>(size_ - start - n));
    size_ -= n;
  }

private:
  static void Copy(T* to, const T* from, int32_t n) {
    if (n > 0) std::memcpy(static_cast<void*>(to), from, sizeof(T) * static_cast<size_t>(n));
  }

  T* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t size_ = 0;
};

} // namespace BWLibBin
