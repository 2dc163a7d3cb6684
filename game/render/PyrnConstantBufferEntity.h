#pragma once
// The constant buffers of the compute passes: ambient obscurance (160
// bytes), screen-space ambient occlusion (128) and motion-blur tiles (176).
// Each entity owns one device constant buffer and an in-memory copy of it;
// the pass writes the copy through the writers below and uploads it before
// its dispatch. The obscurance and motion-blur writers compare each group
// with what the copy holds and store only what changed, recording in the
// changed flag that something did. Builds on the engine's constant-buffer
// entity.
//
// Contract: render thread only, during the execution of the owning pass.
// Bytes a writer never writes stay zero. A target size below 1 is taken
// as 1, so no reciprocal divides by zero.
#include <cstdint>

#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/math/KSVector.h"

namespace KSGR {
class KSDrawContext;
}

namespace NS_PYRN {

constexpr int32_t kSAOConstantBytes = 160;
constexpr int32_t kSSAOConstantBytes = 128;
constexpr int32_t kMotionBlurConstantBytes = 176;

// The copy and its upload, shared by the three entities.
template <int32_t Size> class PyrnConstantBufferData : public KSHG::HGConstantBufferEntity {
public:
  static constexpr int32_t kSize = Size;
  using HGConstantBufferEntity::HGConstantBufferEntity;
  // Maps the device buffer with discard, copies all Size bytes, unmaps.
  void Update(KSGR::KSDrawContext* context) override;
  void Upload(KSGR::KSDrawContext* context) { Update(context); }
  const uint8_t* GetData() const { return data_; }
  uint8_t* GetData() { return data_; }

protected:
  // Stores the bytes when they differ from the copy's; true when they did.
  bool StoreIfChanged(int32_t offset, const void* bytes, int32_t count);

private:
  alignas(16) uint8_t data_[Size] = {};
};

class ConstantBuffer_SAOEntitySeed;
class ConstantBuffer_SSAOEntitySeed;
class ConstantBuffer_MotionBlurEntitySeed;

class ConstantBuffer_SAOEntity final : public PyrnConstantBufferData<kSAOConstantBytes> {
public:
  ConstantBuffer_SAOEntity(KSHG::HGSystem* system, uint32_t handle, const ConstantBuffer_SAOEntitySeed& seed);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The depth pass's values: the size at 0, the second vector's x and y at
  // 8, the first vector at 16, the projection terms from P00 and P11 at 32,
  // the second vector's z and w at 48.
  void WriteDepthPass(uint32_t width, uint32_t height, const KSMT::KS_VECTOR4AL& first,
                      const KSMT::KS_VECTOR4AL& second, const KSMT::KS_MATRIX44& projection);
  bool IsChanged() const { return changed_ != 0; }
  void ClearChanged() { changed_ = 0; }

private:
  uint8_t changed_ = 0;
};

// The render-pass values of the screen-space ambient occlusion.
struct PyrnSSAOPassValues {
  float inverseRangeFactor = 0.0f;
  float sampleWeights[12] = {};
  float sliceWidth = 1.0f;
  float sliceHeight = 1.0f;
  float rejectionFalloff = 1.0f;
  float accentuation = 0.0f;
  int32_t setting = 0;
};

class ConstantBuffer_SSAOEntity final : public PyrnConstantBufferData<kSSAOConstantBytes> {
public:
  ConstantBuffer_SSAOEntity(KSHG::HGSystem* system, uint32_t handle, const ConstantBuffer_SSAOEntitySeed& seed);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Weights that sum to 0 or less are stored as zeros rather than divided
  // by their sum.
  void WriteRenderPass(const PyrnSSAOPassValues& values);
  // The 12 sample thicknesses the inverse thickness table is made for.
  static const float kSampleThickness[12];
};

class ConstantBuffer_MotionBlurEntity final : public PyrnConstantBufferData<kMotionBlurConstantBytes> {
public:
  ConstantBuffer_MotionBlurEntity(KSHG::HGSystem* system, uint32_t handle,
                                  const ConstantBuffer_MotionBlurEntitySeed& seed);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The reprojection at 0 (inverse projection times the camera with its
  // translation row cleared, transposed), a x b transposed at 64, the
  // camera's translation row at 128, the target size at 144 (rewritten only
  // when it changed) and the parameters at 160.
  void WritePass(const KSMT::KS_MATRIX44& projection, const KSMT::KS_MATRIX44& camera, const KSMT::KS_MATRIX44& a,
                 const KSMT::KS_MATRIX44& b, uint32_t width, uint32_t height, const KSMT::KS_VECTOR4AL& parameters);
  bool IsChanged() const { return changed_ != 0; }
  void ClearChanged() { changed_ = 0; }

private:
  uint8_t changed_ = 0;
};

// Seeds carry the buffer size, fixed by the class.
#define PYRN_CONSTANT_BUFFER_SEED(Name, Bytes)                                                                         \
  class Name##Seed final : public KSHG::HGConstantBufferEntitySeed {                                                   \
  public:                                                                                                              \
    Name##Seed() : HGConstantBufferEntitySeed(Bytes) {}                                                                \
    KSRF::KSRuntimeClass* GetRuntimeClass() const override;                                                            \
    KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;                              \
  };
PYRN_CONSTANT_BUFFER_SEED(ConstantBuffer_SAOEntity, kSAOConstantBytes)
PYRN_CONSTANT_BUFFER_SEED(ConstantBuffer_SSAOEntity, kSSAOConstantBytes)
PYRN_CONSTANT_BUFFER_SEED(ConstantBuffer_MotionBlurEntity, kMotionBlurConstantBytes)
#undef PYRN_CONSTANT_BUFFER_SEED

// Main thread: record the creation and return the handle.
uint32_t CreateConstantBuffer_SAOEntity(KSHG::HGSystem* system);
uint32_t CreateConstantBuffer_SSAOEntity(KSHG::HGSystem* system);
uint32_t CreateConstantBuffer_MotionBlurEntity(KSHG::HGSystem* system);

} // namespace NS_PYRN
