#pragma once
// A chunk with a link to an optional chunk manager (manager/CChunkManager.h),
// the base of every typed chunk class. Sub-chunks take their parent's
// manager as they are attached; without one all item data stays in memory.
// The manager is not owned. One thread at a time per tree.
#include <cstdint>

#include "engine/chunkdata/CChunk.h"

namespace BWLibBin {

class CChunkManager;

class CChunkExt : public CChunk {
public:
  CChunkExt() = default;
  CChunkExt(uint32_t id, bool bigEndian) : CChunk(id, bigEndian) {}
  ~CChunkExt() override;

  // The manager re-reads evicted payloads from this stream.
  bool Read(CStream& stream) override;
  void OnAttach(CChunk* parent) override;
  CChunk* CreateChunk(uint32_t id, bool fromFile) const override;
  void ReleaseItem(int32_t index) override;

  // Typed classes extend it: they unload their items and attach each
  // declared item to the manager.
  virtual void SetManager(CChunkManager* manager) { manager_ = manager; }
  // Forgets the manager (only on this chunk), then clears.
  virtual void DetachManager();

  CChunkManager* GetManager() const { return manager_; }

private:
  CChunkManager* manager_ = nullptr;
};

} // namespace BWLibBin
