#pragma once
// Regions of one parent stream handed out as streams of their own: the
// shared temporary file of the chunk manager's storage holds many small
// payloads this way. A region starts with a reserved capacity; a write past
// it moves the data to a new, larger region (first fit among freed regions,
// otherwise behind the last one). Freed regions are reused but never merged.
//
// The manager owns its sub-streams: closing one frees its region and
// destroys it, so no reference to a closed sub-stream may be kept. Every
// operation leaves the parent's position where it found it. One thread at a
// time per parent.
#include <cstdint>

#include "engine/chunkdata/CArray.h"
#include "engine/chunkdata/CStream.h"

namespace BWLibBin {

class CSubStreamManager;

class CSubStream : public CStream {
public:
  CSubStream() = default;
  ~CSubStream() override;

  bool Init(CStream* parent, int32_t start, int32_t end, int32_t capacityEnd, CSubStreamManager* manager);

  // Short when the parent refuses bytes, or when a relocation could not
  // carry the data already written (the region then stays where it was).
  int32_t Write(const void* source, int32_t length) override;
  int32_t Read(void* destination, int32_t length) override;
  bool Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return current_ - start_; }
  // Frees the region and destroys this sub-stream when a manager owns it.
  void Close() override;
  bool IsOpen() override { return parent_ != nullptr; }
  void SetSize(int32_t size) override;

  int32_t GetStart() const { return start_; }
  int32_t GetCapacityEnd() const { return capacityEnd_; }

private:
  bool Grow(int32_t newSize);

  CSubStreamManager* manager_ = nullptr;
  CStream* parent_ = nullptr;
  int32_t start_ = 0;
  int32_t end_ = 0;
  int32_t current_ = 0;
  int32_t capacityEnd_ = 0;
};

// A region of the parent: [start, capacityEnd) reserved, [start, end) data.
struct SubStreamRegion {
  int32_t start = 0;
  int32_t end = 0;
  int32_t capacityEnd = 0;
};

class CSubStreamManager {
public:
  CSubStreamManager() = default;
  CSubStreamManager(const CSubStreamManager&) = delete;
  CSubStreamManager& operator=(const CSubStreamManager&) = delete;
  virtual ~CSubStreamManager();

  bool Attach(CStream* parent);
  // A new sub-stream of size 0 over a region of `capacity` bytes.
  CSubStream* CreateSubStream(int32_t capacity);
  SubStreamRegion Allocate(int32_t size, int32_t capacity);
  // Destroys the sub-stream and makes its region free.
  void Free(CSubStream* sub, int32_t start, int32_t capacityEnd);
  // A region of exactly newSize bytes holding the old region's data; the old
  // region becomes free. Only the data is copied: the rest of a region may
  // lie past the end of the parent. False (the old region kept, the new one
  // freed) when the copy failed.
  bool Relocate(const SubStreamRegion& old, int32_t newSize, SubStreamRegion& moved);
  // Forgets the parent and the free regions.
  void Reset();

  int32_t GetNextOffset() const { return nextOffset_; }
  int32_t GetFreeCount() const { return freeStarts_.GetSize(); }
  int32_t GetSubStreamCount() const { return subStreams_.GetSize(); }

private:
  bool CopyRegion(int32_t from, int32_t to, int32_t length);
  void AddFree(int32_t start, int32_t end);

  CStream* parent_ = nullptr;
  int32_t nextOffset_ = 0;
  CArray<int32_t> freeStarts_;
  CArray<int32_t> freeEnds_;
  CArray<CSubStream*> subStreams_;
};

} // namespace BWLibBin
