// This file implements the camera entity: its matrix builders, its command
// kinds and the culling frusta.
#include "engine/graphics/draw/HGCameraEntity.h"

#include <cmath>
#include <tuple>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGCameraEntity, "HGCameraEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGCameraEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGCameraEntitySeed, "HGCameraEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGCameraEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

namespace {

using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;

KS_VECTOR4AL Sub(const KS_VECTOR4AL& a, const KS_VECTOR4AL& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
KS_VECTOR4AL Cross(const KS_VECTOR4AL& a, const KS_VECTOR4AL& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
float Dot(const KS_VECTOR4AL& a, const KS_VECTOR4AL& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
KS_VECTOR4AL Normalize(const KS_VECTOR4AL& a) {
  const float length = std::sqrt(Dot(a, a));
  return {a.x / length, a.y / length, a.z / length, 0.0f};
}

struct CubeFace {
  KS_VECTOR4AL direction;
  KS_VECTOR4AL up;
};

constexpr CubeFace kCubeFaces[6] = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}},  {{-1, 0, 0, 0}, {0, 1, 0, 0}}, {{0, 1, 0, 0}, {0, 0, -1, 0}},
    {{0, -1, 0, 0}, {0, 0, 1, 0}}, {{0, 0, 1, 0}, {0, 1, 0, 0}},  {{0, 0, -1, 0}, {0, 1, 0, 0}},
};

template <uint32_t Kind> bool ReadPayload(HGCommandBuffer& reader, typename HGCommandPayload<Kind>::Values& values) {
  return HGCommandPayload<Kind>::Read(reader, values);
}

} // namespace

KS_MATRIX44 HGPerspectiveMatrix(float fieldOfView, float aspect, float nearZ, float farZ) {
  const float f = 1.0f / std::tan(fieldOfView * 0.5f);
  const float depth = farZ / (farZ - nearZ);
  return {{{f / aspect, 0, 0, 0}, {0, f, 0, 0}, {0, 0, depth, 1}, {0, 0, -nearZ * depth, 0}}};
}

KS_MATRIX44 HGOrthographicMatrix(float left, float right, float bottom, float top, float nearZ, float farZ) {
  return {{{2.0f / (right - left), 0, 0, 0},
           {0, 2.0f / (top - bottom), 0, 0},
           {0, 0, 1.0f / (farZ - nearZ), 0},
           {(left + right) / (left - right), (top + bottom) / (bottom - top), nearZ / (nearZ - farZ), 1}}};
}

KS_MATRIX44 HGLookAtMatrix(const KS_VECTOR4AL& eye, const KS_VECTOR4AL& target, const KS_VECTOR4AL& up) {
  const KS_VECTOR4AL z = Normalize(Sub(target, eye));
  const KS_VECTOR4AL x = Normalize(Cross(up, z));
  const KS_VECTOR4AL y = Cross(z, x);
  return {{{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0}, {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}}};
}

HGCameraEntity::HGCameraEntity(HGSystem* system, uint32_t handle) : HGEntity(system, handle) {
  SetView(HGLookAtMatrix({0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 0}));
  SetProjection(HGPerspectiveMatrix(kDefaultFieldOfView, kDefaultAspect, kDefaultNear, kDefaultFar));
  UpdateWorldFrustum();
}

KSRF::KSRuntimeClass* HGCameraEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCameraEntity>::GetInstance();
}

void HGCameraEntity::SetProjection(const KS_MATRIX44& projection) {
  projection_ = projection;
  localFrustum_.SetFromProjection(projection);
}

// A rigid view: the world matrix is its rigid inverse.
void HGCameraEntity::SetView(const KS_MATRIX44& view) {
  view_ = view;
  KSMT::MatrixRigidInverse44(&world_, view);
}

void HGCameraEntity::UpdateWorldFrustum() {
  worldFrustum_ = localFrustum_;
  worldFrustum_.Transform(world_);
}

bool HGCameraEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind < kHGCommandCameraSnapshot || kind > kHGCommandCameraSetPosition)
    return HGEntity::ExecuteBasicCommand(kind, reader);
  if (kind == kHGCommandCameraSnapshot) {
    if (!snapshot_) {
      previousWorld_ = world_;
      previousView_ = view_;
      previousProjection_ = projection_;
      snapshot_ = 1;
    }
    return true;
  }
  if (!RunCameraKind(kind, reader)) return false;
  UpdateWorldFrustum();
  return true;
}

bool HGCameraEntity::RunCameraKind(uint32_t kind, HGCommandBuffer& reader) {
  switch (kind) {
  case kHGCommandCameraPerspective: {
    HGCommandPayload<kHGCommandCameraPerspective>::Values v;
    if (!ReadPayload<kHGCommandCameraPerspective>(reader, v)) return false;
    SetProjection(HGPerspectiveMatrix(std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)));
    return true;
  }
  case kHGCommandCameraOrthographic: {
    HGCommandPayload<kHGCommandCameraOrthographic>::Values v;
    if (!ReadPayload<kHGCommandCameraOrthographic>(reader, v)) return false;
    const auto [top, bottom, left, right, nearZ, farZ] = v;
    SetProjection(HGOrthographicMatrix(left, right, bottom, top, nearZ, farZ));
    return true;
  }
  case kHGCommandCameraLookAt: {
    HGCommandPayload<kHGCommandCameraLookAt>::Values v;
    if (!ReadPayload<kHGCommandCameraLookAt>(reader, v)) return false;
    SetView(HGLookAtMatrix(std::get<0>(v), std::get<1>(v), std::get<2>(v)));
    return true;
  }
  case kHGCommandCameraSetWorld: {
    HGCommandPayload<kHGCommandCameraSetWorld>::Values v;
    if (!ReadPayload<kHGCommandCameraSetWorld>(reader, v)) return false;
    world_ = std::get<0>(v);
    KSMT::MatrixInverse44(&view_, nullptr, world_);
    return true;
  }
  case kHGCommandCameraSetView: {
    HGCommandPayload<kHGCommandCameraSetView>::Values v;
    if (!ReadPayload<kHGCommandCameraSetView>(reader, v)) return false;
    view_ = std::get<0>(v);
    KSMT::MatrixInverse44(&world_, nullptr, view_);
    return true;
  }
  case kHGCommandCameraCubeFace: {
    HGCommandPayload<kHGCommandCameraCubeFace>::Values v;
    if (!ReadPayload<kHGCommandCameraCubeFace>(reader, v)) return false;
    const auto [face, nearZ, farZ] = v;
    // A face outside 0 to 5 names no direction: the command changes nothing.
    if (face >= 6) return true;
    const KS_VECTOR4AL p = world_.r[3];
    const CubeFace& f = kCubeFaces[face];
    const KS_VECTOR4AL target = {p.x + f.direction.x, p.y + f.direction.y, p.z + f.direction.z, 1.0f};
    SetView(HGLookAtMatrix(p, target, f.up));
    SetProjection(HGPerspectiveMatrix(kDefaultFieldOfView, 1.0f, nearZ, farZ));
    return true;
  }
  case kHGCommandCameraSetPosition: {
    HGCommandPayload<kHGCommandCameraSetPosition>::Values v;
    if (!ReadPayload<kHGCommandCameraSetPosition>(reader, v)) return false;
    const KS_VECTOR4AL p = std::get<0>(v);
    world_.r[3] = p;
    view_.r[3].x = -Dot(p, world_.r[0]);
    view_.r[3].y = -Dot(p, world_.r[1]);
    view_.r[3].z = -Dot(p, world_.r[2]);
    return true;
  }
  default:
    return false;
  }
}

KSRF::KSRuntimeClass* HGCameraEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCameraEntitySeed>::GetInstance();
}
HGEntity* HGCameraEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGCameraEntity>(system, handle);
}

uint32_t CreateCameraEntity(HGSystem* system) { return HGRecordCreate<HGCameraEntitySeed>(system, {}); }

void RecordCameraSnapshot(HGCommandBuffer& buffer, uint32_t camera) {
  HGRecordCommand<kHGCommandCameraSnapshot>(buffer, camera);
}
void RecordCameraPerspective(HGCommandBuffer& buffer, uint32_t camera, float fieldOfView, float aspect, float nearZ,
                             float farZ) {
  HGRecordCommand<kHGCommandCameraPerspective>(buffer, camera, fieldOfView, aspect, nearZ, farZ);
}
void RecordCameraOrthographic(HGCommandBuffer& buffer, uint32_t camera, float top, float bottom, float left,
                              float right, float nearZ, float farZ) {
  HGRecordCommand<kHGCommandCameraOrthographic>(buffer, camera, top, bottom, left, right, nearZ, farZ);
}
void RecordCameraLookAt(HGCommandBuffer& buffer, uint32_t camera, const KS_VECTOR4AL& eye, const KS_VECTOR4AL& target,
                        const KS_VECTOR4AL& up) {
  HGRecordCommand<kHGCommandCameraLookAt>(buffer, camera, eye, target, up);
}
void RecordCameraWorldMatrix(HGCommandBuffer& buffer, uint32_t camera, const KS_MATRIX44& world) {
  HGRecordCommand<kHGCommandCameraSetWorld>(buffer, camera, world);
}
void RecordCameraViewMatrix(HGCommandBuffer& buffer, uint32_t camera, const KS_MATRIX44& view) {
  HGRecordCommand<kHGCommandCameraSetView>(buffer, camera, view);
}
void RecordCameraCubeFace(HGCommandBuffer& buffer, uint32_t camera, uint32_t face, float nearZ, float farZ) {
  HGRecordCommand<kHGCommandCameraCubeFace>(buffer, camera, face, nearZ, farZ);
}
void RecordCameraPosition(HGCommandBuffer& buffer, uint32_t camera, const KS_VECTOR4AL& position) {
  HGRecordCommand<kHGCommandCameraSetPosition>(buffer, camera, position);
}

} // namespace KSHG
