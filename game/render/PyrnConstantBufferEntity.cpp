// This file implements the compute passes' constant-buffer entities: their
// writers, the upload and their seeds.
#include "game/render/PyrnConstantBufferEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace NS_PYRN {

namespace {

using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;

uint32_t AtLeastOne(uint32_t n) { return n < 1 ? 1 : n; }

} // namespace

template <int32_t Size> void PyrnConstantBufferData<Size>::Update(KSGR::KSDrawContext* context) {
  KSGR::KSConstantBuffer* buffer = GetBuffer();
  if (!buffer || !context) return;
  buffer->Write(context->GetD3DContext(), data_);
}

template <int32_t Size>
bool PyrnConstantBufferData<Size>::StoreIfChanged(int32_t offset, const void* bytes, int32_t count) {
  if (std::memcmp(data_ + offset, bytes, static_cast<size_t>(count)) == 0) return false;
  std::memcpy(data_ + offset, bytes, static_cast<size_t>(count));
  return true;
}

template class PyrnConstantBufferData<kSAOConstantBytes>;
template class PyrnConstantBufferData<kSSAOConstantBytes>;
template class PyrnConstantBufferData<kMotionBlurConstantBytes>;

// Ambient obscurance.

ConstantBuffer_SAOEntity::ConstantBuffer_SAOEntity(KSHG::HGSystem* system, uint32_t handle,
                                                   const ConstantBuffer_SAOEntitySeed& seed)
    : PyrnConstantBufferData(system, handle, seed) {}

void ConstantBuffer_SAOEntity::WriteDepthPass(uint32_t width, uint32_t height, const KS_VECTOR4AL& first,
                                              const KS_VECTOR4AL& second, const KS_MATRIX44& projection) {
  const uint32_t w = AtLeastOne(width);
  const uint32_t h = AtLeastOne(height);
  const uint32_t size[2] = {w, h};
  const float secondXY[2] = {second.x, second.y};
  const float p00 = projection[0].x;
  const float p11 = projection[1].y;
  const float terms[4] = {-2.0f / (static_cast<float>(w) * p00), -2.0f / (static_cast<float>(h) * p11), 1.0f / p00,
                          1.0f / p11};
  const float secondZW[2] = {second.z, second.w};
  bool changed = StoreIfChanged(0, size, sizeof size);
  changed |= StoreIfChanged(8, secondXY, sizeof secondXY);
  changed |= StoreIfChanged(16, &first, sizeof first);
  changed |= StoreIfChanged(32, terms, sizeof terms);
  changed |= StoreIfChanged(48, secondZW, sizeof secondZW);
  if (changed) changed_ = 1;
}

// Screen-space ambient occlusion.

const float ConstantBuffer_SSAOEntity::kSampleThickness[12] = {
    std::sqrt(0.96f), std::sqrt(0.84f), std::sqrt(0.64f), std::sqrt(0.36f), std::sqrt(0.92f), std::sqrt(0.80f),
    std::sqrt(0.60f), std::sqrt(0.32f), std::sqrt(0.68f), std::sqrt(0.48f), std::sqrt(0.20f), std::sqrt(0.28f)};

ConstantBuffer_SSAOEntity::ConstantBuffer_SSAOEntity(KSHG::HGSystem* system, uint32_t handle,
                                                     const ConstantBuffer_SSAOEntitySeed& seed)
    : PyrnConstantBufferData(system, handle, seed) {}

void ConstantBuffer_SSAOEntity::WriteRenderPass(const PyrnSSAOPassValues& values) {
  float table[12];
  for (int32_t i = 0; i < 12; ++i)
    table[i] = values.inverseRangeFactor / kSampleThickness[i];
  float sum = 0.0f;
  for (float w : values.sampleWeights)
    sum += w;
  float weights[12];
  for (int32_t i = 0; i < 12; ++i)
    weights[i] = sum > 0.0f ? values.sampleWeights[i] / sum : 0.0f;
  const float tail[4] = {1.0f / values.sliceWidth, 1.0f / values.sliceHeight, -1.0f / values.rejectionFalloff,
                         1.0f / (1.0f + values.accentuation)};
  uint8_t* data = GetData();
  std::memcpy(data, table, sizeof table);
  std::memcpy(data + 48, weights, sizeof weights);
  std::memcpy(data + 96, tail, sizeof tail);
  std::memcpy(data + 112, &values.setting, sizeof values.setting);
}

// Motion blur.

ConstantBuffer_MotionBlurEntity::ConstantBuffer_MotionBlurEntity(KSHG::HGSystem* system, uint32_t handle,
                                                                 const ConstantBuffer_MotionBlurEntitySeed& seed)
    : PyrnConstantBufferData(system, handle, seed) {}

void ConstantBuffer_MotionBlurEntity::WritePass(const KS_MATRIX44& projection, const KS_MATRIX44& camera,
                                                const KS_MATRIX44& a, const KS_MATRIX44& b, uint32_t width,
                                                uint32_t height, const KS_VECTOR4AL& parameters) {
  KS_MATRIX44 inverse;
  KSMT::MatrixInverse44(&inverse, nullptr, projection);
  KS_MATRIX44 rotation = camera;
  rotation[3] = {0.0f, 0.0f, 0.0f, camera[3].w};
  KS_MATRIX44 product;
  KSMT::MatrixMultiply44Out(inverse, &product, rotation);
  KS_MATRIX44 reprojection;
  KSMT::MatrixTranspose44(&reprojection, product);
  KSMT::MatrixMultiply44Out(a, &product, b);
  KS_MATRIX44 second;
  KSMT::MatrixTranspose44(&second, product);

  bool changed = StoreIfChanged(0, &reprojection, sizeof reprojection);
  changed |= StoreIfChanged(64, &second, sizeof second);
  changed |= StoreIfChanged(128, &camera[3], sizeof camera[3]);
  // The size group follows the size alone: its reciprocals are rewritten
  // only when the width or height differ from what is stored.
  const float w = static_cast<float>(AtLeastOne(width));
  const float h = static_cast<float>(AtLeastOne(height));
  float stored[2];
  std::memcpy(stored, GetData() + 144, sizeof stored);
  if (stored[0] != w || stored[1] != h) {
    const float size[4] = {w, h, 1.0f / w, 1.0f / h};
    std::memcpy(GetData() + 144, size, sizeof size);
    changed = true;
  }
  changed |= StoreIfChanged(160, &parameters, sizeof parameters);
  if (changed) changed_ = 1;
}

// Seeds and creation.

#define PYRN_CONSTANT_BUFFER_FUNCTIONS(Name)                                                                           \
  KSRF::KSRuntimeClass* Name::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<Name>::GetInstance(); }        \
  KSRF::KSRuntimeClass* Name##Seed::GetRuntimeClass() const {                                                          \
    return KSRF::KSRuntimeClassImpl<Name##Seed>::GetInstance();                                                        \
  }                                                                                                                    \
  KSHG::HGEntity* Name##Seed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {                            \
    return KSHG::HGNewEntity<Name>(system, handle, *this);                                                             \
  }                                                                                                                    \
  uint32_t Create##Name(KSHG::HGSystem* system) { return KSHG::HGRecordCreate<Name##Seed>(system, {}); }
PYRN_CONSTANT_BUFFER_FUNCTIONS(ConstantBuffer_SAOEntity)
PYRN_CONSTANT_BUFFER_FUNCTIONS(ConstantBuffer_SSAOEntity)
PYRN_CONSTANT_BUFFER_FUNCTIONS(ConstantBuffer_MotionBlurEntity)
#undef PYRN_CONSTANT_BUFFER_FUNCTIONS

} // namespace NS_PYRN

#define PYRN_CONSTANT_BUFFER_CLASS(Name)                                                                               \
  KS_RUNTIME_CLASS(NS_PYRN::Name, #Name);                                                                              \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name, KSHG::HGConstantBufferEntity);                                                  \
  KS_RUNTIME_CLASS(NS_PYRN::Name##Seed, #Name "Seed");                                                                 \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name##Seed, KSHG::HGConstantBufferEntitySeed);
PYRN_CONSTANT_BUFFER_CLASS(ConstantBuffer_SAOEntity)
PYRN_CONSTANT_BUFFER_CLASS(ConstantBuffer_SSAOEntity)
PYRN_CONSTANT_BUFFER_CLASS(ConstantBuffer_MotionBlurEntity)
#undef PYRN_CONSTANT_BUFFER_CLASS
