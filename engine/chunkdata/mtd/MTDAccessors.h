#pragma once
// Handles on one parameter or texture-map chunk of a material definition's
// first data set, the typed reads and writes of parameter values, the
// parameter type names and the conversion of values between types.
// Accessors do not own their chunk and are valid while it exists; one
// designating nothing fails every operation. A typed read or write never
// reaches past the stored elements: one wider than them fails and leaves its
// outputs untouched. One thread at a time.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace ns_MtlDataBin {
class CMTDParamChunk;
class CMTDTexmapChunk;
} // namespace ns_MtlDataBin

namespace MTD {

constexpr int32_t kParamTypeUnknown = -1;
constexpr int32_t kParamTypeCount = 12;
// What texture-map numbers read as without a chunk.
constexpr int32_t kNoTexmapNumber = 0x0FFFFFFF;

// Four 32-bit slots in the parameter's own kind: bytes widened, integers,
// float bit patterns.
struct MTDValueSlots {
  uint32_t slot[4] = {};
};

int32_t MTDParamTypeFromName(const KSTX::KSString& name);
int32_t MTDParamTypeFromName(const KSTX::KSWString& name);
// Null outside 0-11.
const char* MTDParamTypeName(int32_t type);
const char16_t* MTDParamTypeNameW(int32_t type);
MTDValueSlots MTDParamConvert(const MTDValueSlots& old, int32_t oldType, int32_t newType,
                              const MTDValueSlots& defaults);

class MTDParamAccessorConst {
public:
  MTDParamAccessorConst() = default;
  explicit MTDParamAccessorConst(ns_MtlDataBin::CMTDParamChunk* chunk) : chunk_(chunk) {}
  MTDParamAccessorConst(const MTDParamAccessorConst& other) = default;
  MTDParamAccessorConst& operator=(const MTDParamAccessorConst& other) = default;
  virtual ~MTDParamAccessorConst() { Reset(); }

  void Attach(ns_MtlDataBin::CMTDParamChunk* chunk) {
    chunk_ = chunk;
    type_ = kParamTypeUnknown;
  }
  void Reset() { Attach(nullptr); }
  void ForgetType() { type_ = kParamTypeUnknown; }
  bool IsValid() const { return chunk_ != nullptr; }
  ns_MtlDataBin::CMTDParamChunk* GetChunk() const { return chunk_; }

  bool GetName(KSTX::KSString& out) const;
  bool GetName(KSTX::KSWString& out) const;
  // Parsed once per accessor and cached.
  int32_t GetType() const;
  bool GetValues(MTDValueSlots& slots) const;
  bool GetInt(int32_t* p0, int32_t* p1 = nullptr, int32_t* p2 = nullptr, int32_t* p3 = nullptr) const;
  bool GetFloat(float* p0, float* p1 = nullptr, float* p2 = nullptr, float* p3 = nullptr) const;
  bool GetBool(bool* p0, bool* p1 = nullptr, bool* p2 = nullptr, bool* p3 = nullptr) const;

protected:
  ns_MtlDataBin::CMTDParamChunk* chunk_ = nullptr;
  mutable int32_t type_ = kParamTypeUnknown;
};

class MTDParamAccessor : public MTDParamAccessorConst {
public:
  using MTDParamAccessorConst::MTDParamAccessorConst;
  ~MTDParamAccessor() override = default;

  bool SetName(const KSTX::KSString& text);
  bool SetName(const KSTX::KSWString& text);
  bool SetType(int32_t type);
  bool SetValues(const MTDValueSlots& slots);
  bool SetInt(int32_t x0, int32_t x1 = 0, int32_t x2 = 0, int32_t x3 = 0);
  bool SetFloat(float x0, float x1 = 0, float x2 = 0, float x3 = 0);
  bool SetBool(bool x0, bool x1 = false, bool x2 = false, bool x3 = false);
};

class MTDTexmapAccessorConst {
public:
  MTDTexmapAccessorConst() = default;
  explicit MTDTexmapAccessorConst(ns_MtlDataBin::CMTDTexmapChunk* chunk) : chunk_(chunk) {}
  MTDTexmapAccessorConst(const MTDTexmapAccessorConst& other) = default;
  MTDTexmapAccessorConst& operator=(const MTDTexmapAccessorConst& other) = default;
  virtual ~MTDTexmapAccessorConst() { Reset(); }

  void Attach(ns_MtlDataBin::CMTDTexmapChunk* chunk) { chunk_ = chunk; }
  void Reset() { chunk_ = nullptr; }
  bool IsValid() const { return chunk_ != nullptr; }

  bool GetName(KSTX::KSString& out) const;
  bool GetName(KSTX::KSWString& out) const;
  int32_t GetNumber1() const;
  int32_t GetNumber2() const;

protected:
  ns_MtlDataBin::CMTDTexmapChunk* chunk_ = nullptr;
};

class MTDTexmapAccessor : public MTDTexmapAccessorConst {
public:
  using MTDTexmapAccessorConst::MTDTexmapAccessorConst;
  ~MTDTexmapAccessor() override = default;

  bool SetName(const KSTX::KSString& text);
  bool SetName(const KSTX::KSWString& text);
  bool SetNumber1(int32_t value);
  bool SetNumber2(int32_t value);
};

} // namespace MTD
