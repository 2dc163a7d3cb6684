// This file implements the material-definition chunk classes and their
// factory.
#include "engine/chunkdata/mtd/MTDChunks.h"

#include <new>

namespace ns_MtlDataBin {
namespace {

template <class C> CChunk* Make() { return BWLibBin::New<C>(); }

} // namespace

CChunk* CreateMTDChunk(uint32_t id) {
  try {
    switch (id) {
    case kRootId:
      return Make<CMTDRootChunk>();
    case kHeaderId:
      return Make<CMTDHeaderChunk>();
    case kMaterialId:
      return Make<CMTDMaterialChunk>();
    case kDataSetId:
      return Make<CMTDDataSetChunk>();
    case kParamId:
      return Make<CMTDParamChunk>();
    case kValueU8Id:
      return Make<CMTDValueU8Chunk>();
    case kValueS32Id:
      return Make<CMTDValueS32Chunk>();
    case kValueF32Id:
      return Make<CMTDValueF32Chunk>();
    case kTexmapId:
      return Make<CMTDTexmapChunk>();
    default:
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CMTDChunk::Clear() {
  CChunkExt::Clear();
  SetId(ownId_);
  SetByteOrder(false);
}

CChunk* CMTDChunk::CreateChunk(uint32_t id, bool fromFile) const {
  if (CChunk* chunk = CreateMTDChunk(id)) return chunk;
  return CChunkExt::CreateChunk(id, fromFile);
}

void CMTDChunk::SetManager(CChunkManager* manager) {
  CChunkExt::SetManager(manager);
  UnloadAll(false);
  for (int32_t i = 0; i < GetDeclaredCount(); ++i)
    if (auto* item = dynamic_cast<BWLibBin::CManagedItem*>(GetItem(i))) item->AttachToManager(this, manager);
}

CMTDValueU8Chunk::CMTDValueU8Chunk() : CMTDChunk(kValueU8Id) {
  DeclareItem(&elements);
  MarkTyped();
}

CMTDValueS32Chunk::CMTDValueS32Chunk() : CMTDChunk(kValueS32Id) {
  DeclareItem(&elements);
  MarkTyped();
}

CMTDValueF32Chunk::CMTDValueF32Chunk() : CMTDChunk(kValueF32Id) {
  DeclareItem(&elements);
  MarkTyped();
}

CMTDTexmapChunk::CMTDTexmapChunk() : CMTDChunk(kTexmapId) {
  DeclareItem(&name);
  DeclareItem(&first);
  DeclareItem(&second);
  MarkTyped();
}

CMTDParamChunk::CMTDParamChunk() : CMTDChunk(kParamId) {
  DeclareItem(&name);
  DeclareItem(&typeName);
  DeclareItem(&values);
  DeclareItem(&extras);
  MarkTyped();
}

CMTDDataSetChunk::CMTDDataSetChunk() : CMTDChunk(kDataSetId) {
  DeclareItem(&name);
  DeclareItem(&params);
  DeclareItem(&texmaps);
  DeclareItem(&extensions);
  MarkTyped();
}

CMTDMaterialChunk::CMTDMaterialChunk() : CMTDChunk(kMaterialId) {
  DeclareItem(&path);
  DeclareItem(&secondText);
  DeclareItem(&dataSets);
  DeclareItem(&extensions);
  MarkTyped();
}

CMTDHeaderChunk::CMTDHeaderChunk() : CMTDChunk(kHeaderId) {
  DeclareItem(&signature);
  DeclareItem(&number);
  MarkTyped();
}

void CMTDHeaderChunk::SetManager(CChunkManager* manager) {
  signature.SetCount(kSignatureLength);
  CMTDChunk::SetManager(manager);
}

void CMTDHeaderChunk::DetachManager() {
  CMTDChunk::DetachManager();
  signature.SetCount(kSignatureLength);
}

CMTDRootChunk::CMTDRootChunk() : CMTDChunk(kRootId) {
  headerItem.SetTarget(&header_);
  materialItem.SetTarget(&material_);
  DeclareItem(&headerItem);
  DeclareItem(&materialItem);
  DeclareItem(&extensions);
  MarkTyped();
}

CMTDRootChunk::~CMTDRootChunk() = default;

void CMTDRootChunk::ReplaceParts() {
  headerItem.SetChunk(BWLibBin::New<CMTDHeaderChunk>());
  materialItem.SetChunk(BWLibBin::New<CMTDMaterialChunk>());
}

void CMTDRootChunk::Clear() {
  CMTDChunk::Clear();
  ReplaceParts();
}

void CMTDRootChunk::SetManager(CChunkManager* manager) {
  ReplaceParts();
  CMTDChunk::SetManager(manager);
}

void CMTDRootChunk::DetachManager() {
  CMTDChunk::DetachManager();
  header_->DetachManager();
  material_->DetachManager();
}

} // namespace ns_MtlDataBin
