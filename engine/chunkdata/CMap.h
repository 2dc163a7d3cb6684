#pragma once
// The library's pointer-to-pointer hash map: a fixed number of buckets
// chosen at construction, each a pair of parallel CArrays of keys and
// values, a key hashed by its address shifted right by 4. Keys and values
// are never dereferenced or destroyed. Entry order for the index-based
// accessors: bucket by bucket, insertion order within a bucket. One thread
// at a time.
#include <cstdint>
#include <new>

#include "engine/chunkdata/CArray.h"

namespace BWLibBin {

template <class K, class V> class CMap {
public:
  explicit CMap(int32_t bucketCount = 17) : bucketCount_(bucketCount > 0 ? bucketCount : 1) {
    keys_ = AllocArray<CArray<K>>(bucketCount_);
    try {
      values_ = AllocArray<CArray<V>>(bucketCount_);
    } catch (...) {
      FreeBlock(keys_);
      throw;
    }
    for (int32_t i = 0; i < bucketCount_; ++i) {
      ::new (&keys_[i]) CArray<K>();
      ::new (&values_[i]) CArray<V>();
    }
  }
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;
  virtual ~CMap() {
    for (int32_t i = 0; i < bucketCount_; ++i) {
      keys_[i].~CArray<K>();
      values_[i].~CArray<V>();
    }
    FreeBlock(keys_);
    FreeBlock(values_);
  }

  int32_t GetCount() const { return count_; }
  int32_t GetBucketCount() const { return bucketCount_; }
  int32_t BucketOf(K key) const {
    const auto hash = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) >> 4;
    return static_cast<int32_t>(hash % static_cast<uint32_t>(bucketCount_));
  }

  void SetAt(K key, V value) {
    const int32_t b = BucketOf(key);
    const int32_t at = IndexIn(b, key);
    if (at >= 0) {
      values_[b].SetAt(at, value);
      return;
    }
    keys_[b].Append(key);
    values_[b].Append(value);
    ++count_;
  }

  bool Lookup(K key, V& value) const {
    const int32_t b = BucketOf(key);
    const int32_t at = IndexIn(b, key);
    if (at < 0) return false;
    value = values_[b].GetAt(at);
    return true;
  }

  bool RemoveKey(K key) {
    const int32_t b = BucketOf(key);
    const int32_t at = IndexIn(b, key);
    if (at < 0) return false;
    keys_[b].RemoveAt(at, 1);
    values_[b].RemoveAt(at, 1);
    --count_;
    return true;
  }

  void RemoveAll() {
    for (int32_t i = 0; i < bucketCount_; ++i) {
      keys_[i].Clear();
      values_[i].Clear();
    }
    count_ = 0;
  }

  // Null (K()) outside the entries.
  K GetKeyAt(int32_t n) const {
    int32_t b;
    const int32_t at = Locate(n, b);
    return at < 0 ? K() : keys_[b].GetAt(at);
  }
  V GetValueAt(int32_t n) const {
    int32_t b;
    const int32_t at = Locate(n, b);
    return at < 0 ? V() : values_[b].GetAt(at);
  }

private:
  int32_t IndexIn(int32_t b, K key) const {
    const CArray<K>& bucket = keys_[b];
    for (int32_t i = 0; i < bucket.GetSize(); ++i)
      if (bucket.GetData()[i] == key) return i;
    return -1;
  }

  int32_t Locate(int32_t n, int32_t& b) const {
    if (n < 0 || n >= count_) return -1;
    for (b = 0; b < bucketCount_; ++b) {
      if (n < keys_[b].GetSize()) return n;
      n -= keys_[b].GetSize();
    }
    return -1;
  }

  int32_t count_ = 0;
  int32_t bucketCount_;
  CArray<K>* keys_ = nullptr;
  CArray<V>* values_ = nullptr;
};

} // namespace BWLibBin
