#pragma once
// One chunk of a chunked data file and so, through its chunk items, a tree:
// a 16-byte header (format word, size, id, item count) aligned to 4 bytes,
// then the items, each a type code and its payload. A chunk is untyped (its
// items are made from the codes in the file) or typed (a derived class
// declares member items in its constructor and marks itself typed; reading
// fills them in order and makes only the extra items from their codes).
//
// Items are held by reference count; sub-chunks belong to their items. A
// failed read leaves the chunk cleared, a write needs one pass (the header is
// rewritten in place afterwards). Untrusted input cannot make a read allocate
// more than the stream could hold or nest deeper than kMaxNestingDepth.
// One thread at a time per tree and its stream.
#include <cstdint>

#include "engine/chunkdata/CArray.h"
#include "engine/chunkdata/CItem.h"
#include "engine/chunkdata/CStream.h"

namespace BWLibBin {

// An offset that was never recorded.
constexpr int32_t kNoOffset = -2;

// The fields of a chunk header as read (the format word's bit 0 is the byte
// order of the rest: 1 for big-endian).
struct ChunkHeader {
  uint32_t format = 0;
  uint32_t size = 0;
  uint32_t id = 0;
  uint32_t count = 0;
};

class CChunk {
public:
  // Sub-chunks below the root that a read accepts; deeper input fails.
  static constexpr int32_t kMaxNestingDepth = 64;

  CChunk();
  CChunk(uint32_t id, bool bigEndian);
  CChunk(const CChunk&) = delete;
  CChunk& operator=(const CChunk&) = delete;
  virtual ~CChunk();

  virtual bool Read(CStream& stream);
  // Loads one item left unloaded by ReadDeferred from its recorded offset;
  // fails, leaving the chunk alone, when no offset was recorded.
  virtual bool LoadItem(int32_t index, CStream& stream);
  virtual void Clear();
  // Records where in a tree the chunk hangs (null: the root).
  virtual void OnAttach(CChunk* parent);
  // The chunk a sub-chunk of this one is read into; typed chunk classes
  // build their own classes by id.
  virtual CChunk* CreateChunk(uint32_t id, bool fromFile) const;
  // Lets go of the item at the index: the last holder destroys it. A typed
  // chunk's declared items are only reset.
  virtual void ReleaseItem(int32_t index);

  uint32_t GetId() const { return id_; }
  void SetId(uint32_t id) { id_ = id; }
  bool IsBigEndian() const { return bigEndian_; }
  void SetByteOrder(bool bigEndian) { bigEndian_ = bigEndian; }
  bool IsTyped() const { return typed_; }
  int32_t GetDeclaredCount() const { return declaredCount_; }
  int32_t GetFileItemCount() const { return fileItemCount_; }
  int32_t GetItemCount() const { return items_.GetSize(); }
  // Null outside the list or for an empty entry.
  CItem* GetItem(int32_t index) const { return items_.GetAt(index); }
  int32_t GetHeaderOffset() const { return headerOffset_; }
  int32_t GetEndOffset() const { return endOffset_; }
  int32_t GetItemHeaderOffset(int32_t index) const {
    return InRange(index) ? itemHeaderOffsets_.GetAt(index) : kNoOffset;
  }
  int32_t GetItemDataOffset(int32_t index) const { return InRange(index) ? itemDataOffsets_.GetAt(index) : kNoOffset; }
  int32_t GetNestingDepth() const { return depth_; }

  // Read with every unloadable payload skipped, to be loaded later.
  bool ReadDeferred(CStream& stream);
  // LoadItem for every item, last to first, and for the items of every
  // sub-chunk below.
  bool LoadAllItems(CStream& stream);

  bool Write(CStream& stream);
  // Writes the item again where it was last written; the stream returns to
  // where it was.
  bool RewriteItem(int32_t index, CStream& stream);
  bool WriteItemHeader(int32_t index, CStream& stream);
  // Moves the stream behind the chunk that starts at its position.
  static bool SkipChunk(CStream& stream);

  // A deep copy (null when memory runs out).
  CChunk* Clone() const;
  // A plain chunk holding the same items (a typed chunk's declared items,
  // which live in it, are copied instead).
  CChunk* ShareCopy() const;
  bool Equals(const CChunk& other) const;
  bool operator==(const CChunk& other) const { return Equals(other); }
  bool operator!=(const CChunk& other) const { return !Equals(other); }

  // Misuse is ignored: null declarations, and replacing or removing a typed
  // chunk's declared items; insertions never go between declared items.
  void DeclareItem(CItem* item);
  void InsertItem(int32_t index, CItem* item);
  void AppendItem(CItem* item);
  void SetItem(int32_t index, CItem* item);
  void RemoveItem(int32_t index);

  void UnloadAll(bool deep);
  void UnloadItem(int32_t index);

  // The steps sub-chunk items read through.
  static bool ReadHeader(CStream& stream, ChunkHeader& header);
  // False when the stream cannot hold the header's item count.
  bool SetHeader(const ChunkHeader& header, CStream& stream);
  bool ReadItems(CStream& stream);
  bool ReadItemsDeferred(CStream& stream);

protected:
  // Called by a typed chunk class's constructor after its declarations.
  void MarkTyped() { typed_ = true; }

private:
  bool InRange(int32_t index) const { return index >= 0 && index < items_.GetSize(); }
  bool ReadWhole(CStream& stream, bool deferred);
  bool ReadEachItem(CStream& stream, bool deferred);
  bool ReadItem(int32_t index, CStream& stream, bool deferred);
  bool WriteHeader(CStream& stream);
  bool RewriteHeader(CStream& stream);
  bool WriteItem(int32_t index, CStream& stream);
  void DropItem(int32_t index);
  void ResetOffsets();

  CArray<CItem*> items_;
  bool typed_ = false;
  uint32_t id_ = 0;
  bool bigEndian_ = false;
  int32_t headerOffset_ = kNoOffset;
  int32_t endOffset_ = kNoOffset;
  CArray<int32_t> itemHeaderOffsets_;
  CArray<int32_t> itemDataOffsets_;
  int32_t declaredCount_ = 0;
  int32_t fileItemCount_ = 0;
  int32_t depth_ = 0;
};

// Runs the destructor and returns the memory to FreeHook.
void DestroyChunk(CChunk* chunk);

} // namespace BWLibBin
