#pragma once
// The camera entity: the render side of a camera. It holds the world, view
// and projection matrices (row vectors, translation in the last row), a
// snapshot of them, and two culling volumes: the frustum of the projection
// in camera space and the same volume in world space, which selectors cull
// against. The main thread changes it only through the recorded kinds
// below; every kind from 59 to 65 updates the world frustum.
//
// Contract: changed by command replay on the render thread, read while a
// plan runs (render thread and HG workers), never both at once. Payloads
// are not validated: degenerate values give non-finite matrices and
// frusta, which cull everything away without a crash.
#include <cstdint>

#include "engine/graphics/draw/HGRegion.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/system/HGPayload.h"
#include "engine/math/KSVector.h"

namespace KSHG {

template <> struct HGCommandPayload<kHGCommandCameraSnapshot> : HGPayloadLayout<> {};
// Vertical field of view (radians), aspect (width / height), near, far.
template <>
struct HGCommandPayload<kHGCommandCameraPerspective>
    : HGPayloadLayout<HGField<float, 4>, HGField<float, 4>, HGField<float, 4>, HGField<float, 4>> {};
// Top, bottom, left, right, near, far.
template <>
struct HGCommandPayload<kHGCommandCameraOrthographic>
    : HGPayloadLayout<HGField<float, 4>, HGField<float, 4>, HGField<float, 4>, HGField<float, 4>, HGField<float, 4>,
                      HGField<float, 4>> {};
// Eye, target, up.
template <>
struct HGCommandPayload<kHGCommandCameraLookAt>
    : HGPayloadLayout<HGField<KSMT::KS_VECTOR4AL, 16>, HGField<KSMT::KS_VECTOR4AL, 16>,
                      HGField<KSMT::KS_VECTOR4AL, 16>> {};
template <> struct HGCommandPayload<kHGCommandCameraSetWorld> : HGPayloadLayout<HGField<KSMT::KS_MATRIX44, 16>> {};
template <> struct HGCommandPayload<kHGCommandCameraSetView> : HGPayloadLayout<HGField<KSMT::KS_MATRIX44, 16>> {};
// Face index 0 to 5, near, far.
template <>
struct HGCommandPayload<kHGCommandCameraCubeFace>
    : HGPayloadLayout<HGField<uint32_t, 4>, HGField<float, 4>, HGField<float, 4>> {};
template <> struct HGCommandPayload<kHGCommandCameraSetPosition> : HGPayloadLayout<HGField<KSMT::KS_VECTOR4AL, 16>> {};

// Left-handed builders shared by the camera kinds.
KSMT::KS_MATRIX44 HGPerspectiveMatrix(float fieldOfView, float aspect, float nearZ, float farZ);
KSMT::KS_MATRIX44 HGOrthographicMatrix(float left, float right, float bottom, float top, float nearZ, float farZ);
KSMT::KS_MATRIX44 HGLookAtMatrix(const KSMT::KS_VECTOR4AL& eye, const KSMT::KS_VECTOR4AL& target,
                                 const KSMT::KS_VECTOR4AL& up);

class alignas(16) HGCameraEntity : public HGEntity {
public:
  static constexpr float kDefaultFieldOfView = 1.5707964f;
  static constexpr float kDefaultAspect = 1.7777778f;
  static constexpr float kDefaultNear = 0.1f;
  static constexpr float kDefaultFar = 1000.0f;

  // At the origin looking along +z with up +y: 90 degrees, 16:9, 0.1 to 1000.
  HGCameraEntity(HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;

  const KSMT::KS_MATRIX44& GetWorldMatrix() const { return world_; }
  const KSMT::KS_MATRIX44& GetViewMatrix() const { return view_; }
  const KSMT::KS_MATRIX44& GetProjectionMatrix() const { return projection_; }
  const KSMT::KS_MATRIX44& GetPreviousWorldMatrix() const { return previousWorld_; }
  const KSMT::KS_MATRIX44& GetPreviousViewMatrix() const { return previousView_; }
  const KSMT::KS_MATRIX44& GetPreviousProjectionMatrix() const { return previousProjection_; }
  bool HasSnapshot() const { return snapshot_ != 0; }
  const HGFrustum& GetLocalFrustum() const { return localFrustum_; }
  const HGFrustum& GetWorldFrustum() const { return worldFrustum_; }

private:
  bool RunCameraKind(uint32_t kind, HGCommandBuffer& reader);
  void SetProjection(const KSMT::KS_MATRIX44& projection);
  void SetView(const KSMT::KS_MATRIX44& view);
  void UpdateWorldFrustum();

  KSMT::KS_MATRIX44 world_;
  KSMT::KS_MATRIX44 view_;
  KSMT::KS_MATRIX44 projection_;
  KSMT::KS_MATRIX44 previousWorld_ = {};
  KSMT::KS_MATRIX44 previousView_ = {};
  KSMT::KS_MATRIX44 previousProjection_ = {};
  uint8_t snapshot_ = 0;
  HGFrustum localFrustum_;
  HGFrustum worldFrustum_;
};

class HGCameraEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// Main thread.
uint32_t CreateCameraEntity(HGSystem* system);
void RecordCameraSnapshot(HGCommandBuffer& buffer, uint32_t camera);
void RecordCameraPerspective(HGCommandBuffer& buffer, uint32_t camera, float fieldOfView, float aspect, float nearZ,
                             float farZ);
// Payload order: top, bottom, left, right, near, far. A screen camera of
// W x H pixels is top 0, bottom H, left 0, right W.
void RecordCameraOrthographic(HGCommandBuffer& buffer, uint32_t camera, float top, float bottom, float left,
                              float right, float nearZ, float farZ);
void RecordCameraLookAt(HGCommandBuffer& buffer, uint32_t camera, const KSMT::KS_VECTOR4AL& eye,
                        const KSMT::KS_VECTOR4AL& target, const KSMT::KS_VECTOR4AL& up);
void RecordCameraWorldMatrix(HGCommandBuffer& buffer, uint32_t camera, const KSMT::KS_MATRIX44& world);
void RecordCameraViewMatrix(HGCommandBuffer& buffer, uint32_t camera, const KSMT::KS_MATRIX44& view);
void RecordCameraCubeFace(HGCommandBuffer& buffer, uint32_t camera, uint32_t face, float nearZ, float farZ);
void RecordCameraPosition(HGCommandBuffer& buffer, uint32_t camera, const KSMT::KS_VECTOR4AL& position);

} // namespace KSHG
