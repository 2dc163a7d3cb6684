#pragma once
// Whole-register stores into a draw context's vertex and pixel register
// files, and the colour linearisation the light, fog and ghost writers share.
//
// Contract: called by the thread that owns the draw context. A register
// index past the file stops the program: writers name fixed registers, so
// one out of range is a programming error, never data.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/math/KSVector.h"
#include "engine/runtime/KSPanic.h"

namespace NS_PYRN {

inline void StoreRegister(uint8_t (&file)[KSHG::kHGConstantRegisters][16], uint32_t reg, const KSMT::KS_VECTOR4AL& v) {
  if (reg >= KSHG::kHGConstantRegisters) KS_PANIC(nullptr, __LINE__, "constant register %u out of range", reg);
  const float values[4] = {v.x, v.y, v.z, v.w};
  std::memcpy(file[reg], values, sizeof values);
}

inline void WriteVertexRegister(KSHG::HGDrawContext& context, uint32_t reg, const KSMT::KS_VECTOR4AL& v) {
  StoreRegister(context.GetConstantStaging().vertexBank, reg, v);
}

inline void WritePixelRegister(KSHG::HGDrawContext& context, uint32_t reg, const KSMT::KS_VECTOR4AL& v) {
  StoreRegister(context.GetConstantStaging().pixelBank, reg, v);
}

// A colour channel as the shaders want it: |c| raised to 2.2.
inline float Linearise(float c) { return std::pow(std::fabs(c), 2.2f); }

} // namespace NS_PYRN
