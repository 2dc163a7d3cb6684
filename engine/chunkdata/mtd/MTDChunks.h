#pragma once
// The chunk classes of a material definition: a root holding a header (the
// "MTD " signature and a number) and a material (path, second text and data
// sets of named parameters and texture maps), each parameter holding one
// value chunk of bytes, 32-bit integers or floats. Every class declares its
// items as members, so a stored file fills them in place; ids outside the
// table become generic chunks that are kept and written back unchanged.
// A stored tree may put a chunk of another class where one is expected: the
// typed pointers and lists hand out only chunks of the expected class, so a
// misplaced chunk reads as absent. One thread at a time per tree.
#include <cstdint>

#include "engine/chunkdata/CChunkExt.h"
#include "engine/chunkdata/manager/ItemWrappers.h"

namespace ns_MtlDataBin {

using BWLibBin::CChunk;
using BWLibBin::CChunkExt;
using BWLibBin::CChunkManager;

constexpr uint32_t kRootId = 0;
constexpr uint32_t kHeaderId = 1;
constexpr uint32_t kMaterialId = 2;
constexpr uint32_t kDataSetId = 3;
constexpr uint32_t kParamId = 4;
constexpr uint32_t kValueU8Id = 0x1000;
constexpr uint32_t kValueS32Id = 0x1001;
constexpr uint32_t kValueF32Id = 0x1002;
constexpr uint32_t kTexmapId = 0x2000;

using TextItem = BWLibBin::CGenericStringItemWrapper<char, BWLibBin::CL_ITEM_TEXT_VARIABLE>;
using AnyChunkItem = BWLibBin::CAnyChunkItemWrapper<BWLibBin::CL_ITEM_ANYCHUNK>;
using S32Item = BWLibBin::CGenericItemWrapper<int32_t, BWLibBin::CL_ITEM_S32>;
using U32Item = BWLibBin::CGenericItemWrapper<uint32_t, BWLibBin::CL_ITEM_U32>;

// The shared steps of every material chunk class: its id and byte order come
// back on Clear, and attaching a manager reaches every declared item.
class CMTDChunk : public CChunkExt {
public:
  void Clear() override;
  CChunk* CreateChunk(uint32_t id, bool fromFile) const override;
  void SetManager(CChunkManager* manager) override;

protected:
  explicit CMTDChunk(uint32_t id) : CChunkExt(id, false), ownId_(id) {}

private:
  const uint32_t ownId_;
};

// Instantiates the class for a stored id, or null (unknown id, no memory).
CChunk* CreateMTDChunk(uint32_t id);

// A new chunk of class C with the id of `like`; null when memory runs out.
template <class C> C* CreateChunkLike(const CChunk& like);

class CMTDValueU8Chunk : public CMTDChunk {
public:
  CMTDValueU8Chunk();
  BWLibBin::CArrayItemWrapper<uint8_t, BWLibBin::CL_ITEM_U8_ARRAY_VARIABLE> elements;
};

class CMTDValueS32Chunk : public CMTDChunk {
public:
  CMTDValueS32Chunk();
  BWLibBin::CArrayItemWrapper<int32_t, BWLibBin::CL_ITEM_S32_ARRAY_VARIABLE> elements;
};

class CMTDValueF32Chunk : public CMTDChunk {
public:
  CMTDValueF32Chunk();
  BWLibBin::CArrayItemWrapper<float, BWLibBin::CL_ITEM_F32_ARRAY_VARIABLE> elements;
};

class CMTDTexmapChunk : public CMTDChunk {
public:
  CMTDTexmapChunk();
  TextItem name;
  S32Item first;
  S32Item second;
};

class CMTDParamChunk : public CMTDChunk {
public:
  CMTDParamChunk();
  TextItem name;
  TextItem typeName;
  AnyChunkItem values;
  AnyChunkItem extras;
};

class CMTDDataSetChunk : public CMTDChunk {
public:
  CMTDDataSetChunk();
  TextItem name;
  BWLibBin::CL_ITEM_CHUNK_ARRAY_VARIABLE_WRAPPER<CMTDParamChunk> params;
  BWLibBin::CL_ITEM_CHUNK_ARRAY_VARIABLE_WRAPPER<CMTDTexmapChunk> texmaps;
  AnyChunkItem extensions;
};

class CMTDMaterialChunk : public CMTDChunk {
public:
  CMTDMaterialChunk();
  TextItem path;
  TextItem secondText;
  BWLibBin::CL_ITEM_CHUNK_ARRAY_VARIABLE_WRAPPER<CMTDDataSetChunk> dataSets;
  AnyChunkItem extensions;
};

class CMTDHeaderChunk : public CMTDChunk {
public:
  static constexpr int32_t kSignatureLength = 4;

  CMTDHeaderChunk();
  void SetManager(CChunkManager* manager) override;
  void DetachManager() override;

  BWLibBin::CArrayItemWrapper<uint8_t, BWLibBin::CL_ITEM_U8_ARRAY_FIXED> signature;
  U32Item number;
};

class CMTDRootChunk : public CMTDChunk {
public:
  CMTDRootChunk();
  ~CMTDRootChunk() override;
  // Gives the root a new header and material chunk.
  void Clear() override;
  void SetManager(CChunkManager* manager) override;
  void DetachManager() override;

  // Null when the stored tree holds a chunk of another class there.
  CMTDHeaderChunk* GetHeader() const { return header_; }
  CMTDMaterialChunk* GetMaterial() const { return material_; }

  BWLibBin::CL_ITEM_CHUNK_WRAPPER<CMTDHeaderChunk> headerItem;
  BWLibBin::CL_ITEM_CHUNK_WRAPPER<CMTDMaterialChunk> materialItem;
  AnyChunkItem extensions;

private:
  void ReplaceParts();

  CMTDHeaderChunk* header_ = nullptr;
  CMTDMaterialChunk* material_ = nullptr;
};

template <class C> C* CreateChunkLike(const CChunk& like) {
  try {
    C* chunk = BWLibBin::New<C>();
    chunk->SetId(like.GetId());
    return chunk;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace ns_MtlDataBin
