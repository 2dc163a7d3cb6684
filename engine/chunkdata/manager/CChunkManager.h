#pragma once
// Keeps the payloads of a chunk tree's unloadable items within a memory
// budget. Managed items (ItemWrappers.h) register here and call in before
// and after each access; an evicted item comes back from the stream the tree
// was read from or, when it changed, from temporary storage. A budget that
// cannot be met is not an error: the item is loaded over it. Destroying the
// manager removes its temporary files. No locking: a manager, its tree and
// its streams belong to one thread at a time.
#include <cstdint>

#include "engine/chunkdata/CMap.h"

namespace BWLibBin {

class CChunk;
class CItem;
class CStream;
class CTmpFileManager;

// A managed item's bookkeeping; lives as long as the item.
class CItemManagementInfo {
public:
  static constexpr int32_t kNoSourceOffset = -1;

  virtual ~CItemManagementInfo() = default;

  void Attach(CChunk* owner) {
    modified_ = false;
    owner_ = owner;
  }
  CChunk* GetOwner() const { return owner_; }
  void SetOwner(CChunk* owner) { owner_ = owner; }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  int32_t GetDataSize() const { return dataSize_; }
  void SetDataSize(int32_t size) { dataSize_ = size; }
  int32_t GetSourceOffset() const { return sourceOffset_; }
  void SetSourceOffset(int32_t offset) { sourceOffset_ = offset; }
  bool HasSourceOffset() const { return sourceOffset_ != kNoSourceOffset; }

private:
  CChunk* owner_ = nullptr;
  bool modified_ = false;
  int32_t dataSize_ = 0;
  int32_t sourceOffset_ = kNoSourceOffset;
};

class CChunkManager {
public:
  CChunkManager();
  CChunkManager(const CChunkManager&) = delete;
  CChunkManager& operator=(const CChunkManager&) = delete;
  virtual ~CChunkManager();

  void Register(CItem* item, CItemManagementInfo* info) { registry_.SetAt(item, info); }
  void Unregister(CItem* item) { registry_.RemoveKey(item); }
  int32_t GetRegisteredCount() const { return registry_.GetCount(); }

  void SetSourceStream(CStream* stream) { source_ = stream; }
  CStream* GetSourceStream() const { return source_; }
  void SetMemoryLimit(int32_t bytes) { limit_ = bytes; }
  int32_t GetUsedBytes() const { return used_; }
  void SetTrackingOff(bool off) { trackingOff_ = off; }
  bool IsTrackingOff() const { return trackingOff_; }
  CTmpFileManager& GetTmpFiles() { return *tmpFiles_; }

  // Makes the item's payload present, evicting others (never this one) to
  // stay within the budget; `extra` is what the coming change adds. False
  // when its temporary storage cannot be opened (it stays unloaded).
  bool EnsureLoaded(CItem* item, CItemManagementInfo* info, int32_t extra);
  void MarkModified(CItem* item, CItemManagementInfo* info);
  // Notes the source stream's position as where the item's payload lies.
  void RecordOffset(CItem* item, CItemManagementInfo* info);
  // Unloads one item, saving a changed payload first; false (the item stays
  // loaded and changed) when that cannot be saved.
  bool Evict(CItem* item, CItemManagementInfo* info);
  void EvictAll();

private:
  bool MakeRoom(int32_t bytes, const CItem* keep);
  bool LoadItem(CItem* item, CItemManagementInfo* info);

  CMap<CItem*, CItemManagementInfo*> registry_;
  bool trackingOff_ = false;
  int32_t used_ = 0;
  int32_t limit_ = 0;
  CTmpFileManager* tmpFiles_;
  CStream* source_ = nullptr;
  bool evicting_ = false;
};

} // namespace BWLibBin
