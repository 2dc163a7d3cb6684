// This file implements the items that hold sub-chunks.
#include "engine/chunkdata/ChunkItems.h"

#include <algorithm>

#include "engine/chunkdata/CChunk.h"

namespace BWLibBin {
namespace {

bool SameChunks(const CChunk* a, const CChunk* b) {
  if (!a || !b) return a == b;
  return a->Equals(*b);
}

// Makes the sub-chunk for a header just read and prepares its item list.
CChunk* StartChild(const ChunkHeader& header, CChunk& owner) {
  CChunk* child = owner.CreateChunk(header.id, true);
  child->OnAttach(&owner);
  return child;
}

} // namespace

CChunkItem::~CChunkItem() { DestroyChunk(child_); }

void CChunkItem::SetChunk(CChunk* chunk) {
  Release(false);
  child_ = chunk;
}

void CChunkItem::Copy(const CItem& other) {
  if (!SameClass(other)) return;
  Release(false);
  CItem::Copy(other);
  const CChunk* from = static_cast<const CChunkItem&>(other).child_;
  child_ = from ? from->Clone() : nullptr;
}

bool CChunkItem::Equals(const CItem& other) const {
  return SameClass(other) && SameChunks(child_, static_cast<const CChunkItem&>(other).child_);
}

void CChunkItem::Unload(bool deep) {
  if (deep && child_) child_->UnloadAll(true);
}

bool CChunkItem::ReadChild(CStream& stream, CChunk* owner, bool deferred) {
  ChunkHeader header;
  if (!owner || owner->GetNestingDepth() >= CChunk::kMaxNestingDepth || !CChunk::ReadHeader(stream, header))
    return false;
  // Owned before it is filled, so a failure part-way leaves nothing behind.
  SetChunk(StartChild(header, *owner));
  if (!child_->SetHeader(header, stream)) return false;
  return deferred ? child_->ReadItemsDeferred(stream) : child_->ReadItems(stream);
}

bool CChunkItem::Read(CStream& stream, CChunk* owner, bool) { return ReadChild(stream, owner, false); }

bool CChunkItem::ReadDeferred(CStream& stream, CChunk* owner, bool) { return ReadChild(stream, owner, true); }

bool CChunkItem::WriteHeader(CStream& stream, bool) { return WriteType(stream); }

bool CChunkItem::Write(CStream& stream, bool) { return child_ && child_->Write(stream); }

void CChunkItem::Release(bool unloading) {
  DestroyChunk(child_);
  child_ = nullptr;
  CItem::Release(unloading);
}

CChunkArrayItem::~CChunkArrayItem() {
  for (int32_t i = 0; i < children_.GetSize(); ++i)
    DestroyChunk(children_.GetAt(i));
}

void CChunkArrayItem::SetAt(int32_t index, CChunk* chunk) {
  if (index < 0 || index >= children_.GetSize()) return;
  DestroyChunk(children_.GetAt(index));
  children_.SetAt(index, chunk);
}

void CChunkArrayItem::InsertAt(int32_t index, CChunk* chunk) { children_.InsertAt(index, chunk, 1); }

void CChunkArrayItem::Append(CChunk* chunk) { children_.Append(chunk); }

void CChunkArrayItem::RemoveAt(int32_t start, int32_t n) {
  if (start < 0 || start >= children_.GetSize() || n < 1) return;
  n = std::min(n, children_.GetSize() - start);
  for (int32_t i = start; i < start + n; ++i)
    DestroyChunk(children_.GetAt(i));
  children_.RemoveAt(start, n);
}

void CChunkArrayItem::Reset(int32_t n) {
  Release(false);
  children_.InsertAt(0, nullptr, n);
}

void CChunkArrayItem::Copy(const CItem& other) {
  if (!SameClass(other)) return;
  Release(false);
  CItem::Copy(other);
  const auto& from = static_cast<const CChunkArrayItem&>(other);
  children_.Reserve(from.children_.GetSize());
  for (int32_t i = 0; i < from.children_.GetSize(); ++i) {
    const CChunk* child = from.children_.GetAt(i);
    children_.Append(child ? child->Clone() : nullptr);
  }
}

bool CChunkArrayItem::Equals(const CItem& other) const {
  if (!SameClass(other)) return false;
  const auto& with = static_cast<const CChunkArrayItem&>(other);
  if (children_.GetSize() != with.children_.GetSize()) return false;
  for (int32_t i = 0; i < children_.GetSize(); ++i)
    if (!SameChunks(children_.GetAt(i), with.children_.GetAt(i))) return false;
  return true;
}

void CChunkArrayItem::Unload(bool deep) {
  if (!deep) return;
  for (int32_t i = 0; i < children_.GetSize(); ++i)
    if (CChunk* child = children_.GetAt(i)) child->UnloadAll(true);
}

bool CChunkArrayItem::ReadChildren(CStream& stream, CChunk* owner, bool swap, bool deferred) {
  Release(false);
  uint32_t count;
  if (!owner || owner->GetNestingDepth() >= CChunk::kMaxNestingDepth || !stream.AlignRead(4) ||
      !stream.ReadValues(&count, 1, 4, swap))
    return false;
  // Every sub-chunk takes at least its 16-byte header.
  if (!stream.CanHold(static_cast<int64_t>(count) * 16)) return false;
  Reset(static_cast<int32_t>(count));
  bool ok = true;
  for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
    ChunkHeader header;
    if (!CChunk::ReadHeader(stream, header)) return false;
    CChunk* child = StartChild(header, *owner);
    SetAt(i, child);
    if (!child->SetHeader(header, stream)) {
      ok = false;
      continue;
    }
    if (!(deferred ? child->ReadItemsDeferred(stream) : child->ReadItems(stream))) ok = false;
  }
  return ok;
}

bool CChunkArrayItem::Read(CStream& stream, CChunk* owner, bool swap) {
  return ReadChildren(stream, owner, swap, false);
}

bool CChunkArrayItem::ReadDeferred(CStream& stream, CChunk* owner, bool swap) {
  return ReadChildren(stream, owner, swap, true);
}

bool CChunkArrayItem::WriteHeader(CStream& stream, bool swap) {
  const int32_t count = children_.GetSize();
  return WriteType(stream) && stream.WriteValues(&count, 1, 4, swap);
}

bool CChunkArrayItem::Write(CStream& stream, bool swap) {
  const int32_t count = children_.GetSize();
  if (!stream.WriteValues(&count, 1, 4, swap)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CChunk* child = children_.GetAt(i);
    if (!child || !child->Write(stream)) return false;
  }
  return true;
}

void CChunkArrayItem::Release(bool unloading) {
  for (int32_t i = 0; i < children_.GetSize(); ++i)
    DestroyChunk(children_.GetAt(i));
  children_.Clear();
  CItem::Release(unloading);
}

} // namespace BWLibBin
