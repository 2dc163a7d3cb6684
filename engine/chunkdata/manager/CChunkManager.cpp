// This file implements the chunk manager's loading and eviction.
#include "engine/chunkdata/manager/CChunkManager.h"

#include "engine/chunkdata/BWLibBinHooks.h"
#include "engine/chunkdata/CChunk.h"
#include "engine/chunkdata/CItem.h"
#include "engine/chunkdata/manager/CTmpFileManager.h"

namespace BWLibBin {
namespace {

// Temporary storage is always little-endian, whatever the owner's order.
constexpr bool kTmpSwap = false;

bool OwnerSwaps(const CItemManagementInfo& info) { return info.GetOwner() && info.GetOwner()->IsBigEndian(); }

} // namespace

CChunkManager::CChunkManager() : tmpFiles_(New<CTmpFileManager>()) {}

CChunkManager::~CChunkManager() { Destroy(tmpFiles_); }

bool CChunkManager::EnsureLoaded(CItem* item, CItemManagementInfo* info, int32_t extra) {
  if (!item->IsUnloadable()) return true;
  const int32_t needed = extra + (item->IsLoaded() ? 0 : info->GetDataSize());
  MakeRoom(needed, item);
  return LoadItem(item, info);
}

bool CChunkManager::MakeRoom(int32_t bytes, const CItem* keep) {
  // The item being saved may call back in while it is written.
  if (evicting_) return true;
  if (static_cast<int64_t>(used_) + bytes <= limit_) return true;
  for (int32_t n = registry_.GetCount() - 1; n >= 0; --n) {
    CItem* item = registry_.GetKeyAt(n);
    if (item == keep) continue;
    Evict(item, registry_.GetValueAt(n));
    if (static_cast<int64_t>(used_) + bytes <= limit_) return true;
  }
  return false;
}

bool CChunkManager::LoadItem(CItem* item, CItemManagementInfo* info) {
  if (item->IsLoaded()) return true;
  if (tmpFiles_->Has(item)) {
    CStream* stream = tmpFiles_->Open(item);
    if (!stream) return false;
    const bool read = item->Read(*stream, info->GetOwner(), kTmpSwap);
    tmpFiles_->Release(item);
    if (!read) return false;
  } else if (source_ && info->HasSourceOffset()) {
    if (!source_->Seek(info->GetSourceOffset(), kSeekBegin) ||
        !item->Read(*source_, info->GetOwner(), OwnerSwaps(*info)))
      return false;
  } else {
    item->Clear();
    info->SetDataSize(static_cast<int32_t>(item->GetDataSize()));
  }
  used_ += info->GetDataSize();
  return true;
}

bool CChunkManager::Evict(CItem* item, CItemManagementInfo* info) {
  if (!item->IsLoaded() || !item->IsUnloadable()) return true;
  if (info->IsModified()) {
    if (!tmpFiles_->Has(item) && !tmpFiles_->Create(item)) return false;
    CStream* stream = tmpFiles_->Open(item);
    if (!stream) return false;
    evicting_ = true;
    const bool written = item->Write(*stream, kTmpSwap);
    evicting_ = false;
    tmpFiles_->Release(item);
    // A payload that did not reach storage would be lost by unloading it.
    if (!written) return false;
    info->SetModified(false);
  }
  item->Unload(false);
  used_ -= info->GetDataSize();
  info->SetDataSize(static_cast<int32_t>(item->GetDataSize()));
  return true;
}

void CChunkManager::EvictAll() {
  for (int32_t n = registry_.GetCount() - 1; n >= 0; --n)
    Evict(registry_.GetKeyAt(n), registry_.GetValueAt(n));
}

void CChunkManager::MarkModified(CItem* item, CItemManagementInfo* info) {
  if (!item->IsUnloadable() || trackingOff_) return;
  const auto size = static_cast<int32_t>(item->GetDataSize());
  used_ += size - info->GetDataSize();
  info->SetDataSize(size);
  info->SetModified(true);
}

void CChunkManager::RecordOffset(CItem* item, CItemManagementInfo* info) {
  if (item->IsUnloadable() && source_) info->SetSourceOffset(source_->Tell());
}

} // namespace BWLibBin
