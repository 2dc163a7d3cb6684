// This file implements chunk reading, writing, copying and clearing.
#include "engine/chunkdata/CChunk.h"

#include <algorithm>
#include <new>

#include "engine/chunkdata/BWLibBinHooks.h"
#include "engine/chunkdata/ChunkItems.h"
#include "engine/chunkdata/ItemTypes.h"

namespace BWLibBin {

CChunk::CChunk() = default;

CChunk::CChunk(uint32_t id, bool bigEndian) : id_(id), bigEndian_(bigEndian) {}

CChunk::~CChunk() {
  // Declared items are members of the derived class, already gone here.
  for (int32_t i = items_.GetSize() - 1; i >= declaredCount_; --i)
    DropItem(i);
}

void DestroyChunk(CChunk* chunk) { Destroy(chunk); }

void CChunk::DropItem(int32_t index) {
  CItem* item = items_.GetAt(index);
  if (!item) return;
  items_.SetAt(index, nullptr);
  if (item->DropRef()) DestroyItem(item);
}

void CChunk::ReleaseItem(int32_t index) {
  if (!InRange(index)) return;
  if (typed_ && index < declaredCount_) {
    items_.GetAt(index)->Release(false);
    return;
  }
  DropItem(index);
}

void CChunk::ResetOffsets() {
  for (int32_t i = 0; i < items_.GetSize(); ++i) {
    itemHeaderOffsets_.SetAt(i, kNoOffset);
    itemDataOffsets_.SetAt(i, kNoOffset);
  }
}

void CChunk::Clear() {
  if (typed_) {
    for (int32_t i = items_.GetSize() - 1; i >= declaredCount_; --i)
      RemoveItem(i);
    for (int32_t i = declaredCount_ - 1; i >= 0; --i)
      items_.GetAt(i)->Release(false);
    ResetOffsets();
  } else {
    for (int32_t i = items_.GetSize() - 1; i >= 0; --i)
      ReleaseItem(i);
    items_.Clear();
    itemHeaderOffsets_.Clear();
    itemDataOffsets_.Clear();
  }
  headerOffset_ = kNoOffset;
  endOffset_ = kNoOffset;
  id_ = 0;
  bigEndian_ = false;
  fileItemCount_ = 0;
}

void CChunk::OnAttach(CChunk* parent) { depth_ = parent ? parent->depth_ + 1 : 0; }

CChunk* CChunk::CreateChunk(uint32_t id, bool) const { return New<CChunk>(id, false); }

bool CChunk::ReadHeader(CStream& stream, ChunkHeader& header) {
  uint8_t format[4];
  if (!stream.AlignRead(4) || stream.Read(format, 4) != 4) return false;
  header.format = format[3] & 1u;
  const bool swap = header.format != 0;
  return stream.ReadValues(&header.size, 1, 4, swap) && stream.ReadValues(&header.id, 1, 4, swap) &&
         stream.ReadValues(&header.count, 1, 4, swap);
}

bool CChunk::SetHeader(const ChunkHeader& header, CStream& stream) {
  if (typed_) Clear();
  id_ = header.id;
  bigEndian_ = (header.format & 1u) != 0;
  // Every item takes at least its type code.
  if (!stream.CanHold(header.count)) return false;
  const auto count = static_cast<int32_t>(header.count);
  if (typed_) {
    fileItemCount_ = count;
    const int32_t extra = count - items_.GetSize();
    items_.InsertAt(items_.GetSize(), nullptr, extra);
    itemHeaderOffsets_.InsertAt(itemHeaderOffsets_.GetSize(), kNoOffset, extra);
    itemDataOffsets_.InsertAt(itemDataOffsets_.GetSize(), kNoOffset, extra);
  } else {
    items_.InsertAt(0, nullptr, count);
    itemHeaderOffsets_.InsertAt(0, kNoOffset, count);
    itemDataOffsets_.InsertAt(0, kNoOffset, count);
  }
  return true;
}

bool CChunk::Read(CStream& stream) { return ReadWhole(stream, false); }

bool CChunk::ReadDeferred(CStream& stream) { return ReadWhole(stream, true); }

bool CChunk::ReadWhole(CStream& stream, bool deferred) {
  Clear();
  bool ok = false;
  try {
    ChunkHeader header;
    ok = ReadHeader(stream, header) && SetHeader(header, stream);
    if (ok) {
      OnAttach(nullptr);
      ok = ReadEachItem(stream, deferred);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Callers never see a half-read tree.
  if (!ok) Clear();
  return ok;
}

bool CChunk::ReadItems(CStream& stream) { return ReadEachItem(stream, false); }

bool CChunk::ReadItemsDeferred(CStream& stream) { return ReadEachItem(stream, true); }

bool CChunk::ReadEachItem(CStream& stream, bool deferred) {
  const int32_t n = typed_ ? fileItemCount_ : items_.GetSize();
  for (int32_t i = 0; i < n; ++i)
    if (!ReadItem(i, stream, deferred)) return false;
  return true;
}

bool CChunk::ReadItem(int32_t index, CStream& stream, bool deferred) {
  if (!InRange(index)) return false;
  if (!typed_) ReleaseItem(index);
  CItem* item = items_.GetAt(index);
  if (item && !deferred) item->OnAccess();
  itemHeaderOffsets_.SetAt(index, stream.Tell());
  uint8_t code;
  if (stream.Read(&code, 1) != 1) return false;
  itemDataOffsets_.SetAt(index, stream.Tell());
  if (!typed_ || index >= declaredCount_) {
    DropItem(index);
    item = CreateItem(code);
    if (item) {
      item->AddRef();
      items_.SetAt(index, item);
    }
  }
  if (!item) return false;
  try {
    return deferred ? item->ReadDeferred(stream, this, bigEndian_) : item->Read(stream, this, bigEndian_);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CChunk::LoadItem(int32_t index, CStream& stream) {
  CItem* item = GetItem(index);
  if (!item) return false;
  if (!item->IsUnloadable() || item->IsLoaded()) return true;
  const int32_t offset = itemDataOffsets_.GetAt(index);
  if (offset < 0) return false;
  const int32_t back = stream.Tell();
  if (!stream.Seek(offset, kSeekBegin)) return false;
  bool ok;
  try {
    ok = item->Read(stream, this, bigEndian_);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  return stream.Seek(back, kSeekBegin) && ok;
}

namespace {

bool LoadChunk(CChunk* chunk, CStream& stream) { return !chunk || chunk->LoadAllItems(stream); }

// A deferred tree has unloaded payloads below its sub-chunk items too.
bool LoadBelow(CItem* item, CStream& stream) {
  if (!item || !item->IsChunkItem()) return true;
  if (auto* single = dynamic_cast<CChunkItem*>(item)) return LoadChunk(single->GetChunk(), stream);
  auto* array = dynamic_cast<CChunkArrayItem*>(item);
  bool ok = true;
  for (int32_t i = array ? array->GetCount() - 1 : -1; i >= 0; --i)
    ok = LoadChunk(array->GetAt(i), stream) && ok;
  return ok;
}

} // namespace

bool CChunk::LoadAllItems(CStream& stream) {
  bool ok = true;
  for (int32_t i = items_.GetSize() - 1; i >= 0; --i) {
    ok = LoadItem(i, stream) && ok;
    ok = LoadBelow(items_.GetAt(i), stream) && ok;
  }
  return ok;
}

bool CChunk::WriteHeader(CStream& stream) {
  if (!stream.AlignWrite(4)) return false;
  headerOffset_ = stream.Tell();
  const uint32_t values[3] = {
      endOffset_ != kNoOffset ? static_cast<uint32_t>(endOffset_ - headerOffset_ - 8) : 0u,
      id_,
      static_cast<uint32_t>(items_.GetSize()),
  };
  const uint8_t format[4] = {0, 0, 0, static_cast<uint8_t>(bigEndian_ ? 1 : 0)};
  if (stream.Write(format, 4) != 4 || !stream.WriteValues(values, 3, 4, bigEndian_)) return false;
  if (endOffset_ == kNoOffset || endOffset_ < stream.Tell()) endOffset_ = stream.Tell();
  return true;
}

bool CChunk::RewriteHeader(CStream& stream) {
  const int32_t back = stream.Tell();
  const bool ok = stream.Seek(headerOffset_, kSeekBegin) && WriteHeader(stream);
  return stream.Seek(back, kSeekBegin) && ok;
}

bool CChunk::WriteItem(int32_t index, CStream& stream) {
  CItem* item = GetItem(index);
  if (!item) return false;
  itemHeaderOffsets_.SetAt(index, stream.Tell());
  const bool ok = item->WriteTyped(stream, bigEndian_);
  endOffset_ = std::max(endOffset_, stream.Tell());
  return ok;
}

bool CChunk::Write(CStream& stream) {
  endOffset_ = kNoOffset;
  if (!WriteHeader(stream)) return false;
  for (int32_t i = 0; i < items_.GetSize(); ++i)
    if (!WriteItem(i, stream)) return false;
  return RewriteHeader(stream);
}

bool CChunk::RewriteItem(int32_t index, CStream& stream) {
  const int32_t offset = GetItemHeaderOffset(index);
  if (offset < 0) return false;
  const int32_t back = stream.Tell();
  const bool ok = stream.Seek(offset, kSeekBegin) && WriteItem(index, stream);
  return stream.Seek(back, kSeekBegin) && ok;
}

bool CChunk::WriteItemHeader(int32_t index, CStream& stream) {
  CItem* item = GetItem(index);
  return item && item->WriteHeader(stream, bigEndian_);
}

bool CChunk::SkipChunk(CStream& stream) {
  uint8_t format[4];
  uint32_t size;
  if (!stream.AlignRead(4) || stream.Read(format, 4) != 4 || !stream.ReadValues(&size, 1, 4, (format[3] & 1) != 0))
    return false;
  return stream.CanHold(size) && stream.Seek(static_cast<int32_t>(size), kSeekCurrent);
}

CChunk* CChunk::Clone() const {
  CChunk* copy = CreateChunk(id_, false);
  try {
    copy->id_ = id_;
    copy->headerOffset_ = headerOffset_;
    copy->endOffset_ = endOffset_;
    copy->bigEndian_ = bigEndian_;
    const int32_t declared = typed_ ? std::min(declaredCount_, copy->declaredCount_) : 0;
    for (int32_t i = 0; i < declared; ++i)
      copy->items_.GetAt(i)->Copy(*items_.GetAt(i));
    for (int32_t i = declared; i < items_.GetSize(); ++i) {
      const CItem* item = items_.GetAt(i);
      copy->AppendItem(item ? item->Clone() : nullptr);
    }
    if (copy->items_.GetSize() == items_.GetSize()) {
      copy->itemHeaderOffsets_.Assign(itemHeaderOffsets_);
      copy->itemDataOffsets_.Assign(itemDataOffsets_);
    }
  } catch (const std::bad_alloc&) {
    DestroyChunk(copy);
    return nullptr;
  }
  return copy;
}

CChunk* CChunk::ShareCopy() const {
  CChunk* copy = New<CChunk>(id_, bigEndian_);
  try {
    copy->headerOffset_ = headerOffset_;
    copy->endOffset_ = endOffset_;
    for (int32_t i = 0; i < items_.GetSize(); ++i) {
      CItem* item = items_.GetAt(i);
      // A declared item lives inside this chunk and dies with it.
      if (item && typed_ && i < declaredCount_) item = item->Clone();
      copy->AppendItem(item);
    }
    copy->itemHeaderOffsets_.Assign(itemHeaderOffsets_);
    copy->itemDataOffsets_.Assign(itemDataOffsets_);
  } catch (const std::bad_alloc&) {
    DestroyChunk(copy);
    return nullptr;
  }
  return copy;
}

bool CChunk::Equals(const CChunk& other) const {
  if (id_ != other.id_ || items_.GetSize() != other.items_.GetSize()) return false;
  for (int32_t i = 0; i < items_.GetSize(); ++i) {
    const CItem* a = items_.GetAt(i);
    const CItem* b = other.items_.GetAt(i);
    if (!a || !b) {
      if (a != b) return false;
      continue;
    }
    if (!a->Equals(*b)) return false;
  }
  return true;
}

void CChunk::DeclareItem(CItem* item) {
  if (!item) return;
  items_.InsertAt(declaredCount_, item, 1);
  itemHeaderOffsets_.InsertAt(declaredCount_, kNoOffset, 1);
  itemDataOffsets_.InsertAt(declaredCount_, kNoOffset, 1);
  item->AddRef();
  ++declaredCount_;
}

void CChunk::InsertItem(int32_t index, CItem* item) {
  index = std::clamp(index, declaredCount_, items_.GetSize());
  items_.InsertAt(index, item, 1);
  itemHeaderOffsets_.InsertAt(index, kNoOffset, 1);
  itemDataOffsets_.InsertAt(index, kNoOffset, 1);
  if (item) item->AddRef();
}

void CChunk::AppendItem(CItem* item) { InsertItem(items_.GetSize(), item); }

void CChunk::SetItem(int32_t index, CItem* item) {
  if (!InRange(index) || index < declaredCount_) return;
  if (item) item->AddRef();
  DropItem(index);
  items_.SetAt(index, item);
}

void CChunk::RemoveItem(int32_t index) {
  if (!InRange(index) || index < declaredCount_) return;
  DropItem(index);
  items_.RemoveAt(index, 1);
  itemHeaderOffsets_.RemoveAt(index, 1);
  itemDataOffsets_.RemoveAt(index, 1);
}

void CChunk::UnloadAll(bool deep) {
  for (int32_t i = items_.GetSize() - 1; i >= 0; --i)
    if (CItem* item = items_.GetAt(i)) item->Unload(deep);
}

void CChunk::UnloadItem(int32_t index) {
  if (CItem* item = GetItem(index)) item->Unload(false);
}

} // namespace BWLibBin
