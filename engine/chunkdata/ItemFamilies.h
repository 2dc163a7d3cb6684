#pragma once
// The data families of the chunk items: scalars, fixed-size vectors, one-
// dimensional arrays and strings, jagged two-dimensional arrays and string
// arrays. Payloads are counts (signed 32-bit, 4-aligned) and runs of values
// aligned to their width; a count the rest of the stream cannot hold is
// refused before anything is allocated, and no payload is read or written
// outside the item's storage. The concrete classes, one per type code, live
// in ItemTypes.h.
#include <cstdint>
#include <cstring>

#include "engine/chunkdata/CArray.h"
#include "engine/chunkdata/CArray2D.h"
#include "engine/chunkdata/CItem.h"

namespace BWLibBin {

template <class T> constexpr int32_t kWidthOf = static_cast<int32_t>(sizeof(T));

// Reads a count and checks that `width` bytes per unit still fit.
bool ReadCount(CStream& stream, bool swap, int64_t bytesPerUnit, int32_t& count);

template <class T> class CGenericItem : public CItem {
public:
  T GetValue() const { return value_; }
  void SetValue(T value) { value_ = value; }

  uint32_t GetDataSize() const override { return sizeof(T); }
  bool IsUnloadable() const override { return false; }
  void Copy(const CItem& other) override {
    if (!SameClass(other)) return;
    CItem::Copy(other);
    value_ = static_cast<const CGenericItem&>(other).value_;
  }
  // Numeric: a NaN never equals anything, +0 equals -0.
  bool Equals(const CItem& other) const override {
    return SameClass(other) && value_ == static_cast<const CGenericItem&>(other).value_;
  }
  bool Read(CStream& stream, CChunk*, bool swap) override {
    Release(false);
    return stream.ReadValues(&value_, 1, kWidthOf<T>, swap);
  }
  bool ReadDeferred(CStream& stream, CChunk* owner, bool swap) override { return Read(stream, owner, swap); }
  bool Write(CStream& stream, bool swap) override { return stream.WriteValues(&value_, 1, kWidthOf<T>, swap); }

private:
  T value_{};
};

template <class T, int32_t N> class CPackedItem : public CItem {
public:
  CPackedItem() : components_(AllocArray<T>(N)) { std::memset(static_cast<void*>(components_), 0, sizeof(T) * N); }
  ~CPackedItem() override { FreeBlock(components_); }

  int32_t GetComponentCount() const { return N; }
  T* GetComponents() { return components_; }
  const T* GetComponents() const { return components_; }

  uint32_t GetDataSize() const override { return sizeof(T) * N; }
  bool IsUnloadable() const override { return false; }
  void Copy(const CItem& other) override {
    if (!SameClass(other)) return;
    CItem::Copy(other);
    std::memcpy(static_cast<void*>(components_), static_cast<const CPackedItem&>(other).components_, sizeof(T) * N);
  }
  // Bit patterns: equal NaNs are equal, +0 and -0 are not.
  bool Equals(const CItem& other) const override {
    return SameClass(other) &&
           std::memcmp(components_, static_cast<const CPackedItem&>(other).components_, sizeof(T) * N) == 0;
  }
  bool Read(CStream& stream, CChunk*, bool swap) override {
    Release(false);
    return stream.ReadValues(components_, N, kWidthOf<T>, swap);
  }
  bool ReadDeferred(CStream& stream, CChunk* owner, bool swap) override { return Read(stream, owner, swap); }
  bool Write(CStream& stream, bool swap) override { return stream.WriteValues(components_, N, kWidthOf<T>, swap); }

private:
  T* components_;
};

template <class T> class CArrayItem : public CItem {
public:
  int32_t GetCount() const { return count_; }
  T* GetData() { return storage_.GetData(); }
  const T* GetData() const { return storage_.GetData(); }
  // Elements in memory: the count while loaded (strings add a terminator),
  // none while unloaded.
  int32_t GetStorageSize() const { return storage_.GetSize(); }

  virtual void SetCount(int32_t n) {
    Release(false);
    count_ = n > 0 ? n : 0;
    Allocate();
    SetLoaded(true);
  }
  // Takes a library block of n elements (never more than the block holds).
  virtual void Attach(T* data, int32_t n) {
    Release(false);
    storage_.Attach(data, n);
    count_ = storage_.GetSize();
  }
  virtual void Assign(const T* data, int32_t n) {
    count_ = data && n > 0 ? n : 0;
    Allocate();
    if (count_ > 0) std::memcpy(static_cast<void*>(storage_.GetData()), data, sizeof(T) * static_cast<size_t>(count_));
  }
  // Ignored outside the elements.
  virtual void SetAt(int32_t index, T value) {
    if (index < count_) storage_.SetAt(index, value);
  }
  virtual void Allocate() {
    storage_.Clear();
    storage_.Resize(count_);
  }

  uint32_t GetDataSize() const override { return static_cast<uint32_t>(count_) * sizeof(T); }
  void Copy(const CItem& other) override {
    if (!SameClass(other)) return;
    CItem::Copy(other);
    const auto& from = static_cast<const CArrayItem&>(other);
    count_ = from.count_;
    storage_.Assign(from.storage_);
  }
  bool Equals(const CItem& other) const override {
    if (!SameClass(other)) return false;
    const auto& with = static_cast<const CArrayItem&>(other);
    if (count_ != with.count_ || storage_.GetSize() != with.storage_.GetSize()) return false;
    for (int32_t i = 0; i < storage_.GetSize(); ++i)
      if (!(storage_.GetData()[i] == with.storage_.GetData()[i])) return false;
    return true;
  }
  bool Read(CStream& stream, CChunk*, bool swap) override {
    Release(false);
    int32_t count;
    if (!ReadCount(stream, swap, kWidthOf<T>, count)) return false;
    count_ = count;
    Allocate();
    if (!stream.ReadValues(storage_.GetData(), count_, kWidthOf<T>, swap)) return false;
    SetLoaded(true);
    return true;
  }
  bool ReadDeferred(CStream& stream, CChunk*, bool swap) override {
    Release(false);
    int32_t count;
    if (!ReadCount(stream, swap, kWidthOf<T>, count)) return false;
    count_ = count;
    if (!stream.AlignRead(kWidthOf<T>) || !stream.Seek(count * kWidthOf<T>, kSeekCurrent)) return false;
    if (IsUnloadable()) SetLoaded(false);
    return true;
  }
  // An unloaded item has no values to write.
  bool Write(CStream& stream, bool swap) override {
    if (!IsLoaded() || storage_.GetSize() < count_) return false;
    return stream.WriteValues(&count_, 1, 4, swap) && stream.WriteValues(storage_.GetData(), count_, kWidthOf<T>, swap);
  }
  void Release(bool unloading) override {
    storage_.Clear();
    CItem::Release(unloading);
    if (!unloading) count_ = 0;
  }

protected:
  CArray<T>& Storage() { return storage_; }

private:
  CArray<T> storage_;
  int32_t count_ = 0;
};

// Text or bytes kept with a terminating zero in memory but not in the stream.
template <class T> class CGenericStringItem : public CArrayItem<T> {
public:
  int32_t GetLength() const { return this->GetCount(); }

  // The block is copied behind a terminator, then freed: the storage always
  // ends in one.
  void Attach(T* data, int32_t n) override {
    const int64_t held = BlockCount(data);
    this->Assign(data, static_cast<int32_t>(n < held ? n : held));
    this->SetLoaded(true);
    FreeBlock(data);
  }
  void Allocate() override {
    if (this->GetCount() == INT32_MAX) throw std::bad_alloc();
    CArray<T>& storage = this->Storage();
    storage.Clear();
    storage.Resize(this->GetCount() + 1);
    std::memset(static_cast<void*>(storage.GetData()), 0, sizeof(T) * static_cast<size_t>(storage.GetSize()));
  }
  uint32_t GetDataSize() const override { return static_cast<uint32_t>(this->GetCount()) + 1; }
};

template <class T> class CArray2DItem : public CItem {
public:
  int32_t GetRowCount() const { return rows_.GetRowCount(); }
  int32_t GetRowLength(int32_t row) const { return rows_.GetRowLength(row); }
  const T* GetRow(int32_t row) const { return rows_.GetRow(row); }
  CArray2D<T>& GetRows() { return rows_; }
  const CArray2D<T>& GetRows() const { return rows_; }
  void SetRowCount(int32_t n) {
    rows_.RemoveAllRows();
    rows_.AppendRows(n);
  }
  void AttachRow(int32_t row, T* data, int32_t n) { rows_.AttachRow(row, data, n); }

  uint32_t GetDataSize() const override {
    uint32_t size = 0;
    for (int32_t row = 0; row < rows_.GetRowCount(); ++row)
      size += static_cast<uint32_t>(rows_.GetRowLength(row)) * sizeof(T);
    return size;
  }
  void Copy(const CItem& other) override {
    if (!SameClass(other)) return;
    CItem::Copy(other);
    rows_.Copy(static_cast<const CArray2DItem&>(other).rows_);
  }
  bool Equals(const CItem& other) const override {
    return SameClass(other) && rows_.Equals(static_cast<const CArray2DItem&>(other).rows_);
  }
  bool Read(CStream& stream, CChunk*, bool swap) override {
    Release(false);
    int32_t rowCount;
    if (!ReadCount(stream, swap, 4, rowCount)) return false;
    SetRowCount(rowCount);
    for (int32_t row = 0; row < rowCount; ++row) {
      int32_t length;
      if (!ReadCount(stream, swap, kWidthOf<T>, length)) return false;
      rows_.SetRowLength(row, length);
      if (!stream.ReadValues(rows_.GetRow(row), length, kWidthOf<T>, swap)) return false;
    }
    SetLoaded(true);
    return true;
  }
  bool ReadDeferred(CStream& stream, CChunk*, bool swap) override {
    Release(false);
    int32_t rowCount;
    if (!ReadCount(stream, swap, 4, rowCount)) return false;
    SetRowCount(rowCount);
    for (int32_t row = 0; row < rowCount; ++row) {
      int32_t length;
      if (!ReadCount(stream, swap, kWidthOf<T>, length)) return false;
      rows_.AttachRow(row, nullptr, length);
      if (!stream.AlignRead(kWidthOf<T>) || !stream.Seek(length * kWidthOf<T>, kSeekCurrent)) return false;
    }
    if (IsUnloadable()) SetLoaded(false);
    return true;
  }
  // Rows without data (an unloaded item) cannot be written.
  bool Write(CStream& stream, bool swap) override {
    const int32_t rowCount = rows_.GetRowCount();
    if (!stream.WriteValues(&rowCount, 1, 4, swap)) return false;
    for (int32_t row = 0; row < rowCount; ++row) {
      const int32_t length = rows_.GetRowLength(row);
      const T* data = rows_.GetRow(row);
      if (!data || !stream.WriteValues(&length, 1, 4, swap) || !stream.WriteValues(data, length, kWidthOf<T>, swap))
        return false;
    }
    return true;
  }
  void Release(bool unloading) override {
    if (unloading) {
      for (int32_t row = 0; row < rows_.GetRowCount(); ++row)
        rows_.AttachRow(row, nullptr, rows_.GetRowLength(row));
    } else {
      rows_.RemoveAllRows();
    }
    CItem::Release(unloading);
  }

private:
  CArray2D<T> rows_;
};

// One string per row; a row's length counts its terminating zero.
template <class T> class CGenericStringArrayItem : public CArray2DItem<T> {
public:
  int32_t GetStringCount() const { return this->GetRowCount(); }
  int32_t GetStringLength(int32_t row) const {
    const int32_t length = this->GetRowLength(row);
    return length > 0 ? length - 1 : 0;
  }
  uint32_t GetDataSize() const override {
    uint32_t size = 0;
    for (int32_t row = 0; row < this->GetRowCount(); ++row)
      size += static_cast<uint32_t>(GetStringLength(row)) + 1;
    return size;
  }
};

// Rows of N-component vectors; N is carried only by the type code.
template <class T, int32_t N> class CPackedArrayItem : public CArray2DItem<T> {
public:
  int32_t GetComponentCount() const { return N; }
};

} // namespace BWLibBin
