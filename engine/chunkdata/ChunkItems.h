#pragma once
// The two item families that hold chunks, so that a chunk file is a tree:
// CChunkItem holds one sub-chunk, CChunkArrayItem an array of them. Their
// payloads are whole chunks (and, for the array, a 4-byte count first). The
// items own their sub-chunks. One thread at a time.
#include <cstdint>

#include "engine/chunkdata/CArray.h"
#include "engine/chunkdata/CItem.h"

namespace BWLibBin {

class CChunkItem : public CItem {
public:
  ~CChunkItem() override;

  CChunk* GetChunk() const { return child_; }
  // Destroys the sub-chunk held so far, then takes `chunk`.
  virtual void SetChunk(CChunk* chunk);

  uint32_t GetDataSize() const override { return 0; }
  bool IsUnloadable() const override { return false; }
  bool IsChunkItem() const override { return true; }
  void Copy(const CItem& other) override;
  bool Equals(const CItem& other) const override;
  void Unload(bool deep) override;
  bool Read(CStream& stream, CChunk* owner, bool swap) override;
  bool ReadDeferred(CStream& stream, CChunk* owner, bool swap) override;
  bool WriteHeader(CStream& stream, bool swap) override;
  // An item without a sub-chunk cannot be written.
  bool Write(CStream& stream, bool swap) override;
  void Release(bool unloading) override;

private:
  bool ReadChild(CStream& stream, CChunk* owner, bool deferred);

  CChunk* child_ = nullptr;
};

class CChunkArrayItem : public CItem {
public:
  ~CChunkArrayItem() override;

  int32_t GetCount() const { return children_.GetSize(); }
  // Null outside the array.
  CChunk* GetAt(int32_t index) const { return children_.GetAt(index); }
  // Destroys the chunk it replaces; ignored outside the array.
  void SetAt(int32_t index, CChunk* chunk);
  void InsertAt(int32_t index, CChunk* chunk);
  void Append(CChunk* chunk);
  // Destroys the sub-chunks start to start + n - 1 (those that exist).
  void RemoveAt(int32_t start, int32_t n);
  // Release, then n empty entries.
  void Reset(int32_t n);

  uint32_t GetDataSize() const override { return 0; }
  bool IsUnloadable() const override { return false; }
  bool IsChunkItem() const override { return true; }
  void Copy(const CItem& other) override;
  bool Equals(const CItem& other) const override;
  void Unload(bool deep) override;
  bool Read(CStream& stream, CChunk* owner, bool swap) override;
  bool ReadDeferred(CStream& stream, CChunk* owner, bool swap) override;
  bool WriteHeader(CStream& stream, bool swap) override;
  bool Write(CStream& stream, bool swap) override;
  void Release(bool unloading) override;

private:
  bool ReadChildren(CStream& stream, CChunk* owner, bool swap, bool deferred);

  CArray<CChunk*> children_;
};

} // namespace BWLibBin
