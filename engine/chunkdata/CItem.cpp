// This file implements the item base behaviour shared by every family.
#include "engine/chunkdata/CItem.h"

#include <new>

#include "engine/chunkdata/BWLibBinHooks.h"

namespace BWLibBin {

CItem::~CItem() = default;

void CItem::Copy(const CItem& other) {
  Release(false);
  loaded_ = other.loaded_;
}

void CItem::Unload(bool) {
  if (!IsUnloadable()) return;
  Release(true);
  loaded_ = false;
}

bool CItem::Equals(const CItem&) const { return false; }
bool CItem::Read(CStream&, CChunk*, bool) { return false; }
bool CItem::ReadDeferred(CStream&, CChunk*, bool) { return false; }
bool CItem::WriteHeader(CStream&, bool) { return false; }
bool CItem::Write(CStream&, bool) { return false; }

void CItem::Release(bool unloading) {
  if (!unloading) loaded_ = true;
}

bool CItem::WriteType(CStream& stream) {
  const uint8_t type = GetType();
  return stream.Write(&type, 1) == 1;
}

bool CItem::WriteTyped(CStream& stream, bool swap) { return WriteType(stream) && Write(stream, swap); }

CItem* CItem::Clone() const {
  CItem* copy = CreateNew();
  if (!copy) return nullptr;
  try {
    copy->Copy(*this);
  } catch (const std::bad_alloc&) {
    DestroyItem(copy);
    return nullptr;
  }
  return copy;
}

void DestroyItem(CItem* item) { Destroy(item); }

} // namespace BWLibBin
