#pragma once
// The concrete item classes, one per type code, and the factory that makes
// an empty item from a code. Classes whose names differ only in FIXED and
// VARIABLE behave alike; only their codes (and so Equals) tell them apart.
#include <cstdint>

#include "engine/chunkdata/ChunkItems.h"
#include "engine/chunkdata/ItemFamilies.h"

namespace BWLibBin {

// A new, empty item of the class for the code; null for a code that names
// no class or when memory runs out.
CItem* CreateItem(uint8_t code);

// Each class overrides exactly its code, CreateNew and its destructor.
// Declared members of typed chunks derive from them (manager/ItemWrappers.h).
#define BWLIBBIN_ITEM_CLASS(NAME, CODE, ...)                                                                           \
  class NAME : public __VA_ARGS__ {                                                                                    \
  public:                                                                                                              \
    static constexpr uint8_t kType = CODE;                                                                             \
    uint8_t GetType() const override { return kType; }                                                                 \
    CItem* CreateNew() const override;                                                                                 \
    ~NAME() override;                                                                                                  \
  };

// clang-format off
BWLIBBIN_ITEM_CLASS(CL_ITEM_CHUNK, 0x01, CChunkItem)
BWLIBBIN_ITEM_CLASS(CL_ITEM_CHUNK_ARRAY_FIXED, 0x02, CChunkArrayItem)
BWLIBBIN_ITEM_CLASS(CL_ITEM_CHUNK_ARRAY_VARIABLE, 0x03, CChunkArrayItem)
BWLIBBIN_ITEM_CLASS(CL_ITEM_ANYCHUNK, 0x04, CChunkArrayItem)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8, 0x10, CGenericItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8, 0x11, CGenericItem<int8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16, 0x22, CGenericItem<uint16_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16, 0x23, CGenericItem<int16_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32, 0x34, CGenericItem<uint32_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32, 0x35, CGenericItem<int32_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32, 0x3A, CGenericItem<float>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64, 0x4B, CGenericItem<double>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x2, 0x20, CPackedItem<uint8_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x3, 0x12, CPackedItem<uint8_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x4, 0x30, CPackedItem<uint8_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x8, 0x40, CPackedItem<uint8_t, 8>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x16, 0x50, CPackedItem<uint8_t, 16>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x2, 0x21, CPackedItem<int8_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x3, 0x13, CPackedItem<int8_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x4, 0x31, CPackedItem<int8_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x8, 0x41, CPackedItem<int8_t, 8>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x16, 0x51, CPackedItem<int8_t, 16>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x2, 0x32, CPackedItem<uint16_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x3, 0x14, CPackedItem<uint16_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x4, 0x42, CPackedItem<uint16_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x8, 0x52, CPackedItem<uint16_t, 8>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x2, 0x33, CPackedItem<int16_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x3, 0x15, CPackedItem<int16_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x4, 0x43, CPackedItem<int16_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x8, 0x53, CPackedItem<int16_t, 8>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x2, 0x44, CPackedItem<uint32_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x3, 0x16, CPackedItem<uint32_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x4, 0x54, CPackedItem<uint32_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x2, 0x45, CPackedItem<int32_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x3, 0x17, CPackedItem<int32_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x4, 0x55, CPackedItem<int32_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x2, 0x4A, CPackedItem<float, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x3, 0x1A, CPackedItem<float, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x4, 0x5A, CPackedItem<float, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x2, 0x5B, CPackedItem<double, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x3, 0x1B, CPackedItem<double, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x4, 0x5C, CPackedItem<double, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x2_ARRAY_FIXED, 0x70, CPackedArrayItem<int8_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x2_ARRAY_VARIABLE, 0x76, CPackedArrayItem<int8_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x3_ARRAY_FIXED, 0x80, CPackedArrayItem<int8_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x3_ARRAY_VARIABLE, 0x86, CPackedArrayItem<int8_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x4_ARRAY_FIXED, 0x90, CPackedArrayItem<int8_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8x4_ARRAY_VARIABLE, 0x96, CPackedArrayItem<int8_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x2_ARRAY_FIXED, 0x71, CPackedArrayItem<int16_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x2_ARRAY_VARIABLE, 0x77, CPackedArrayItem<int16_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x3_ARRAY_FIXED, 0x81, CPackedArrayItem<int16_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x3_ARRAY_VARIABLE, 0x87, CPackedArrayItem<int16_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x4_ARRAY_FIXED, 0x91, CPackedArrayItem<int16_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16x4_ARRAY_VARIABLE, 0x97, CPackedArrayItem<int16_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x2_ARRAY_FIXED, 0x72, CPackedArrayItem<int32_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x2_ARRAY_VARIABLE, 0x78, CPackedArrayItem<int32_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x3_ARRAY_FIXED, 0x82, CPackedArrayItem<int32_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x3_ARRAY_VARIABLE, 0x88, CPackedArrayItem<int32_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x4_ARRAY_FIXED, 0x92, CPackedArrayItem<int32_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32x4_ARRAY_VARIABLE, 0x98, CPackedArrayItem<int32_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x2_ARRAY_FIXED, 0x73, CPackedArrayItem<uint8_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x2_ARRAY_VARIABLE, 0x79, CPackedArrayItem<uint8_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x3_ARRAY_FIXED, 0x83, CPackedArrayItem<uint8_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x3_ARRAY_VARIABLE, 0x89, CPackedArrayItem<uint8_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x4_ARRAY_FIXED, 0x93, CPackedArrayItem<uint8_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8x4_ARRAY_VARIABLE, 0x99, CPackedArrayItem<uint8_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x2_ARRAY_FIXED, 0x74, CPackedArrayItem<uint16_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x2_ARRAY_VARIABLE, 0x7A, CPackedArrayItem<uint16_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x3_ARRAY_FIXED, 0x84, CPackedArrayItem<uint16_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x3_ARRAY_VARIABLE, 0x8A, CPackedArrayItem<uint16_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x4_ARRAY_FIXED, 0x94, CPackedArrayItem<uint16_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16x4_ARRAY_VARIABLE, 0x9A, CPackedArrayItem<uint16_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x2_ARRAY_FIXED, 0x75, CPackedArrayItem<uint32_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x2_ARRAY_VARIABLE, 0x7B, CPackedArrayItem<uint32_t, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x3_ARRAY_FIXED, 0x85, CPackedArrayItem<uint32_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x3_ARRAY_VARIABLE, 0x8B, CPackedArrayItem<uint32_t, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x4_ARRAY_FIXED, 0x95, CPackedArrayItem<uint32_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32x4_ARRAY_VARIABLE, 0x9B, CPackedArrayItem<uint32_t, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x2_ARRAY_FIXED, 0x60, CPackedArrayItem<float, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x2_ARRAY_VARIABLE, 0x62, CPackedArrayItem<float, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x3_ARRAY_FIXED, 0x64, CPackedArrayItem<float, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x3_ARRAY_VARIABLE, 0x66, CPackedArrayItem<float, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x4_ARRAY_FIXED, 0x68, CPackedArrayItem<float, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32x4_ARRAY_VARIABLE, 0x6A, CPackedArrayItem<float, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x2_ARRAY_FIXED, 0x61, CPackedArrayItem<double, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x2_ARRAY_VARIABLE, 0x63, CPackedArrayItem<double, 2>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x3_ARRAY_FIXED, 0x65, CPackedArrayItem<double, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x3_ARRAY_VARIABLE, 0x67, CPackedArrayItem<double, 3>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x4_ARRAY_FIXED, 0x69, CPackedArrayItem<double, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64x4_ARRAY_VARIABLE, 0x6B, CPackedArrayItem<double, 4>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8_ARRAY_FIXED, 0xB0, CArrayItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U8_ARRAY_VARIABLE, 0xC0, CArrayItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8_ARRAY_FIXED, 0xB1, CArrayItem<int8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S8_ARRAY_VARIABLE, 0xC1, CArrayItem<int8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16_ARRAY_FIXED, 0xB2, CArrayItem<uint16_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U16_ARRAY_VARIABLE, 0xC2, CArrayItem<uint16_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16_ARRAY_FIXED, 0xB3, CArrayItem<int16_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S16_ARRAY_VARIABLE, 0xC3, CArrayItem<int16_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32_ARRAY_FIXED, 0xB4, CArrayItem<uint32_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_U32_ARRAY_VARIABLE, 0xC4, CArrayItem<uint32_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32_ARRAY_FIXED, 0xB5, CArrayItem<int32_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_S32_ARRAY_VARIABLE, 0xC5, CArrayItem<int32_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32_ARRAY_FIXED, 0xBA, CArrayItem<float>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F32_ARRAY_VARIABLE, 0xCA, CArrayItem<float>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64_ARRAY_FIXED, 0xBB, CArrayItem<double>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_F64_ARRAY_VARIABLE, 0xCB, CArrayItem<double>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_BINARY_FIXED, 0xA0, CGenericStringItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_BINARY_VARIABLE, 0xA1, CGenericStringItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_TEXT_FIXED, 0xA2, CGenericStringItem<char>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_TEXT_VARIABLE, 0xA3, CGenericStringItem<char>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_BINARY_FIXED_ARRAY_FIXED, 0xD0, CGenericStringArrayItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_BINARY_VARIABLE_ARRAY_FIXED, 0xD1, CGenericStringArrayItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_TEXT_FIXED_ARRAY_FIXED, 0xD2, CGenericStringArrayItem<char>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_TEXT_VARIABLE_ARRAY_FIXED, 0xD3, CGenericStringArrayItem<char>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_BINARY_FIXED_ARRAY_VARIABLE, 0xE0, CGenericStringArrayItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_BINARY_VARIABLE_ARRAY_VARIABLE, 0xE1, CGenericStringArrayItem<uint8_t>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_TEXT_FIXED_ARRAY_VARIABLE, 0xE2, CGenericStringArrayItem<char>)
BWLIBBIN_ITEM_CLASS(CL_ITEM_TEXT_VARIABLE_ARRAY_VARIABLE, 0xE3, CGenericStringArrayItem<char>)
// clang-format on

#undef BWLIBBIN_ITEM_CLASS

} // namespace BWLibBin
