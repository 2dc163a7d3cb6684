#pragma once
// The draw environment: the per-frame context every game draw entity reads
// on the render thread. DrawEnvMan is the main-thread side: it owns the
// entity's handle, keeps the copies game code reads back and turns every
// change into a custom command. DrawEnvManEntity is the render-thread side
// that stores the values, the registered manager entities of the seven
// slots, the shadow cascades, the camera and its shift, and selects
// level-of-detail steps for the model entities.
//
// Contract: DrawEnvMan and its setters run on the main thread and only
// record commands; the entity's fields are written only while the render
// thread replays them, so draw entities read them without locks. The cascade
// rectangles are written once, before the first frame, and read on both
// threads.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/math/KSVector.h"
#include "engine/runtime/container/KSVector.h"

namespace KSHG {
class HGCommandBuffer;
class HGSystem;
} // namespace KSHG

namespace NS_PYRN {

class LightProbeAtlas;
class PyrnEntityFactory;

// Environment slots and the manager that registers itself in each.
enum DrawEnvSlot : int32_t {
  kDrawEnvSlotTexture = 0,
  kDrawEnvSlotShader = 1,
  kDrawEnvSlotDrawParam = 2,
  kDrawEnvSlotPointLight = 3,
  kDrawEnvSlotHgInfo = 4,
  kDrawEnvSlotWin32Util = 5,
  kDrawEnvSlotClusteredLighting = 6,
  kDrawEnvSlotCount = 7,
};
constexpr int32_t kShadowCascadeMax = 4;
constexpr int32_t kDefaultLightProbeCapacity = 256;

// The draw environment's custom commands.
enum DrawEnvCommand : uint32_t {
  kDrawEnvRegister = 0x8005,
  kDrawEnvUnregister = 0x8006,
  kDrawEnvElapsedTime = 0x8007,
  kDrawEnvCascadeMatrix = 0x8009,
  kDrawEnvShadowMapTexture = 0x800A,
  kDrawEnvShadowParameters = 0x800B,
  kDrawEnvTexturePair = 0x800C,
  kDrawEnvQuarterTexture = 0x800D,
  kDrawEnvCameraPosition = 0x800E,
  kDrawEnvHalfTexture = 0x800F,
  kDrawEnvProjection = 0x8010,
  kDrawEnvRotation = 0x8011,
  kDrawEnvFrameCounter = 0x8012,
  kDrawEnvFlag13 = 0x8013,
  kDrawEnvVectorPair = 0x8014,
  kDrawEnvAmbientOcclusion = 0x8015,
  kDrawEnvPostProcessMode = 0x8016,
  kDrawEnvFourValues = 0x801D,
  kDrawEnvQualityFlags = 0x801E,
  kDrawEnvHalfDepthTexture = 0x801F,
  kDrawEnvFlag20 = 0x8020,
  kDrawEnvCamera = 0x8021,
};

struct DrawEnvRect {
  float x0, y0, x1, y1;
};

// What the draw-parameter manager entity of slot 2 offers the environment:
// the level-of-detail row of a parameter id (d0, h0, d1, h1). Its owner
// derives from this class; the base has no bank.
class DrawParamLodSource : public KSHG::HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  virtual bool GetLodRow(int32_t parameterId, float row[4]) const;
};

class alignas(16) DrawEnvManEntity : public KSHG::HGEntity {
public:
  DrawEnvManEntity(KSHG::HGSystem* system, uint32_t handle);
  ~DrawEnvManEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;

  // Null outside 0 to 6 or for an empty slot.
  KSHG::HGEntity* GetRegisteredEntity(int32_t slot) const;
  // Level-of-detail step 0 to 2 for the parameter row at the distance,
  // relative to the last camera's offset.
  int32_t SelectLod(int32_t parameterId, int32_t current, float distance) const;

  float GetElapsedTime() const { return elapsed_; }
  const KSMT::KS_MATRIX44& GetCascadeMatrix(int32_t index) const { return cascades_[index]; }
  uint32_t GetShadowMapTexture() const { return shadowMap_; }
  const KSMT::KS_VECTOR4AL& GetShadowParameter(int32_t index) const { return shadowParameters_[index]; }
  uint32_t GetTexturePairFirst() const { return textures_[0]; }
  uint32_t GetQuarterTexture() const { return textures_[1]; }
  uint32_t GetTexturePairSecond() const { return textures_[2]; }
  uint32_t GetHalfTexture() const { return textures_[3]; }
  const KSMT::KS_VECTOR4AL& GetProjection(int32_t index) const { return projection_[index]; }
  const KSMT::KS_VECTOR4AL& GetPreviousShift() const { return previousShift_; }
  const KSMT::KS_VECTOR4AL& GetCurrentShift() const { return currentShift_; }
  const KSMT::KS_VECTOR4AL& GetShiftRow(int32_t row) const { return shiftRows_[row]; }
  uint8_t GetQualityFlag(int32_t index) const { return quality_[index]; }
  uint32_t GetHalfDepthTexture() const { return halfDepth_; }
  uint8_t GetFlag20() const { return flag20_; }
  const KSMT::KS_MATRIX44& GetCameraWorld() const { return cameraWorld_; }
  float GetFovRatio() const { return fovRatio_; }
  int8_t GetLodOffset() const { return lodOffset_; }
  const KSMT::KS_VECTOR4AL& GetRotation() const { return rotation_; }
  uint8_t GetFlag13() const { return flag13_; }
  const KSMT::KS_VECTOR4AL& GetVector(int32_t index) const { return vectors_[index]; }
  uint8_t GetAmbientOcclusion() const { return ambientOcclusion_; }
  uint8_t GetPostProcessMode() const { return postProcess_; }
  float GetValue(int32_t index) const { return values_[index]; }
  int32_t GetFrameCounter() const { return frameCounter_; }

private:
  void Register(uint32_t handle, int32_t slot);
  void Unregister(int32_t slot);
  void ShiftCamera(const KSMT::KS_VECTOR4AL& position);

  KSHG::HGEntity* slots_[kDrawEnvSlotCount] = {};
  float elapsed_ = 0.0f;
  KSMT::KS_MATRIX44 cascades_[kShadowCascadeMax];
  uint32_t shadowMap_ = 0;
  KSMT::KS_VECTOR4AL shadowParameters_[4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  uint32_t textures_[4] = {};
  KSMT::KS_VECTOR4AL projection_[2] = {};
  // Fixed at creation; nothing reads them yet.
  [[maybe_unused]] float constants_[2] = {1.0f, 2.0f};
  KSMT::KS_VECTOR4AL previousShift_ = {};
  KSMT::KS_VECTOR4AL currentShift_ = {};
  KSMT::KS_VECTOR4AL shiftRows_[3] = {};
  uint8_t quality_[2] = {};
  uint32_t halfDepth_ = 0;
  uint8_t flag20_ = 1;
  KSMT::KS_MATRIX44 cameraWorld_;
  float fovRatio_ = 1.0f;
  int8_t lodOffset_ = 0;
  KSMT::KS_VECTOR4AL rotation_ = {1, 0, 0, 0};
  uint8_t flag13_ = 0;
  KSMT::KS_VECTOR4AL vectors_[2] = {};
  uint8_t ambientOcclusion_ = 0;
  uint8_t postProcess_ = 0;
  float values_[4] = {0.18f, 0.04f, 0.2f, 3.0f};
  int32_t frameCounter_ = 0;
};

class DrawEnvManEntitySeed : public KSHG::HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

class DrawEnvMan {
public:
  // Creates the entity through the factory before any other game entity.
  explicit DrawEnvMan(PyrnEntityFactory& factory);
  // Destroys the atlases, unregisters every occupied slot and releases the
  // entity.
  virtual ~DrawEnvMan();
  DrawEnvMan(const DrawEnvMan&) = delete;
  DrawEnvMan& operator=(const DrawEnvMan&) = delete;

  // The single instance the game uses; Create replaces none that exists.
  static DrawEnvMan* Create(PyrnEntityFactory& factory);
  static void Destroy();

  uint32_t GetEntityHandle() const { return entity_; }
  // Slots outside 0 to 6 are ignored.
  void RegisterEntity(int32_t slot, uint32_t handle);
  void UnregisterEntity(int32_t slot);
  uint32_t GetRegisteredEntity(int32_t slot) const;

  void AddElapsedTime(float seconds);
  void AddTime(float seconds) { AddElapsedTime(seconds); }
  float GetElapsedTime() const { return elapsed_; }
  void SetShadowCascades(int32_t count);
  int32_t GetShadowCascadeCount() const { return cascadeCount_; }
  const DrawEnvRect& GetShadowCascadeRect(int32_t index) const { return cascadeRects_[index & 3]; }
  void SetSharedToneValue(float value) { tone_ = value; }
  float GetSharedToneValue() const { return tone_; }

  // One setter per value command.
  void SetCascadeMatrix(int32_t index, const KSMT::KS_MATRIX44& matrix);
  void SetShadowMapTexture(uint32_t handle);
  void SetShadowParameters(const KSMT::KS_VECTOR4AL (&parameters)[4]);
  void SetTexturePair(uint32_t first, uint32_t second);
  void SetQuarterTexture(uint32_t handle);
  void SetCameraPosition(const KSMT::KS_VECTOR4AL& position);
  void SetHalfTexture(uint32_t handle);
  void SetProjectionConstants(const KSMT::KS_VECTOR4AL& first, const KSMT::KS_VECTOR4AL& second);
  void SetRotation(const KSMT::KS_VECTOR4AL& rotation);
  void SetFrameCounter(int32_t counter);
  void SetFlag13(uint8_t flag);
  void SetVectorPair(const KSMT::KS_VECTOR4AL& first, const KSMT::KS_VECTOR4AL& second);
  void SetAmbientOcclusion(uint8_t flag);
  void SetPostProcessMode(uint8_t flag);
  void SetFourValues(float a, float b, float c, float d);
  void SetQualityFlags(uint8_t first, uint8_t second);
  void SetHalfDepthTexture(uint32_t handle);
  void SetFlag20(uint8_t flag);
  void SetCamera(const KSMT::KS_MATRIX44& world, float fovRatio, int8_t lodOffset);

  // An atlas of the format and width with one more reference on its texture,
  // or a new one of the count (256 when the count is not positive).
  LightProbeAtlas* FindOrCreateLightProbeAtlas(int32_t format, uint32_t width, int32_t cubeCount);
  // The key's slot in the atlas of the texture; 0 when none holds it.
  int32_t GetLightProbeAtlasValue(const void* texture, uint32_t key);
  size_t GetLightProbeAtlasCount() const { return atlases_.size(); }

  // The recording buffer the manager's commands go to.
  KSHG::HGCommandBuffer& GetCommandBuffer() const { return Buffer(); }

private:
  KSHG::HGCommandBuffer& Buffer() const;
  template <class T> void Send(uint32_t kind, const T& value, uint64_t alignment);

  PyrnEntityFactory& factory_;
  uint32_t entity_;
  uint32_t slots_[kDrawEnvSlotCount] = {};
  float elapsed_ = 0.0f;
  int32_t cascadeCount_ = 0;
  DrawEnvRect cascadeRects_[kShadowCascadeMax] = {};
  KSUT::KSVector<LightProbeAtlas*> atlases_;
  float tone_ = 0.0f;
};

// The single instance; null before Create and after Destroy.
DrawEnvMan* GetDrawEnvMan();

void RecordDrawEnvRegister(KSHG::HGCommandBuffer& buffer, uint32_t environment, uint32_t handle, int32_t slot);

} // namespace NS_PYRN
