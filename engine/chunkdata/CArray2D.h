#pragma once
// The library's jagged two-dimensional array: rows of their own lengths,
// each in a library block, that may also have a length but no data (an
// unloaded row). Tables and rows grow by the growth step (always 1, so
// exactly) and never shrink. Row and column indexes outside the array are
// ignored: accessors answer null or 0 and editors do nothing. One thread at
// a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/chunkdata/BWLibBinHooks.h"

namespace BWLibBin {

template <class T> class CArray2D {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  CArray2D() = default;
  CArray2D(const CArray2D&) = delete;
  CArray2D& operator=(const CArray2D&) = delete;
  virtual ~CArray2D() {
    for (int32_t i = 0; i < rowCount_; ++i)
      FreeBlock(rows_[i]);
    FreeBlock(rowLengths_);
    FreeBlock(rowCapacities_);
    FreeBlock(rows_);
  }

  int32_t GetRowCount() const { return rowCount_; }
  int32_t GetRowCapacity() const { return rowCapacity_; }
  int32_t GetRowLength(int32_t row) const { return InRange(row) ? rowLengths_[row] : 0; }
  int32_t GetRowDataCapacity(int32_t row) const { return InRange(row) ? rowCapacities_[row] : 0; }
  T* GetRow(int32_t row) { return InRange(row) ? rows_[row] : nullptr; }
  const T* GetRow(int32_t row) const { return InRange(row) ? rows_[row] : nullptr; }
  T* GetElement(int32_t row, int32_t column) {
    if (!InRange(row) || !rows_[row] || column < 0 || column >= rowLengths_[row]) return nullptr;
    return rows_[row] + column;
  }

  void AppendRows(int32_t n) {
    if (n < 1) return;
    if (static_cast<int64_t>(rowCount_) + n > INT32_MAX) throw std::bad_alloc();
    const int32_t count = rowCount_ + n;
    if (rowCapacity_ < count) GrowTables(n < step_ ? rowCount_ + step_ : count);
    for (int32_t i = rowCount_; i < count; ++i) {
      rows_[i] = nullptr;
      rowLengths_[i] = 0;
      rowCapacities_[i] = 0;
    }
    rowCount_ = count;
  }

  void RemoveAllRows() {
    for (int32_t i = 0; i < rowCount_; ++i) {
      FreeBlock(rows_[i]);
      rows_[i] = nullptr;
      rowCapacities_[i] = 0;
    }
    rowCount_ = 0;
  }

  void SetRowLength(int32_t row, int32_t n) {
    if (!InRange(row) || n < 0) return;
    if (!rows_[row])
      GrowRow(row, n);
    else if (rowLengths_[row] < n)
      GrowRow(row, n - rowLengths_[row]);
    else
      rowLengths_[row] = n;
  }

  void SetRow(int32_t row, const T* source, int32_t n) {
    if (!InRange(row) || n < 0) return;
    if (!rows_[row]) rowCapacities_[row] = 0;
    if (rowCapacities_[row] < n || !rows_[row]) {
      T* data = AllocArray<T>(n);
      FreeBlock(rows_[row]);
      rows_[row] = data;
      rowCapacities_[row] = n;
    }
    rowLengths_[row] = n;
    if (n > 0 && source) std::memcpy(static_cast<void*>(rows_[row]), source, sizeof(T) * static_cast<size_t>(n));
  }

  // The row takes a library block (or null) of n elements; a block never
  // counts as longer than the count it carries.
  void AttachRow(int32_t row, T* data, int32_t n) {
    if (!InRange(row)) return;
    n = std::max(n, 0);
    if (data != rows_[row]) FreeBlock(rows_[row]);
    if (data) n = static_cast<int32_t>(std::min<int64_t>(n, BlockCount(data)));
    rows_[row] = data;
    rowLengths_[row] = n;
    rowCapacities_[row] = data ? n : 0;
  }

  // Rows without data stay without data (with their lengths).
  void Copy(const CArray2D& other) {
    if (&other == this) return;
    RemoveAllRows();
    AppendRows(other.rowCount_);
    for (int32_t row = other.rowCount_ - 1; row >= 0; --row) {
      if (other.rows_[row])
        SetRow(row, other.rows_[row], other.rowLengths_[row]);
      else
        AttachRow(row, nullptr, other.rowLengths_[row]);
    }
  }

  // Elements compare with ==, so a NaN is never equal.
  bool Equals(const CArray2D& other) const {
    if (rowCount_ != other.rowCount_) return false;
    for (int32_t row = rowCount_ - 1; row >= 0; --row) {
      if (rowLengths_[row] != other.rowLengths_[row]) return false;
      if (!rows_[row] || !other.rows_[row]) {
        if (rows_[row] != other.rows_[row]) return false;
        continue;
      }
      for (int32_t i = 0; i < rowLengths_[row]; ++i)
        if (!(rows_[row][i] == other.rows_[row][i])) return false;
    }
    return true;
  }
  bool operator==(const CArray2D& other) const { return Equals(other); }
  bool operator!=(const CArray2D& other) const { return !Equals(other); }

private:
  bool InRange(int32_t row) const { return row >= 0 && row < rowCount_; }

  void GrowTables(int32_t capacity) {
    auto* lengths = AllocArray<int32_t>(capacity);
    int32_t* capacities = nullptr;
    T** rows = nullptr;
    try {
      capacities = AllocArray<int32_t>(capacity);
      rows = AllocArray<T*>(capacity);
    } catch (...) {
      FreeBlock(lengths);
      FreeBlock(capacities);
      throw;
    }
    const size_t n = static_cast<size_t>(rowCount_);
    if (n > 0) {
      std::memcpy(lengths, rowLengths_, n * sizeof(int32_t));
      std::memcpy(capacities, rowCapacities_, n * sizeof(int32_t));
      std::memcpy(static_cast<void*>(rows), rows_, n * sizeof(T*));
    }
    FreeBlock(rowLengths_);
    FreeBlock(rowCapacities_);
    FreeBlock(rows_);
    rowLengths_ = lengths;
    rowCapacities_ = capacities;
    rows_ = rows;
    rowCapacity_ = capacity;
  }

  void GrowRow(int32_t row, int32_t k) {
    if (!rows_[row]) {
      rowLengths_[row] = 0;
      rowCapacities_[row] = 0;
    }
    const int64_t wanted = static_cast<int64_t>(rowLengths_[row]) + k;
    if (wanted > INT32_MAX) throw std::bad_alloc();
    const int32_t length = static_cast<int32_t>(wanted);
    if (rows_[row] && rowCapacities_[row] >= length) {
      rowLengths_[row] = length;
      return;
    }
    const int32_t capacity = k < step_ ? length + step_ - k : length;
    T* data = AllocArray<T>(capacity);
    if (rows_[row] && rowLengths_[row] > 0)
      std::memcpy(static_cast<void*>(data), rows_[row], sizeof(T) * static_cast<size_t>(rowLengths_[row]));
    FreeBlock(rows_[row]);
    rows_[row] = data;
    rowCapacities_[row] = capacity;
    rowLengths_[row] = length;
  }

  int32_t step_ = 1;
  int32_t rowCount_ = 0;
  int32_t rowCapacity_ = 0;
  int32_t* rowLengths_ = nullptr;
  int32_t* rowCapacities_ = nullptr;
  T** rows_ = nullptr;
};

} // namespace BWLibBin
