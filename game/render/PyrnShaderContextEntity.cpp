// This file implements the game's shader contexts: the constants they hold
// and widen the upload for, the per-frame command, their writers, seeds,
// creation recorders and runtime classes.
#include "game/render/PyrnShaderContextEntity.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <xmmintrin.h>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/KSTrace.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/DrawParamManEntity.h"
#include "game/render/HgMan.h"
#include "game/render/PyrnConstantRegisters.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/PyrnPassShaderConstantEntity.h"
#include "game/render/PyrnShaderConstantEntity.h"
#include "game/render/ShaderMan.h"
#include "game/render/ShaderManEntity.h"

namespace NS_PYRN {

namespace {

using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;
using KSMT::Matrix34;

constexpr const char* kTrace = "ShaderContext";

KS_VECTOR4AL Add(const KS_VECTOR4AL& a, const KS_VECTOR4AL& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

KS_VECTOR4AL IntVector(int32_t x, int32_t y, int32_t z, int32_t w) {
  const int32_t lanes[4] = {x, y, z, w};
  KS_VECTOR4AL v;
  std::memcpy(&v, lanes, sizeof v);
  return v;
}

// A texture slot as the shaders count them: 0 for none, else the slot + 1.
float SlotOrNone(int32_t slot) { return slot < 0 ? 0.0f : static_cast<float>(slot) + 1.0f; }

template <class T> T* RegisteredAs(DrawEnvManEntity* environment, int32_t slot) {
  KSHG::HGEntity* entity = environment ? environment->GetRegisteredEntity(slot) : nullptr;
  if (!entity || !entity->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<T>::GetInstance())) return nullptr;
  return static_cast<T*>(entity);
}

template <class T> T* HeldAs(KSHG::HGShaderConstantEntity* entity) {
  if (!entity || !entity->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<T>::GetInstance())) return nullptr;
  return static_cast<T*>(entity);
}

const Matrix34 kIdentity34 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

void StoreRows(uint8_t (*bank)[16], uint32_t reg, const Matrix34& m, const KS_VECTOR4AL* shift) {
  if (!shift) {
    std::memcpy(bank[reg], m.m, sizeof m.m);
    return;
  }
  for (uint32_t row = 0; row < 3; ++row) {
    const float out[4] = {m.m[row][0] + shift[row].x, m.m[row][1] + shift[row].y, m.m[row][2] + shift[row].z,
                          m.m[row][3] + shift[row].w};
    std::memcpy(bank[reg + row], out, sizeof out);
  }
}

// parent x bone (the bone applies first) plus the shift rows, straight into
// three registers: the palette's inner loop, so it keeps the product in
// vector registers instead of going through a temporary. The sums run in
// the order of MultiplyMatrix34, so the results are the same bits.
void StoreParentProduct(uint8_t (*out)[16], const Matrix34& bone, const Matrix34& parent, const KS_VECTOR4AL* shift) {
  const __m128 r0 = _mm_loadu_ps(bone.m[0]);
  const __m128 r1 = _mm_loadu_ps(bone.m[1]);
  const __m128 r2 = _mm_loadu_ps(bone.m[2]);
  for (int32_t i = 0; i < 3; ++i) {
    const float* p = parent.m[i];
    __m128 sum = _mm_add_ps(_mm_mul_ps(r0, _mm_set1_ps(p[0])), _mm_mul_ps(r1, _mm_set1_ps(p[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(r2, _mm_set1_ps(p[2])));
    sum = _mm_add_ps(sum, _mm_set_ps(p[3], 0.0f, 0.0f, 0.0f));
    if (shift) sum = _mm_add_ps(sum, _mm_loadu_ps(&shift[i].x));
    _mm_storeu_ps(reinterpret_cast<float*>(out[i]), sum);
  }
}

// The model contexts' environment, shader manager and first registers.
struct ModelContextParts {
  DrawEnvManEntity* environment;
  ShaderManEntity* shaders;
};

ModelContextParts ResolveModelContext(KSHG::HGSystem* system, int32_t environmentHandle) {
  ModelContextParts parts{};
  parts.environment = KSHG::HGFindEntity<DrawEnvManEntity>(system, static_cast<uint32_t>(environmentHandle));
  if (parts.environment) parts.environment->AddRef();
  parts.shaders = RegisteredAs<ShaderManEntity>(parts.environment, kDrawEnvSlotShader);
  // Without a registered manager (no draw environment yet) the shader
  // manager's own handle still leads to its table.
  if (!parts.shaders) parts.shaders = FindShaderManEntity(system);
  return parts;
}

void InitCachedRecords(PyrnCachedRegisterRecord (&records)[4], uint8_t viewClip, uint8_t localWorld) {
  for (int32_t i = 0; i < 4; ++i)
    records[i] = {viewClip, localWorld, static_cast<uint8_t>(i == 0 ? 1 : 2)};
}

uint8_t StartRegisterOr(KSHG::HGShaderConstantEntity* held, uint8_t fallback) {
  if (auto* m = HeldAs<ShaderConstant_WorldViewClipMtxEntity>(held)) return static_cast<uint8_t>(m->GetStartRegister());
  if (auto* m = HeldAs<ShaderConstant_LocalWorldMtxEntity>(held)) return static_cast<uint8_t>(m->GetStartRegister());
  if (auto* m = HeldAs<ShaderConstant_LocalWorldMtx_WithPrevEntity>(held))
    return static_cast<uint8_t>(m->GetStartRegister());
  return fallback;
}

bool BoneSlot(int32_t index) { return index >= 0 && index < kPyrnBonePaletteMax; }

void AddShiftRows(Matrix34& m, const KS_VECTOR4AL (&shift)[3]) {
  for (int32_t row = 0; row < 3; ++row) {
    m.m[row][0] += shift[row].x;
    m.m[row][1] += shift[row].y;
    m.m[row][2] += shift[row].z;
    m.m[row][3] += shift[row].w;
  }
}

// The camera-shift rows of the environment when shifting applies, else null
// (zero rows add nothing).
const KS_VECTOR4AL* ActiveShiftRows(DrawEnvManEntity* environment, bool shift, KS_VECTOR4AL (&rows)[3]) {
  if (!shift || !environment || !IsModelShiftActive()) return nullptr;
  for (int32_t row = 0; row < 3; ++row)
    rows[row] = environment->GetShiftRow(row);
  return rows;
}

void WriteTexScroll(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) {
  WriteVertexRegister(*context, 25, v);
  WriteVertexRegister(*context, 26, {v.x, v.y, v.x, v.y});
}

void WriteTexScrollFromTime(KSHG::HGDrawContext* context, const KS_VECTOR4AL (&rows)[3], float t) {
  WriteVertexRegister(*context, 25, {rows[0].x * t, rows[0].y * t, rows[0].z * t, rows[0].w * t});
  WriteVertexRegister(*context, 26, {rows[1].x * t, rows[1].y * t, rows[2].x * t, rows[2].y * t});
}

void WriteViewProjBoth(KSHG::HGDrawContext* context, const KS_MATRIX44& m) {
  StoreVertexTransposed(context, 0, m);
  StorePixelTransposed(context, 63, m);
}

void WriteCameraPosition(KSHG::HGDrawContext* context, const KS_MATRIX44& m) { WriteVertexRegister(*context, 4, m[3]); }

void WriteShiftedRows(KSHG::HGDrawContext* context, uint32_t reg, const Matrix34& m, const KS_VECTOR4AL* shift) {
  StoreRows(context->GetConstantStaging().vertexBank, reg, m, shift);
}

bool WriteWindThrough(ShaderConstant_WindParamEntity* wind, KSHG::HGDrawContext* context,
                      const PyrnMaterialWind& material) {
  if (!material.enabled || !wind) return false;
  wind->WriteWind(context, material);
  return true;
}

} // namespace

// Tuning.

PyrnShaderContextTuning::PyrnShaderContextTuning() {
  // Categories past the known ones keep their colour.
  constexpr float kKnown[] = {1.6f, 3.0f, 3.0f, 3.0f, 1.5f};
  for (int32_t i = 0; i < kPyrnPointLightScaleCount; ++i)
    pointLightScale[i].store(i < static_cast<int32_t>(std::size(kKnown)) ? kKnown[i] : 1.0f);
}

PyrnShaderContextTuning& GetShaderContextTuning() {
  static PyrnShaderContextTuning tuning;
  return tuning;
}

// Register stores.

namespace {
void StoreTransposed(uint8_t (*bank)[16], uint32_t reg, const KS_MATRIX44& m) {
  KS_MATRIX44 t;
  KSMT::MatrixTranspose44(&t, m);
  std::memcpy(bank[reg], &t, sizeof t);
}
} // namespace

void StoreVertexTransposed(KSHG::HGDrawContext* context, uint32_t reg, const KS_MATRIX44& m) {
  StoreTransposed(context->GetConstantStaging().vertexBank, reg, m);
}

void StorePixelTransposed(KSHG::HGDrawContext* context, uint32_t reg, const KS_MATRIX44& m) {
  StoreTransposed(context->GetConstantStaging().pixelBank, reg, m);
}

void StoreVertexRows34(KSHG::HGDrawContext* context, uint32_t reg, const Matrix34& m) {
  StoreRows(context->GetConstantStaging().vertexBank, reg, m, nullptr);
}

int32_t WriteBonePalette(uint8_t (*bank)[16], uint32_t first, const PyrnBonePalette& bones, const PyrnMeshBones& mesh,
                         const PyrnBoneRemap* remap, const KS_VECTOR4AL* shift, const Matrix34* parent) {
  int32_t n = mesh.boneIndices ? mesh.boneCount : 0;
  if (n > kPyrnBonePaletteMax) {
    // More bones than the file holds would write past the register files.
    if (!mesh.overLimitLogged.exchange(true, std::memory_order_relaxed))
      KSTraceCategory(kTrace, "mesh of %d bones: palette cut to %d", n, kPyrnBonePaletteMax);
    n = kPyrnBonePaletteMax;
  }
  const int16_t* remapIndices = remap ? remap->indices : nullptr;
  const int32_t remapCount = remapIndices ? remap->count : 0;
  const Matrix34* palette = bones.bones;
  const int32_t paletteCount = palette ? bones.count : 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t b = mesh.boneIndices[k];
    if (remap) b = b >= 0 && b < remapCount ? remapIndices[b] : -1;
    const uint32_t reg = first + 3 * static_cast<uint32_t>(k);
    if (b < 0 || b >= paletteCount) {
      StoreRows(bank, reg, kIdentity34, nullptr);
      continue;
    }
    if (!parent) {
      StoreRows(bank, reg, palette[b], shift);
      continue;
    }
    StoreParentProduct(bank + reg, palette[b], *parent, shift);
  }
  return n;
}

ShaderManEntity* FindShaderManEntity(KSHG::HGSystem* system) {
  ShaderMan* man = ShaderMan::GetInstance();
  return man ? KSHG::HGFindEntity<ShaderManEntity>(system, man->GetEntityHandle()) : nullptr;
}

bool IsModelShiftActive() { return HgMan::Exists() && HgMan::IsModelMatrixShiftOnCamPos(); }

KSRF::KSRuntimeClass* PyrnPointLightSource::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnPointLightSource>::GetInstance();
}

// The context base.

KSRF::KSRuntimeClass* PyrnShaderContextEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderContextEntity>::GetInstance();
}

bool PyrnShaderContextEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer&) {
  if (kind != kPyrnCommandShaderContextUpdate) return false;
  UpdateFrame();
  return true;
}

PyrnShaderContextEntity::~PyrnShaderContextEntity() {
  for (int32_t i = 0; i < heldCount_; ++i)
    if (held_[i]) held_[i]->Release();
}

void PyrnShaderContextEntity::HoldConstants(ShaderManEntity* shaders, const int32_t* slots, int32_t count) {
  heldCount_ = std::min(count, kMaxHeld);
  for (int32_t i = 0; i < heldCount_; ++i) {
    held_[i] = shaders ? shaders->GetShaderConstant(slots[i]) : nullptr;
    if (held_[i]) held_[i]->AddRef();
  }
}

void PyrnShaderContextEntity::Widen(KSHG::HGDrawContext* context, int32_t count) const {
  KSHG::HGShaderConstantStaging& staging = context->GetConstantStaging();
  for (int32_t i = 0; i < count && i < heldCount_; ++i) {
    if (!held_[i]) continue;
    staging.vertexCount = std::max(staging.vertexCount, held_[i]->GetVertexRegisterCount());
    staging.pixelCount = std::max(staging.pixelCount, held_[i]->GetFragmentRegisterCount());
  }
}

// Debug font, debug primitives and menus.

ShaderContext_DbgFontEntity::ShaderContext_DbgFontEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderContextEntity(system, handle) {
  constexpr int32_t kSlots[] = {1};
  HoldConstants(FindShaderManEntity(system), kSlots, 1);
}
void ShaderContext_DbgFontEntity::Bind(KSHG::HGDrawContext* context, uint32_t, uint32_t) { Widen(context, 1); }
void ShaderContext_DbgFontEntity::SetViewProjMatrix(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StoreVertexTransposed(context, 0, m);
}
void ShaderContext_DbgFontEntity::SetWorldMatrix(KSHG::HGDrawContext* context, const Matrix34& m) const {
  StoreVertexRows34(context, 8, m);
}

ShaderContext_DbgPrimEntity::ShaderContext_DbgPrimEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderContextEntity(system, handle) {
  constexpr int32_t kSlots[] = {2};
  HoldConstants(FindShaderManEntity(system), kSlots, 1);
}
void ShaderContext_DbgPrimEntity::Bind(KSHG::HGDrawContext* context, uint32_t, uint32_t) { Widen(context, 1); }
void ShaderContext_DbgPrimEntity::SetViewProjMatrix(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StoreVertexTransposed(context, 0, m);
}
void ShaderContext_DbgPrimEntity::SetWorldMatrix(KSHG::HGDrawContext* context, const Matrix34& m) const {
  StoreVertexRows34(context, 8, m);
}
void ShaderContext_DbgPrimEntity::SetColors(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                            const KS_VECTOR4AL& b) const {
  WriteVertexRegister(*context, 12, a);
  WriteVertexRegister(*context, 13, b);
}

ShaderContext_MenuEntity::ShaderContext_MenuEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderContextEntity(system, handle) {
  constexpr int32_t kSlots[] = {3};
  HoldConstants(FindShaderManEntity(system), kSlots, 1);
}
void ShaderContext_MenuEntity::Bind(KSHG::HGDrawContext* context, uint32_t, uint32_t) { Widen(context, 1); }
void ShaderContext_MenuEntity::SetViewProjMatrix(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StoreVertexTransposed(context, 0, m);
}
void ShaderContext_MenuEntity::SetWorldMatrix(KSHG::HGDrawContext* context, const Matrix34& m) const {
  StoreVertexRows34(context, 28, m);
}
void ShaderContext_MenuEntity::SetFadeFactor(KSHG::HGDrawContext* context, float f, float g) const {
  const KS_VECTOR4AL v = {f, 1.0f - f, g, 0.0f};
  WriteVertexRegister(*context, 4, v);
  WritePixelRegister(*context, 0, v);
}

// Post-process filters.

ShaderContext_MH_FilterEntity::ShaderContext_MH_FilterEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderContextEntity(system, handle) {
  constexpr int32_t kSlots[] = {4, 5, 18};
  HoldConstants(FindShaderManEntity(system), kSlots, 3);
  dof_ = HeldAs<ShaderConstant_DofParamEntity>(GetHeldConstant(2));
}
void ShaderContext_MH_FilterEntity::Bind(KSHG::HGDrawContext* context, uint32_t, uint32_t) { Widen(context, 3); }
void ShaderContext_MH_FilterEntity::SetViewProjMatrix(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  WriteViewProjBoth(context, m);
}
void ShaderContext_MH_FilterEntity::SetCameraPosition(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  WriteCameraPosition(context, m);
}

#define PYRN_FILTER_VECTOR(N)                                                                                          \
  void ShaderContext_MH_FilterEntity::SetFilterParamC##N(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {  \
    WritePixelRegister(*context, N, v);                                                                                \
  }
PYRN_FILTER_VECTOR(7)
PYRN_FILTER_VECTOR(8)
PYRN_FILTER_VECTOR(9)
PYRN_FILTER_VECTOR(10)
PYRN_FILTER_VECTOR(21)
PYRN_FILTER_VECTOR(54)
PYRN_FILTER_VECTOR(55)
PYRN_FILTER_VECTOR(56)
PYRN_FILTER_VECTOR(57)
PYRN_FILTER_VECTOR(66)
PYRN_FILTER_VECTOR(67)
PYRN_FILTER_VECTOR(72)
PYRN_FILTER_VECTOR(73)
#undef PYRN_FILTER_VECTOR

void ShaderContext_MH_FilterEntity::SetFilterParamC11C71(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                         const KS_VECTOR4AL& b) const {
  WritePixelRegister(*context, 11, a);
  WritePixelRegister(*context, 71, b);
}
void ShaderContext_MH_FilterEntity::SetFilterParamC12(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {
  WriteVertexRegister(*context, 12, v);
  WritePixelRegister(*context, 12, v);
}
void ShaderContext_MH_FilterEntity::SetFilterParams13To20(KSHG::HGDrawContext* context, const KS_VECTOR4AL* p) const {
  if (!p) return;
  for (uint32_t i = 0; i < 8; ++i)
    WritePixelRegister(*context, 13 + i, p[i]);
}
void ShaderContext_MH_FilterEntity::SetSampleOffsets(KSHG::HGDrawContext* context, const void* p, int32_t count) const {
  const int32_t n = p ? std::clamp(count, 0, kPyrnFilterSampleMax) : 0;
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (int32_t i = 0; i < n; ++i)
    std::memcpy(context->GetConstantStaging().pixelBank[22 + i], bytes + 32 * i, 16);
}
void ShaderContext_MH_FilterEntity::SetSampleWeights(KSHG::HGDrawContext* context, const KS_VECTOR4AL* p,
                                                     int32_t count) const {
  const int32_t n = p ? std::clamp(count, 0, kPyrnFilterSampleMax) : 0;
  for (int32_t i = 0; i < n; ++i)
    WritePixelRegister(*context, 38 + static_cast<uint32_t>(i), p[i]);
}
void ShaderContext_MH_FilterEntity::SetFilterMatrix(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StorePixelTransposed(context, 58, m);
}
void ShaderContext_MH_FilterEntity::SetFilterParamC68(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                      const KS_VECTOR4AL& b) const {
  WriteVertexRegister(*context, 68, a);
  WritePixelRegister(*context, 68, b);
}
void ShaderContext_MH_FilterEntity::SetFilterParamC69C70(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                         const KS_VECTOR4AL& b) const {
  WritePixelRegister(*context, 69, a);
  WritePixelRegister(*context, 70, b);
}
void ShaderContext_MH_FilterEntity::SetFilterParamC80(KSHG::HGDrawContext* context, float value) const {
  WritePixelRegister(*context, 80, {value, 0.0f, 0.0f, 0.0f});
}
void ShaderContext_MH_FilterEntity::SetFilterFlagC81(KSHG::HGDrawContext* context, int32_t value) const {
  WritePixelRegister(*context, 81, IntVector(value, value & 1, 0, 0));
}
bool ShaderContext_MH_FilterEntity::SetDofParams(KSHG::HGDrawContext* context, const KS_VECTOR4AL& brightness,
                                                 const KS_VECTOR4AL& contrast) const {
  if (!dof_) return false;
  dof_->WriteColorMatrix(*context, brightness, contrast);
  return true;
}
void ShaderContext_MH_FilterEntity::SetDofMatrices(KSHG::HGDrawContext* context, const KS_MATRIX44& a,
                                                   const KS_MATRIX44& b, const KS_VECTOR4AL& p) const {
  StorePixelTransposed(context, 58, a);
  StorePixelTransposed(context, 74, b);
  WritePixelRegister(*context, 78, p);
}

// Deferred lighting.

ShaderContext_MH_DeferredLightingEntity::ShaderContext_MH_DeferredLightingEntity(KSHG::HGSystem* system,
                                                                                 uint32_t handle)
    : PyrnShaderContextEntity(system, handle) {
  constexpr int32_t kSlots[] = {4, 26};
  HoldConstants(FindShaderManEntity(system), kSlots, 2);
}
void ShaderContext_MH_DeferredLightingEntity::Bind(KSHG::HGDrawContext* context, uint32_t, uint32_t) {
  Widen(context, 2);
}
void ShaderContext_MH_DeferredLightingEntity::SetViewProjMatrix(KSHG::HGDrawContext* context,
                                                                const KS_MATRIX44& m) const {
  WriteViewProjBoth(context, m);
}
void ShaderContext_MH_DeferredLightingEntity::SetPsMatrixC0(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StorePixelTransposed(context, 0, m);
}
void ShaderContext_MH_DeferredLightingEntity::SetPsPositionC4(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v,
                                                              const KS_VECTOR4AL& shift) const {
  WritePixelRegister(*context, 4, IsModelShiftActive() ? Add(v, shift) : v);
}
void ShaderContext_MH_DeferredLightingEntity::SetInvTargetSize(KSHG::HGDrawContext* context,
                                                               const KS_VECTOR4AL& v) const {
  WritePixelRegister(*context, 5, v);
}
void ShaderContext_MH_DeferredLightingEntity::SetTextureSlots(KSHG::HGDrawContext* context, int32_t x, int32_t y,
                                                              int32_t z) const {
  WritePixelRegister(*context, 6, {SlotOrNone(x), SlotOrNone(y), SlotOrNone(z), 1.0f});
}
void ShaderContext_MH_DeferredLightingEntity::SetLightParamC7(KSHG::HGDrawContext* context, float value) const {
  WritePixelRegister(*context, 7, {value, 0.0f, 0.0f, 0.0f});
}
void ShaderContext_MH_DeferredLightingEntity::SetShadowCascadeMatrix(KSHG::HGDrawContext* context, int32_t index,
                                                                     const KS_MATRIX44& m) const {
  if (index < 0 || index >= kPyrnShadowCascadeMax) return;
  StorePixelTransposed(context, 11 + 4 * static_cast<uint32_t>(index), m);
}
void ShaderContext_MH_DeferredLightingEntity::SetShadowCascadeRect(KSHG::HGDrawContext* context, int32_t index,
                                                                   const KS_VECTOR4AL& rect) const {
  if (index < 0 || index >= kPyrnShadowCascadeMax) return;
  WritePixelRegister(*context, 27 + static_cast<uint32_t>(index), rect);
}
void ShaderContext_MH_DeferredLightingEntity::SetLightParamC10(KSHG::HGDrawContext* context,
                                                               const KS_VECTOR4AL& v) const {
  WritePixelRegister(*context, 10, v);
}
void ShaderContext_MH_DeferredLightingEntity::SetLightParamC8C31(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                                 const KS_VECTOR4AL& b) const {
  WritePixelRegister(*context, 8, a);
  WritePixelRegister(*context, 31, b);
}
void ShaderContext_MH_DeferredLightingEntity::SetLightParamC9(KSHG::HGDrawContext* context,
                                                              const KS_VECTOR4AL& v) const {
  WritePixelRegister(*context, 9, v);
}
void ShaderContext_MH_DeferredLightingEntity::SetLightParamC32(KSHG::HGDrawContext* context,
                                                               const KS_VECTOR4AL& v) const {
  WritePixelRegister(*context, 32, v);
}
void ShaderContext_MH_DeferredLightingEntity::SetLightParamC33C34(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                                  const KS_VECTOR4AL& b) const {
  WritePixelRegister(*context, 33, a);
  WritePixelRegister(*context, 34, b);
}
void ShaderContext_MH_DeferredLightingEntity::SetLightParamC35C37(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                                  const KS_VECTOR4AL& b, const KS_VECTOR4AL& c) const {
  WritePixelRegister(*context, 35, a);
  WritePixelRegister(*context, 36, b);
  WritePixelRegister(*context, 37, c);
}
void ShaderContext_MH_DeferredLightingEntity::SetLightColorAndScale(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                                    const KS_VECTOR4AL& v) const {
  const float s = GetShaderContextTuning().lightColorScale.load(std::memory_order_relaxed);
  WritePixelRegister(*context, 38, a);
  WritePixelRegister(*context, 39, {v.x, v.y, v.z, v.w * s});
}

// Models.

ShaderContext_FlverEntity::ShaderContext_FlverEntity(KSHG::HGSystem* system, uint32_t handle, int32_t environment)
    : PyrnShaderContextEntity(system, handle) {
  const ModelContextParts parts = ResolveModelContext(system, environment);
  environment_ = parts.environment;
  shaders_ = parts.shaders;
  HoldConstants(shaders_, kHeldSlots, 13);
  viewClipFirst_ = StartRegisterOr(GetHeldConstant(0), 0);
  localWorldFirst_ = StartRegisterOr(GetHeldConstant(2), kPyrnBoneFirstRegister);
  wind_ = HeldAs<ShaderConstant_WindParamEntity>(GetHeldConstant(11));
  dirLight_ = HeldAs<ShaderConstant_DirLightEntity>(GetHeldConstant(3));
  fog_ = HeldAs<ShaderConstant_FogEntity>(GetHeldConstant(4));
  scattering_ = HeldAs<ShaderConstant_LightScatteringEntity>(GetHeldConstant(5));
  ghost_ = HeldAs<ShaderConstant_GhostParamEntity>(GetHeldConstant(9));
  InitCachedRecords(cached_, viewClipFirst_, localWorldFirst_);
}
ShaderContext_FlverEntity::~ShaderContext_FlverEntity() {
  if (environment_) environment_->Release();
}
void ShaderContext_FlverEntity::Bind(KSHG::HGDrawContext* context, uint32_t, uint32_t) { Widen(context, 13); }
DrawParamManEntity* ShaderContext_FlverEntity::GetDrawParamEntity() const {
  return RegisteredAs<DrawParamManEntity>(environment_, kDrawEnvSlotDrawParam);
}

void ShaderContext_FlverEntity::ShiftRows(KS_VECTOR4AL (&rows)[3], bool shift) const {
  if (!ActiveShiftRows(environment_, shift, rows))
    for (KS_VECTOR4AL& row : rows)
      row = {};
}

void ShaderContext_FlverEntity::SetViewProjMatrix(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  WriteViewProjBoth(context, m);
}
void ShaderContext_FlverEntity::SetCameraPosition(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  WriteCameraPosition(context, m);
}
void ShaderContext_FlverEntity::SetVsVectorC5(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {
  WriteVertexRegister(*context, 5, v);
}
void ShaderContext_FlverEntity::SetMatrixC8(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StoreVertexTransposed(context, 8, m);
}
void ShaderContext_FlverEntity::SetMatrixC12(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StoreVertexTransposed(context, 12, m);
}
void ShaderContext_FlverEntity::SetShadowMatrixVS(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  StoreVertexTransposed(context, 16, m);
}
void ShaderContext_FlverEntity::SetVsVectorC21PsC61C62(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                       const KS_VECTOR4AL& b) const {
  WriteVertexRegister(*context, 21, a);
  WritePixelRegister(*context, 61, a);
  WritePixelRegister(*context, 62, b);
}
void ShaderContext_FlverEntity::SetWorldMatrix(KSHG::HGDrawContext* context, const Matrix34& m, bool shift) const {
  KS_VECTOR4AL rows[3];
  WriteShiftedRows(context, kPyrnBoneFirstRegister, m, ActiveShiftRows(environment_, shift, rows));
}
void ShaderContext_FlverEntity::SetBoneMatrix(KSHG::HGDrawContext* context, int32_t index, const Matrix34& m) const {
  if (BoneSlot(index)) StoreVertexRows34(context, kPyrnBoneFirstRegister + 3 * static_cast<uint32_t>(index), m);
}
void ShaderContext_FlverEntity::SetBoneMatrixShifted(KSHG::HGDrawContext* context, int32_t index, const Matrix34& m,
                                                     const KS_VECTOR4AL (&shift)[3]) const {
  if (!BoneSlot(index)) return;
  Matrix34 shifted = m;
  AddShiftRows(shifted, shift);
  StoreVertexRows34(context, kPyrnBoneFirstRegister + 3 * static_cast<uint32_t>(index), shifted);
}
void ShaderContext_FlverEntity::SetBoneMatrices(KSHG::HGDrawContext* context, const PyrnBonePalette& bones,
                                                const PyrnMeshBones& mesh, const PyrnBoneRemap* remap, bool shift,
                                                const Matrix34* parent) const {
  KS_VECTOR4AL rows[3];
  WriteBonePalette(context->GetConstantStaging().vertexBank, kPyrnBoneFirstRegister, bones, mesh, remap,
                   ActiveShiftRows(environment_, shift, rows), parent);
}
void ShaderContext_FlverEntity::SetVsVectorC27PsC39(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {
  WriteVertexRegister(*context, 27, v);
  WritePixelRegister(*context, 39, v);
}
void ShaderContext_FlverEntity::SetPsVectorC21C73(KSHG::HGDrawContext* context, const KS_VECTOR4AL& a,
                                                  const KS_VECTOR4AL& b) const {
  WritePixelRegister(*context, 21, a);
  WritePixelRegister(*context, 73, b);
}
void ShaderContext_FlverEntity::SetPsVectorC22(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {
  WritePixelRegister(*context, 22, v);
}
void ShaderContext_FlverEntity::SetPsVectorC23(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {
  WritePixelRegister(*context, 23, v);
}
void ShaderContext_FlverEntity::SetShadowCascadeMatrix(KSHG::HGDrawContext* context, int32_t index,
                                                       const KS_MATRIX44& m) const {
  if (index < 0 || index >= kPyrnShadowCascadeMax) return;
  StorePixelTransposed(context, 40 + 4 * static_cast<uint32_t>(index), m);
}
void ShaderContext_FlverEntity::SetShadowCascadeRect(KSHG::HGDrawContext* context, int32_t index,
                                                     const KS_VECTOR4AL& rect) const {
  if (index < 0 || index >= kPyrnShadowCascadeMax) return;
  WritePixelRegister(*context, 56 + static_cast<uint32_t>(index), rect);
}

#define PYRN_FLVER_PS_VECTOR(N)                                                                                        \
  void ShaderContext_FlverEntity::SetPsVectorC##N(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {         \
    WritePixelRegister(*context, N, v);                                                                                \
  }
PYRN_FLVER_PS_VECTOR(60)
PYRN_FLVER_PS_VECTOR(72)
PYRN_FLVER_PS_VECTOR(79)
PYRN_FLVER_PS_VECTOR(86)
PYRN_FLVER_PS_VECTOR(90)
PYRN_FLVER_PS_VECTOR(102)
#undef PYRN_FLVER_PS_VECTOR

void ShaderContext_FlverEntity::SetPsScalarC84(KSHG::HGDrawContext* context, float x) const {
  WritePixelRegister(*context, 84, {x, 0.0f, 0.0f, 0.0f});
}
void ShaderContext_FlverEntity::SetPsScalarC87(KSHG::HGDrawContext* context, float x) const {
  WritePixelRegister(*context, 87, {x, 0.0f, 0.0f, 0.0f});
}
void ShaderContext_FlverEntity::SetPsScalarC88(KSHG::HGDrawContext* context, float x) const {
  WritePixelRegister(*context, 88, {x, 0.0f, 0.0f, 0.0f});
}
void ShaderContext_FlverEntity::SetPsIntC81(KSHG::HGDrawContext* context, int32_t n) const {
  WritePixelRegister(*context, 81, IntVector(n, 0, 0, 0));
}
void ShaderContext_FlverEntity::SetPsIntC85(KSHG::HGDrawContext* context, int32_t n) const {
  WritePixelRegister(*context, 85, IntVector(n, 0, 0, 0));
}
void ShaderContext_FlverEntity::SetPsSwitchC91(KSHG::HGDrawContext* context, bool on) const {
  WritePixelRegister(*context, 91, {on ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f});
}
void ShaderContext_FlverEntity::SetPsParamC89(KSHG::HGDrawContext* context, float p, float q, float r, float s) const {
  WritePixelRegister(*context, 89, {p, s, q, r});
}
void ShaderContext_FlverEntity::SetPsFlagsC102(KSHG::HGDrawContext* context, int32_t n, int32_t j, int32_t k) const {
  // Unsigned so that any k and j wrap instead of overflowing.
  const uint32_t packed = ((4u * static_cast<uint32_t>(k) + 4u) & 0xCu) | ((static_cast<uint32_t>(j) + 1u) & 3u);
  WritePixelRegister(*context, 102, IntVector(n, static_cast<int32_t>(packed), 0, 0));
}
void ShaderContext_FlverEntity::SetTextureSlots(KSHG::HGDrawContext* context, int32_t x, int32_t y, int32_t z,
                                                float w) const {
  WritePixelRegister(*context, 100, {SlotOrNone(x), SlotOrNone(y), SlotOrNone(z), w});
}
void ShaderContext_FlverEntity::SetPsParamC101(KSHG::HGDrawContext* context, int32_t n, float x, float y) const {
  KS_VECTOR4AL v = {0.0f, x, y, 1.0f};
  std::memcpy(&v.x, &n, sizeof n);
  WritePixelRegister(*context, 101, v);
}
void ShaderContext_FlverEntity::SetPsVectorC35(KSHG::HGDrawContext* context, float x, float y) const {
  WritePixelRegister(*context, 35, {x, y, x, 1.0f});
}

void ShaderContext_FlverEntity::SetPointLights(KSHG::HGDrawContext* context, const uint32_t* handles, bool shift,
                                               int32_t n) const {
  const int32_t count = handles ? std::clamp(n, 0, kPyrnPointLightMax) : 0;
  const bool shifted = shift && environment_ && IsModelShiftActive();
  PyrnShaderContextTuning& tuning = GetShaderContextTuning();
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t reg = static_cast<uint32_t>(k);
    const PyrnPointLightSource* light =
        handles[k] ? KSHG::HGFindEntity<PyrnPointLightSource>(GetSystem(), handles[k]) : nullptr;
    if (!light) {
      WritePixelRegister(*context, 92 + reg, {0.0f, 0.0f, 0.0f, 0.0f});
      WritePixelRegister(*context, 96 + reg, {0.0f, 0.0f, 0.0f, 1.0f});
      continue;
    }
    const KS_VECTOR4AL position = light->GetLightPosition();
    const KS_VECTOR4AL color = light->GetLightColor();
    const uint8_t category = light->GetLightCategory();
    const float s =
        category < kPyrnPointLightScaleCount ? tuning.pointLightScale[category].load(std::memory_order_relaxed) : 1.0f;
    WritePixelRegister(*context, 92 + reg, shifted ? Add(position, environment_->GetCurrentShift()) : position);
    WritePixelRegister(*context, 96 + reg, {color.x * s, color.y * s, color.z * s, color.w});
  }
}

void ShaderContext_FlverEntity::SetMaterialParamsA(KSHG::HGDrawContext* context,
                                                   const PyrnMaterialParamsA& material) const {
  const float* a = material.scalars;
  WritePixelRegister(*context, 24, {a[0], 0.0f, 0.0f, 0.0f});
  WritePixelRegister(*context, 25, {a[1] * 1280.0f / 1920.0f, 0.0f, 0.0f, 0.0f});
  WritePixelRegister(*context, 26, {a[2], 0.0f, 0.0f, 0.0f});
  WritePixelRegister(*context, 27, material.vectors[0]);
  WritePixelRegister(*context, 28, {a[3], 1.0f / a[3], 0.0f, 0.0f});
  WritePixelRegister(*context, 29, {a[4], 0.0f, 0.0f, 0.0f});
  WritePixelRegister(*context, 30, {a[5], 0.0f, 0.0f, 0.0f});
  WritePixelRegister(*context, 31, {a[6], 0.0f, 0.0f, 0.0f});
  WritePixelRegister(*context, 32, material.vectors[1]);
  WriteVertexRegister(*context, 20, material.vectors[2]);
  WritePixelRegister(*context, 34, material.vectors[3]);
}

void ShaderContext_FlverEntity::SetMaterialParamsB(KSHG::HGDrawContext* context,
                                                   const PyrnMaterialParamsB& material) const {
  const float* b = material.scalars;
  WritePixelRegister(*context, 67, {b[0], b[1], b[2], b[3]});
  WritePixelRegister(*context, 75, {b[4], b[5], b[6], 0.0f});
  WritePixelRegister(*context, 68, material.vectors[0]);
  WriteVertexRegister(*context, 22, material.vectors[1]);
  WritePixelRegister(*context, 69, material.vectors[2]);
  WritePixelRegister(*context, 70, {b[7], 1.0f / std::max(b[8] - b[9], 0.0001f), b[9], 0.0f});
  WriteVertexRegister(*context, 23, {b[10], 0.0f, 0.0f, 0.0f});
  WriteVertexRegister(*context, 24, {b[11], 0.0f, 0.0f, 0.0f});
  WritePixelRegister(*context, 71, {1.0f / std::max(b[12] - b[13], 0.0001f), b[13], b[14], 0.0f});
}

void ShaderContext_FlverEntity::SetMaterialDepthState(PyrnDrawContext* context,
                                                      const PyrnMaterialDepthState& material) const {
  if (material.stencilFeature) {
    KS_VECTOR4AL v = {};
    std::memcpy(&v, material.stencilValue, sizeof material.stencilValue);
    WritePixelRegister(*context, 80, v);
  }
  // Two banks of six depth-stencil states; the material picks the bank.
  int32_t index = context->GetDepthStencilIndex();
  const bool wantSecond = material.secondBank || material.stencilFeature;
  if (wantSecond && index >= 0 && index <= 5) index += 6;
  if (!wantSecond && index >= 6 && index <= 11) index -= 6;
  context->SetDepthStencilState(index);
}

void ShaderContext_FlverEntity::SetMaterialParamC82(KSHG::HGDrawContext* context,
                                                    const PyrnMaterialParamC82& material) const {
  if (!material.present) {
    WritePixelRegister(*context, 82, {0.0f, 0.0f, 0.0f, 0.0f});
    return;
  }
  const float value = static_cast<float>(material.value);
  WritePixelRegister(*context, 82, {value * 0.01f, value, 0.0f, 0.0f});
}

void ShaderContext_FlverEntity::SetMaterialRangeC74(KSHG::HGDrawContext* context,
                                                    const PyrnMaterialRange& range) const {
  const float s = range.start;
  const float e = s >= range.end ? s + 0.00001f : range.end;
  WritePixelRegister(*context, 74, {e, 1.0f / (e - s), 0.0f, 0.0f});
}

void ShaderContext_FlverEntity::SetMaterialParamC78(KSHG::HGDrawContext* context, const uint32_t (&values)[4]) const {
  const bool full = GetShaderContextTuning().materialC78Full.load(std::memory_order_relaxed);
  KS_VECTOR4AL v;
  const uint32_t lanes[4] = {values[0], values[1], values[2], full ? values[3] : 0u};
  std::memcpy(&v, lanes, sizeof v);
  WritePixelRegister(*context, 78, v);
}

void ShaderContext_FlverEntity::SetModelParamsC9C11(KSHG::HGDrawContext* context, const PyrnModelParamEntry& entry,
                                                    const PyrnModelParamOverride* override) const {
  const float s = override ? override->scalar : entry.scalar;
  WritePixelRegister(*context, 9, entry.first);
  WritePixelRegister(*context, 10, override ? override->vector : entry.second);
  WritePixelRegister(*context, 11, {s, s, s, 1.0f});
  WritePixelRegister(*context, 85, IntVector(entry.integer, 0, 0, 0));
}

bool ShaderContext_FlverEntity::SetWind(KSHG::HGDrawContext* context, const PyrnMaterialWind& material) const {
  return WriteWindThrough(wind_, context, material);
}
void ShaderContext_FlverEntity::SetTexScrollZero(KSHG::HGDrawContext* context) const {
  WriteVertexRegister(*context, 25, {});
  WriteVertexRegister(*context, 26, {});
}
void ShaderContext_FlverEntity::SetTexScroll(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {
  WriteTexScroll(context, v);
}
void ShaderContext_FlverEntity::SetTexScrollFromTime(KSHG::HGDrawContext* context, const KS_VECTOR4AL (&rows)[3],
                                                     float t) const {
  WriteTexScrollFromTime(context, rows, t);
}

bool ShaderContext_FlverEntity::SetDirLight(KSHG::HGDrawContext* context, const DrawParamSelection& light,
                                            float scale) const {
  if (!dirLight_) return false;
  dirLight_->WriteLight(*context, GetDrawParamEntity(), light, scale);
  return true;
}
bool ShaderContext_FlverEntity::SetDirLightAlt(KSHG::HGDrawContext* context, const DrawParamSelection& light,
                                               float scale) const {
  if (!dirLight_) return false;
  dirLight_->WriteLightSecondBank(*context, GetDrawParamEntity(), light, scale);
  return true;
}
bool ShaderContext_FlverEntity::SetFog(KSHG::HGDrawContext* context, const DrawParamSelection& fog) const {
  if (!fog_) return false;
  fog_->WriteFog(*context, GetDrawParamEntity(), fog);
  return true;
}
bool ShaderContext_FlverEntity::SetLightScattering(KSHG::HGDrawContext* context,
                                                   const DrawParamSelection& scattering) const {
  if (!scattering_) return false;
  scattering_->WriteScattering(*context, GetDrawParamEntity(), scattering);
  return true;
}
bool ShaderContext_FlverEntity::SetGhostParam(KSHG::HGDrawContext* context, const GhostParamBlock* entryBlock,
                                              bool carriesGhost) const {
  if (!ghost_ || !entryBlock || !carriesGhost) return false;
  ghost_->WriteGhostBlock(*context, entryBlock);
  return true;
}
bool ShaderContext_FlverEntity::SetGhostParamBlend(KSHG::HGDrawContext* context, float t, int32_t i, float w, int32_t j,
                                                   const GhostPositions* positions) const {
  if (!ghost_) return false;
  ghost_->WriteGhost(*context, t, i, w, j, positions);
  return true;
}
const GhostParamBlock* ShaderContext_FlverEntity::GetGhostParamRow(int32_t k) const {
  return ghost_ ? ghost_->GetGhostParamRow(k) : nullptr;
}
void ShaderContext_FlverEntity::GetGhostParamRange(int32_t k, float t, int32_t j, float& lo, float& hi) const {
  lo = hi = -1.0f;
  if (ghost_) ghost_->GetGhostParamRange(k, t, j, lo, hi);
}

// Model velocity.

ShaderContext_FlverVelocityEntity::ShaderContext_FlverVelocityEntity(KSHG::HGSystem* system, uint32_t handle,
                                                                     int32_t environment)
    : PyrnShaderContextEntity(system, handle) {
  const ModelContextParts parts = ResolveModelContext(system, environment);
  environment_ = parts.environment;
  shaders_ = parts.shaders;
  HoldConstants(shaders_, kHeldSlots, 4);
  viewClipFirst_ = StartRegisterOr(GetHeldConstant(0), 0);
  localWorldFirst_ = StartRegisterOr(GetHeldConstant(2), kPyrnBoneFirstRegister);
  wind_ = HeldAs<ShaderConstant_WindParamEntity>(GetHeldConstant(3));
  InitCachedRecords(cached_, viewClipFirst_, localWorldFirst_);
}
ShaderContext_FlverVelocityEntity::~ShaderContext_FlverVelocityEntity() {
  if (environment_) environment_->Release();
}
void ShaderContext_FlverVelocityEntity::Bind(KSHG::HGDrawContext* context, uint32_t, uint32_t) { Widen(context, 3); }

void ShaderContext_FlverVelocityEntity::SetViewProjMatrix(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  WriteViewProjBoth(context, m);
}
void ShaderContext_FlverVelocityEntity::SetCameraPosition(KSHG::HGDrawContext* context, const KS_MATRIX44& m) const {
  WriteCameraPosition(context, m);
}
void ShaderContext_FlverVelocityEntity::SetWorldMatrix(KSHG::HGDrawContext* context, const Matrix34& m,
                                                       bool shift) const {
  KS_VECTOR4AL rows[3];
  WriteShiftedRows(context, kPyrnBoneFirstRegister, m, ActiveShiftRows(environment_, shift, rows));
}
void ShaderContext_FlverVelocityEntity::SetBoneMatrix(KSHG::HGDrawContext* context, int32_t index,
                                                      const Matrix34& m) const {
  if (BoneSlot(index)) StoreVertexRows34(context, kPyrnBoneFirstRegister + 3 * static_cast<uint32_t>(index), m);
}
void ShaderContext_FlverVelocityEntity::SetBoneMatrixShifted(KSHG::HGDrawContext* context, int32_t index,
                                                             const Matrix34& m, const KS_VECTOR4AL (&shift)[3]) const {
  if (!BoneSlot(index)) return;
  Matrix34 shifted = m;
  AddShiftRows(shifted, shift);
  StoreVertexRows34(context, kPyrnBoneFirstRegister + 3 * static_cast<uint32_t>(index), shifted);
}
void ShaderContext_FlverVelocityEntity::SetBoneMatrices(KSHG::HGDrawContext* context, const PyrnBonePalette& bones,
                                                        const PyrnMeshBones& mesh, const PyrnBoneRemap* remap,
                                                        bool shift, const Matrix34* parent) const {
  KS_VECTOR4AL rows[3];
  WriteBonePalette(context->GetConstantStaging().vertexBank, kPyrnBoneFirstRegister, bones, mesh, remap,
                   ActiveShiftRows(environment_, shift, rows), parent);
}
void ShaderContext_FlverVelocityEntity::SetPrevBoneMatrix(KSHG::HGDrawContext* context, int32_t index,
                                                          const Matrix34& m) const {
  if (BoneSlot(index)) StoreVertexRows34(context, kPyrnPrevBoneFirstRegister + 3 * static_cast<uint32_t>(index), m);
}
void ShaderContext_FlverVelocityEntity::SetPrevBoneMatrixShifted(KSHG::HGDrawContext* context, int32_t index,
                                                                 const Matrix34& m,
                                                                 const KS_VECTOR4AL (&shift)[3]) const {
  if (!BoneSlot(index)) return;
  Matrix34 shifted = m;
  AddShiftRows(shifted, shift);
  StoreVertexRows34(context, kPyrnPrevBoneFirstRegister + 3 * static_cast<uint32_t>(index), shifted);
}
void ShaderContext_FlverVelocityEntity::SetBoneMatricesWithPrev(KSHG::HGDrawContext* context,
                                                                const PyrnBonePalette& bones,
                                                                const PyrnBonePalette& previous,
                                                                const PyrnMeshBones& mesh, const PyrnBoneRemap* remap,
                                                                bool shift, const Matrix34* parent) const {
  KS_VECTOR4AL rows[3];
  const KS_VECTOR4AL* s = ActiveShiftRows(environment_, shift, rows);
  uint8_t(*bank)[16] = context->GetConstantStaging().vertexBank;
  WriteBonePalette(bank, kPyrnBoneFirstRegister, bones, mesh, remap, s, parent);
  WriteBonePalette(bank, kPyrnPrevBoneFirstRegister, previous, mesh, remap, s, parent);
}
void ShaderContext_FlverVelocityEntity::SetPsVectorC9(KSHG::HGDrawContext* context,
                                                      const PyrnModelParamEntry& entry) const {
  WritePixelRegister(*context, 9, entry.first);
}
bool ShaderContext_FlverVelocityEntity::SetWind(KSHG::HGDrawContext* context, const PyrnMaterialWind& material) const {
  return WriteWindThrough(wind_, context, material);
}
void ShaderContext_FlverVelocityEntity::SetTexScrollZero(KSHG::HGDrawContext* context) const {
  WriteVertexRegister(*context, 25, {});
  WriteVertexRegister(*context, 26, {});
}
void ShaderContext_FlverVelocityEntity::SetTexScroll(KSHG::HGDrawContext* context, const KS_VECTOR4AL& v) const {
  WriteTexScroll(context, v);
}
void ShaderContext_FlverVelocityEntity::SetTexScrollFromTime(KSHG::HGDrawContext* context,
                                                             const KS_VECTOR4AL (&rows)[3], float t) const {
  WriteTexScrollFromTime(context, rows, t);
}

// Seeds and creation.

KSRF::KSRuntimeClass* PyrnShaderContextEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderContextEntitySeed>::GetInstance();
}

#define PYRN_CONTEXT_CLASS_FUNCTIONS(Name, ...)                                                                        \
  KSRF::KSRuntimeClass* Name::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<Name>::GetInstance(); }        \
  KSRF::KSRuntimeClass* Name##Seed::GetRuntimeClass() const {                                                          \
    return KSRF::KSRuntimeClassImpl<Name##Seed>::GetInstance();                                                        \
  }                                                                                                                    \
  KSHG::HGEntity* Name##Seed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {                            \
    return KSHG::HGNewEntity<Name>(system, handle __VA_ARGS__);                                                        \
  }
PYRN_CONTEXT_CLASS_FUNCTIONS(ShaderContext_DbgFontEntity)
PYRN_CONTEXT_CLASS_FUNCTIONS(ShaderContext_DbgPrimEntity)
PYRN_CONTEXT_CLASS_FUNCTIONS(ShaderContext_MenuEntity)
PYRN_CONTEXT_CLASS_FUNCTIONS(ShaderContext_MH_FilterEntity)
PYRN_CONTEXT_CLASS_FUNCTIONS(ShaderContext_MH_DeferredLightingEntity)
PYRN_CONTEXT_CLASS_FUNCTIONS(ShaderContext_FlverEntity, , environment)
PYRN_CONTEXT_CLASS_FUNCTIONS(ShaderContext_FlverVelocityEntity, , environment)
#undef PYRN_CONTEXT_CLASS_FUNCTIONS

namespace {
int32_t LiveEnvironment() {
  DrawEnvMan* environment = GetDrawEnvMan();
  return environment ? static_cast<int32_t>(environment->GetEntityHandle()) : 0;
}
} // namespace

uint32_t CreateShaderContext_DbgFontEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderContext_DbgFontEntitySeed>(system, {});
}
uint32_t CreateShaderContext_DbgPrimEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderContext_DbgPrimEntitySeed>(system, {});
}
uint32_t CreateShaderContext_MenuEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderContext_MenuEntitySeed>(system, {});
}
uint32_t CreateShaderContext_FlverEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderContext_FlverEntitySeed>(system, {}, LiveEnvironment());
}
uint32_t CreateShaderContext_MH_FilterEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderContext_MH_FilterEntitySeed>(system, {});
}
uint32_t CreateShaderContext_FlverVelocityEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderContext_FlverVelocityEntitySeed>(system, {}, LiveEnvironment());
}
uint32_t CreateShaderContext_MH_DeferredLightingEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderContext_MH_DeferredLightingEntitySeed>(system, {});
}

} // namespace NS_PYRN

KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderContextEntity, "PyrnShaderContextEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderContextEntity, KSHG::HGShaderContextEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderContextEntitySeed, "PyrnShaderContextEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderContextEntitySeed, KSHG::HGShaderContextEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::PyrnPointLightSource, "PyrnPointLightSource");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnPointLightSource, KSHG::HGEntity);

#define PYRN_CONTEXT_CLASS(Name)                                                                                       \
  KS_RUNTIME_CLASS(NS_PYRN::Name, #Name);                                                                              \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name, NS_PYRN::PyrnShaderContextEntity);                                              \
  KS_RUNTIME_CLASS(NS_PYRN::Name##Seed, #Name "Seed");                                                                 \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name##Seed, NS_PYRN::PyrnShaderContextEntitySeed);
PYRN_CONTEXT_CLASS(ShaderContext_DbgFontEntity)
PYRN_CONTEXT_CLASS(ShaderContext_DbgPrimEntity)
PYRN_CONTEXT_CLASS(ShaderContext_MenuEntity)
PYRN_CONTEXT_CLASS(ShaderContext_FlverEntity)
PYRN_CONTEXT_CLASS(ShaderContext_MH_FilterEntity)
PYRN_CONTEXT_CLASS(ShaderContext_FlverVelocityEntity)
PYRN_CONTEXT_CLASS(ShaderContext_MH_DeferredLightingEntity)
#undef PYRN_CONTEXT_CLASS
