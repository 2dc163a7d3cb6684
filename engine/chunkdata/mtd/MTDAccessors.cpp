// This file implements the parameter and texture-map accessors, the type
// names and the value conversion.
#include "engine/chunkdata/mtd/MTDAccessors.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <cstring>

#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDText.h"

namespace MTD {
namespace {

using namespace ns_MtlDataBin;

constexpr int32_t kKindBool = 0;
constexpr int32_t kKindInt = 1;
constexpr int32_t kKindFloat = 2;
constexpr int32_t kMaxElements = 4;

const char* const kTypeNames[kParamTypeCount] = {"bool", "bool2", "bool3", "bool4",  "int",    "int2",
                                                 "int3", "int4",  "float", "float2", "float3", "float4"};
const char16_t* const kTypeNamesW[kParamTypeCount] = {u"bool", u"bool2", u"bool3", u"bool4",  u"int",    u"int2",
                                                      u"int3", u"int4",  u"float", u"float2", u"float3", u"float4"};

bool IsKnownType(int32_t type) { return type >= 0 && type < kParamTypeCount; }

// The stored elements of a parameter's value chunk, seen as raw bytes.
struct ValueView {
  uint8_t* data;
  int32_t count; // elements present, at most four
  int32_t width;
  int32_t kind;
};

template <class Item, class F> bool Visit(Item& item, int32_t kind, F& use) {
  using Element = std::remove_pointer_t<decltype(item.GetData())>;
  item.BeginAccess(0);
  int32_t count = std::min(item.GetCount(), item.GetStorageSize());
  count = item.GetData() ? std::min(count, kMaxElements) : 0;
  const ValueView view{reinterpret_cast<uint8_t*>(item.GetData()), count, static_cast<int32_t>(sizeof(Element)), kind};
  const bool result = use(view);
  item.EndAccess();
  return result;
}

// Runs `use` on the first value chunk when there is one of a value class.
template <class F> bool WithValues(CMTDParamChunk* chunk, F&& use) {
  if (!chunk) return false;
  CChunk* value = chunk->values.GetAt(0);
  if (auto* u8 = dynamic_cast<CMTDValueU8Chunk*>(value)) return Visit(u8->elements, kKindBool, use);
  if (auto* s32 = dynamic_cast<CMTDValueS32Chunk*>(value)) return Visit(s32->elements, kKindInt, use);
  if (auto* f32 = dynamic_cast<CMTDValueF32Chunk*>(value)) return Visit(f32->elements, kKindFloat, use);
  return false;
}

// Element k as T, for typed reads no wider than the stored elements.
template <class T> bool ReadTyped(CMTDParamChunk* chunk, T* const (&out)[kMaxElements], int32_t& count) {
  return WithValues(chunk, [&](const ValueView& view) {
    if (static_cast<int32_t>(sizeof(T)) > view.width) return false;
    count = view.count;
    for (int32_t k = 0; k < view.count; ++k)
      if (out[k]) std::memcpy(out[k], view.data + k * sizeof(T), sizeof(T));
    return true;
  });
}

template <class T> bool WriteTyped(CMTDParamChunk* chunk, const T (&in)[kMaxElements]) {
  return WithValues(chunk, [&](const ValueView& view) {
    if (static_cast<int32_t>(sizeof(T)) > view.width) return false;
    for (int32_t k = 0; k < view.count; ++k)
      std::memcpy(view.data + k * sizeof(T), &in[k], sizeof(T));
    return true;
  });
}

int32_t ConvertFloatToInt(float value) {
  if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint32_t ConvertSlot(uint32_t slot, int32_t from, int32_t to) {
  float f;
  std::memcpy(&f, &slot, 4);
  const auto i = static_cast<int32_t>(slot);
  uint32_t out = 0;
  if (from == kKindFloat && to == kKindInt) out = static_cast<uint32_t>(ConvertFloatToInt(f));
  if (from == kKindFloat && to == kKindBool) out = (f != 0.0f || std::isnan(f)) ? 1 : 0;
  if (from == kKindInt && to == kKindFloat) {
    const auto value = static_cast<float>(i);
    std::memcpy(&out, &value, 4);
  }
  if (from != kKindFloat && to == kKindBool) out = slot != 0 ? 1 : 0;
  if (from == kKindBool && to == kKindFloat) {
    const float value = slot != 0 ? 1.0f : 0.0f;
    std::memcpy(&out, &value, 4);
  }
  if (from == kKindBool && to == kKindInt) out = slot != 0 ? 1 : 0;
  return out;
}

} // namespace

int32_t MTDParamTypeFromName(const KSTX::KSString& name) {
  for (int32_t i = 0; i < kParamTypeCount; ++i)
    if (name == kTypeNames[i]) return i;
  return kParamTypeUnknown;
}

int32_t MTDParamTypeFromName(const KSTX::KSWString& name) {
  for (int32_t i = 0; i < kParamTypeCount; ++i)
    if (name == kTypeNamesW[i]) return i;
  return kParamTypeUnknown;
}

const char* MTDParamTypeName(int32_t type) { return IsKnownType(type) ? kTypeNames[type] : nullptr; }

const char16_t* MTDParamTypeNameW(int32_t type) { return IsKnownType(type) ? kTypeNamesW[type] : nullptr; }

MTDValueSlots MTDParamConvert(const MTDValueSlots& old, int32_t oldType, int32_t newType,
                              const MTDValueSlots& defaults) {
  MTDValueSlots result = defaults;
  if (oldType >= kParamTypeCount || newType >= kParamTypeCount) return result;
  const int32_t oldCount = oldType < 0 ? 0 : oldType % 4 + 1;
  if (oldCount <= 0 || newType < 0) return result;
  const int32_t from = oldType / 4;
  const int32_t to = newType / 4;
  for (int32_t k = 0; k < oldCount; ++k)
    result.slot[k] = from == to ? old.slot[k] : ConvertSlot(old.slot[k], from, to);
  return result;
}

bool MTDParamAccessorConst::GetName(KSTX::KSString& out) const {
  if (!chunk_) return false;
  ReadText(chunk_->name, out);
  return true;
}

bool MTDParamAccessorConst::GetName(KSTX::KSWString& out) const { return chunk_ && ReadText(chunk_->name, out); }

int32_t MTDParamAccessorConst::GetType() const {
  if (!chunk_) return kParamTypeUnknown;
  if (type_ != kParamTypeUnknown) return type_;
  KSTX::KSString name;
  ReadText(chunk_->typeName, name);
  type_ = MTDParamTypeFromName(name);
  return type_;
}

bool MTDParamAccessorConst::GetValues(MTDValueSlots& slots) const {
  const int32_t type = GetType();
  if (!IsKnownType(type)) return false;
  return WithValues(chunk_, [&](const ValueView& view) {
    // A value chunk of another kind than the type name says counts as none.
    if (view.kind != type / 4) return false;
    for (int32_t k = 0; k < view.count; ++k) {
      if (view.width == 1) {
        slots.slot[k] = view.data[k];
      } else {
        std::memcpy(&slots.slot[k], view.data + k * 4, 4);
      }
    }
    return true;
  });
}

bool MTDParamAccessorConst::GetInt(int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3) const {
  GetType();
  int32_t* const out[kMaxElements] = {p0, p1, p2, p3};
  int32_t count = 0;
  return ReadTyped(chunk_, out, count);
}

bool MTDParamAccessorConst::GetFloat(float* p0, float* p1, float* p2, float* p3) const {
  GetType();
  float* const out[kMaxElements] = {p0, p1, p2, p3};
  int32_t count = 0;
  return ReadTyped(chunk_, out, count);
}

bool MTDParamAccessorConst::GetBool(bool* p0, bool* p1, bool* p2, bool* p3) const {
  GetType();
  uint8_t bytes[kMaxElements] = {};
  uint8_t* const out[kMaxElements] = {p0 ? &bytes[0] : nullptr, p1 ? &bytes[1] : nullptr, p2 ? &bytes[2] : nullptr,
                                      p3 ? &bytes[3] : nullptr};
  int32_t count = 0;
  if (!ReadTyped(chunk_, out, count)) return false;
  bool* const results[kMaxElements] = {p0, p1, p2, p3};
  for (int32_t k = 0; k < count; ++k)
    if (results[k]) *results[k] = bytes[k] != 0;
  return true;
}

bool MTDParamAccessor::SetName(const KSTX::KSString& text) {
  if (!chunk_) return false;
  WriteText(chunk_->name, text);
  return true;
}

bool MTDParamAccessor::SetName(const KSTX::KSWString& text) { return chunk_ && WriteText(chunk_->name, text); }

bool MTDParamAccessor::SetType(int32_t type) {
  if (!chunk_) return false;
  if (const char* name = MTDParamTypeName(type)) WriteText(chunk_->typeName, KSTX::KSString(name));
  chunk_->values.Reset(0);
  if (!IsKnownType(type)) return false;
  CChunk* value = nullptr;
  const int32_t count = type % 4 + 1;
  try {
    if (type / 4 == kKindBool) {
      auto* made = BWLibBin::New<CMTDValueU8Chunk>();
      made->DetachManager();
      made->elements.SetCount(count);
      value = made;
    } else if (type / 4 == kKindInt) {
      auto* made = BWLibBin::New<CMTDValueS32Chunk>();
      made->DetachManager();
      made->elements.SetCount(count);
      value = made;
    } else {
      auto* made = BWLibBin::New<CMTDValueF32Chunk>();
      made->DetachManager();
      made->elements.SetCount(count);
      value = made;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  chunk_->values.Reset(1);
  chunk_->values.SetAt(0, value);
  // Zero until written, so a new parameter never shows stale memory.
  WithValues(chunk_, [](const ValueView& view) {
    std::memset(view.data, 0, static_cast<size_t>(view.count * view.width));
    return true;
  });
  type_ = type;
  return true;
}

bool MTDParamAccessor::SetValues(const MTDValueSlots& slots) {
  const int32_t type = GetType();
  if (!IsKnownType(type)) return false;
  return WithValues(chunk_, [&](const ValueView& view) {
    if (view.kind != type / 4) return false;
    for (int32_t k = 0; k < view.count; ++k) {
      if (view.width == 1) {
        view.data[k] = static_cast<uint8_t>(slots.slot[k]);
      } else {
        std::memcpy(view.data + k * 4, &slots.slot[k], 4);
      }
    }
    return true;
  });
}

bool MTDParamAccessor::SetInt(int32_t x0, int32_t x1, int32_t x2, int32_t x3) {
  GetType();
  const int32_t in[kMaxElements] = {x0, x1, x2, x3};
  return WriteTyped(chunk_, in);
}

bool MTDParamAccessor::SetFloat(float x0, float x1, float x2, float x3) {
  GetType();
  const float in[kMaxElements] = {x0, x1, x2, x3};
  return WriteTyped(chunk_, in);
}

bool MTDParamAccessor::SetBool(bool x0, bool x1, bool x2, bool x3) {
  GetType();
  const uint8_t in[kMaxElements] = {x0, x1, x2, x3};
  return WriteTyped(chunk_, in);
}

bool MTDTexmapAccessorConst::GetName(KSTX::KSString& out) const {
  if (!chunk_) return false;
  ReadText(chunk_->name, out);
  return true;
}

bool MTDTexmapAccessorConst::GetName(KSTX::KSWString& out) const { return chunk_ && ReadText(chunk_->name, out); }

int32_t MTDTexmapAccessorConst::GetNumber1() const { return chunk_ ? chunk_->first.GetValue() : kNoTexmapNumber; }

int32_t MTDTexmapAccessorConst::GetNumber2() const { return chunk_ ? chunk_->second.GetValue() : kNoTexmapNumber; }

bool MTDTexmapAccessor::SetName(const KSTX::KSString& text) {
  if (!chunk_) return false;
  WriteText(chunk_->name, text);
  return true;
}

bool MTDTexmapAccessor::SetName(const KSTX::KSWString& text) { return chunk_ && WriteText(chunk_->name, text); }

bool MTDTexmapAccessor::SetNumber1(int32_t value) {
  if (!chunk_) return false;
  chunk_->first.SetValue(value);
  return true;
}

bool MTDTexmapAccessor::SetNumber2(int32_t value) {
  if (!chunk_) return false;
  chunk_->second.SetValue(value);
  return true;
}

} // namespace MTD
