// This file implements the chunk with a chunk-manager link.
#include "engine/chunkdata/CChunkExt.h"

#include <typeinfo>

#include "engine/chunkdata/BWLibBinHooks.h"
#include "engine/chunkdata/manager/CChunkManager.h"

namespace BWLibBin {

CChunkExt::~CChunkExt() { manager_ = nullptr; }

bool CChunkExt::Read(CStream& stream) {
  if (manager_) manager_->SetSourceStream(&stream);
  return CChunk::Read(stream);
}

void CChunkExt::OnAttach(CChunk* parent) {
  CChunk::OnAttach(parent);
  if (!parent) return;
  // Only a chunk with a manager link can pass one on.
  const auto* ext = dynamic_cast<const CChunkExt*>(parent);
  if (ext && ext->manager_)
    SetManager(ext->manager_);
  else
    DetachManager();
}

CChunk* CChunkExt::CreateChunk(uint32_t id, bool) const { return New<CChunkExt>(id, false); }

void CChunkExt::ReleaseItem(int32_t index) {
  CItem* item = GetItem(index);
  const bool declared = IsTyped() && index >= 0 && index < GetDeclaredCount();
  CChunk::ReleaseItem(index);
  if (declared && manager_ && item) manager_->Unregister(item);
}

void CChunkExt::DetachManager() {
  manager_ = nullptr;
  Clear();
}

} // namespace BWLibBin
