// This file implements the item factory and the per-class operations of the
// concrete item classes.
#include "engine/chunkdata/ItemTypes.h"

#include <new>

#include "engine/chunkdata/BWLibBinHooks.h"

namespace BWLibBin {

bool ReadCount(CStream& stream, bool swap, int64_t bytesPerUnit, int32_t& count) {
  if (!stream.ReadValues(&count, 1, 4, swap)) return false;
  return count >= 0 && stream.CanHold(count * bytesPerUnit);
}

namespace {

// clang-format off
// Every class, for the factory, CreateNew and the destructors.
#define BWLIBBIN_ITEM_CLASSES(X) \
  X(CL_ITEM_CHUNK) \
  X(CL_ITEM_CHUNK_ARRAY_FIXED) \
  X(CL_ITEM_CHUNK_ARRAY_VARIABLE) \
  X(CL_ITEM_ANYCHUNK) \
  X(CL_ITEM_U8) \
  X(CL_ITEM_S8) \
  X(CL_ITEM_U16) \
  X(CL_ITEM_S16) \
  X(CL_ITEM_U32) \
  X(CL_ITEM_S32) \
  X(CL_ITEM_F32) \
  X(CL_ITEM_F64) \
  X(CL_ITEM_U8x2) \
  X(CL_ITEM_U8x3) \
  X(CL_ITEM_U8x4) \
  X(CL_ITEM_U8x8) \
  X(CL_ITEM_U8x16) \
  X(CL_ITEM_S8x2) \
  X(CL_ITEM_S8x3) \
  X(CL_ITEM_S8x4) \
  X(CL_ITEM_S8x8) \
  X(CL_ITEM_S8x16) \
  X(CL_ITEM_U16x2) \
  X(CL_ITEM_U16x3) \
  X(CL_ITEM_U16x4) \
  X(CL_ITEM_U16x8) \
  X(CL_ITEM_S16x2) \
  X(CL_ITEM_S16x3) \
  X(CL_ITEM_S16x4) \
  X(CL_ITEM_S16x8) \
  X(CL_ITEM_U32x2) \
  X(CL_ITEM_U32x3) \
  X(CL_ITEM_U32x4) \
  X(CL_ITEM_S32x2) \
  X(CL_ITEM_S32x3) \
  X(CL_ITEM_S32x4) \
  X(CL_ITEM_F32x2) \
  X(CL_ITEM_F32x3) \
  X(CL_ITEM_F32x4) \
  X(CL_ITEM_F64x2) \
  X(CL_ITEM_F64x3) \
  X(CL_ITEM_F64x4) \
  X(CL_ITEM_S8x2_ARRAY_FIXED) \
  X(CL_ITEM_S8x2_ARRAY_VARIABLE) \
  X(CL_ITEM_S8x3_ARRAY_FIXED) \
  X(CL_ITEM_S8x3_ARRAY_VARIABLE) \
  X(CL_ITEM_S8x4_ARRAY_FIXED) \
  X(CL_ITEM_S8x4_ARRAY_VARIABLE) \
  X(CL_ITEM_S16x2_ARRAY_FIXED) \
  X(CL_ITEM_S16x2_ARRAY_VARIABLE) \
  X(CL_ITEM_S16x3_ARRAY_FIXED) \
  X(CL_ITEM_S16x3_ARRAY_VARIABLE) \
  X(CL_ITEM_S16x4_ARRAY_FIXED) \
  X(CL_ITEM_S16x4_ARRAY_VARIABLE) \
  X(CL_ITEM_S32x2_ARRAY_FIXED) \
  X(CL_ITEM_S32x2_ARRAY_VARIABLE) \
  X(CL_ITEM_S32x3_ARRAY_FIXED) \
  X(CL_ITEM_S32x3_ARRAY_VARIABLE) \
  X(CL_ITEM_S32x4_ARRAY_FIXED) \
  X(CL_ITEM_S32x4_ARRAY_VARIABLE) \
  X(CL_ITEM_U8x2_ARRAY_FIXED) \
  X(CL_ITEM_U8x2_ARRAY_VARIABLE) \
  X(CL_ITEM_U8x3_ARRAY_FIXED) \
  X(CL_ITEM_U8x3_ARRAY_VARIABLE) \
  X(CL_ITEM_U8x4_ARRAY_FIXED) \
  X(CL_ITEM_U8x4_ARRAY_VARIABLE) \
  X(CL_ITEM_U16x2_ARRAY_FIXED) \
  X(CL_ITEM_U16x2_ARRAY_VARIABLE) \
  X(CL_ITEM_U16x3_ARRAY_FIXED) \
  X(CL_ITEM_U16x3_ARRAY_VARIABLE) \
  X(CL_ITEM_U16x4_ARRAY_FIXED) \
  X(CL_ITEM_U16x4_ARRAY_VARIABLE) \
  X(CL_ITEM_U32x2_ARRAY_FIXED) \
  X(CL_ITEM_U32x2_ARRAY_VARIABLE) \
  X(CL_ITEM_U32x3_ARRAY_FIXED) \
  X(CL_ITEM_U32x3_ARRAY_VARIABLE) \
  X(CL_ITEM_U32x4_ARRAY_FIXED) \
  X(CL_ITEM_U32x4_ARRAY_VARIABLE) \
  X(CL_ITEM_F32x2_ARRAY_FIXED) \
  X(CL_ITEM_F32x2_ARRAY_VARIABLE) \
  X(CL_ITEM_F32x3_ARRAY_FIXED) \
  X(CL_ITEM_F32x3_ARRAY_VARIABLE) \
  X(CL_ITEM_F32x4_ARRAY_FIXED) \
  X(CL_ITEM_F32x4_ARRAY_VARIABLE) \
  X(CL_ITEM_F64x2_ARRAY_FIXED) \
  X(CL_ITEM_F64x2_ARRAY_VARIABLE) \
  X(CL_ITEM_F64x3_ARRAY_FIXED) \
  X(CL_ITEM_F64x3_ARRAY_VARIABLE) \
  X(CL_ITEM_F64x4_ARRAY_FIXED) \
  X(CL_ITEM_F64x4_ARRAY_VARIABLE) \
  X(CL_ITEM_U8_ARRAY_FIXED) \
  X(CL_ITEM_U8_ARRAY_VARIABLE) \
  X(CL_ITEM_S8_ARRAY_FIXED) \
  X(CL_ITEM_S8_ARRAY_VARIABLE) \
  X(CL_ITEM_U16_ARRAY_FIXED) \
  X(CL_ITEM_U16_ARRAY_VARIABLE) \
  X(CL_ITEM_S16_ARRAY_FIXED) \
  X(CL_ITEM_S16_ARRAY_VARIABLE) \
  X(CL_ITEM_U32_ARRAY_FIXED) \
  X(CL_ITEM_U32_ARRAY_VARIABLE) \
  X(CL_ITEM_S32_ARRAY_FIXED) \
  X(CL_ITEM_S32_ARRAY_VARIABLE) \
  X(CL_ITEM_F32_ARRAY_FIXED) \
  X(CL_ITEM_F32_ARRAY_VARIABLE) \
  X(CL_ITEM_F64_ARRAY_FIXED) \
  X(CL_ITEM_F64_ARRAY_VARIABLE) \
  X(CL_ITEM_BINARY_FIXED) \
  X(CL_ITEM_BINARY_VARIABLE) \
  X(CL_ITEM_TEXT_FIXED) \
  X(CL_ITEM_TEXT_VARIABLE) \
  X(CL_ITEM_BINARY_FIXED_ARRAY_FIXED) \
  X(CL_ITEM_BINARY_VARIABLE_ARRAY_FIXED) \
  X(CL_ITEM_TEXT_FIXED_ARRAY_FIXED) \
  X(CL_ITEM_TEXT_VARIABLE_ARRAY_FIXED) \
  X(CL_ITEM_BINARY_FIXED_ARRAY_VARIABLE) \
  X(CL_ITEM_BINARY_VARIABLE_ARRAY_VARIABLE) \
  X(CL_ITEM_TEXT_FIXED_ARRAY_VARIABLE) \
  X(CL_ITEM_TEXT_VARIABLE_ARRAY_VARIABLE)
// clang-format on

template <class T> CItem* MakeItem() {
  try {
    return New<T>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

using Factory = CItem* (*)();

struct FactoryTable {
  Factory entries[256] = {};
  FactoryTable() {
#define BWLIBBIN_REGISTER(NAME) entries[NAME::kType] = &MakeItem<NAME>;
    BWLIBBIN_ITEM_CLASSES(BWLIBBIN_REGISTER)
#undef BWLIBBIN_REGISTER
  }
};

const FactoryTable& Factories() {
  static const FactoryTable table;
  return table;
}

} // namespace

#define BWLIBBIN_DEFINE_CLASS(NAME)                                                                                    \
  CItem* NAME::CreateNew() const { return MakeItem<NAME>(); }                                                          \
  NAME::~NAME() = default;
BWLIBBIN_ITEM_CLASSES(BWLIBBIN_DEFINE_CLASS)
#undef BWLIBBIN_DEFINE_CLASS

CItem* CreateItem(uint8_t code) {
  const Factory factory = Factories().entries[code];
  return factory ? factory() : nullptr;
}

} // namespace BWLibBin
