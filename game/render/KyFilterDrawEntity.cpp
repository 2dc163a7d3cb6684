// This file implements the menu filter pass.
#include "game/render/KyFilterDrawEntity.h"

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/ShaderManEntity.h"

KS_RUNTIME_CLASS(NS_PYRN::KyFilterDrawEntity, "KyFilterDrawEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::KyFilterDrawEntity, NS_PYRN::PyrnDrawSceneEntity);
KS_RUNTIME_CLASS(NS_PYRN::KyFilterDrawEntitySeed, "KyFilterDrawEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::KyFilterDrawEntitySeed, NS_PYRN::PyrnDrawSceneEntitySeed);

namespace NS_PYRN {

namespace {

constexpr int32_t kFilterRasterizer = 4;
constexpr int32_t kFilterDepthStencil = 0;
constexpr int32_t kFilterBlend = 2;
constexpr uint32_t kSourceSlot = 0;
constexpr uint32_t kQuadVertices = 4;

// The standard sampler that filters by point and clamps on all three axes.
int32_t PointClampSampler() {
  static const int32_t index = [] {
    for (int32_t i = 0; i < KSGR::KSStandardRenderStates::kSamplerStates; ++i) {
      const KSGR::KSSamplerDesc desc = KSGR::KSStandardRenderStates::SamplerDescOf(i);
      if (desc.filter == 0 && desc.addressU == 2 && desc.addressV == 2 && desc.addressW == 2) return i;
    }
    return 0;
  }();
  return index;
}

uint32_t MenuFilterSet(DrawEnvManEntity* environment) {
  KSHG::HGEntity* registered = environment ? environment->GetRegisteredEntity(kDrawEnvSlotShader) : nullptr;
  if (!registered ||
      !registered->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<ShaderManEntity>::GetInstance()))
    return 0;
  KSHG::HGShaderSetEntity* set = static_cast<ShaderManEntity*>(registered)->GetShaderSet(kMenuFilterShaderSet);
  return set ? set->GetHandle() : 0;
}

} // namespace

KyFilterDrawEntity::KyFilterDrawEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t groupMask,
                                       uint32_t environment, uint32_t texture)
    : PyrnDrawSceneEntity(system, handle, kKyFilterStageMask, groupMask, environment), texture_(texture),
      shaderSet_(MenuFilterSet(GetEnvironment())) {}

KSRF::KSRuntimeClass* KyFilterDrawEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KyFilterDrawEntity>::GetInstance();
}

void KyFilterDrawEntity::Collect(KSHG::HGDrawEntitySelector& selector) {
  selector.ResetCulling();
  KSHG::MatchDrawEntitySelectors(selector, this, 0);
}

void KyFilterDrawEntity::Draw(KSHG::HGDrawContext& base, uint64_t) {
  // Without the filter set the quad would be drawn by whatever programs the
  // last draw left bound.
  if ((GetDrawStageMask() & base.GetDrawStageBit()) == 0 || shaderSet_ == 0) return;
  if (!base.GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<PyrnDrawContext>::GetInstance())) return;
  PyrnDrawContext& context = static_cast<PyrnDrawContext&>(base);
  context.SetShaderSet(shaderSet_, -1);
  context.SetRasterizerState(kFilterRasterizer);
  KSGR::KSDrawContext* device = context.GetDeviceContext();
  if (KSGR::KSStandardRenderStates* states = GetSystem()->GetSharedRenderStates(); device && states) {
    KSGR::KSSamplerState11* sampler = states->GetSamplerState(PointClampSampler());
    if (device->GetSamplerState(kSourceSlot) != sampler) device->SetSamplerState(kSourceSlot, sampler);
  }
  context.SetDepthStencilState(kFilterDepthStencil);
  context.SetAlphaTest(0, 0);
  context.SetBlendState(kFilterBlend);
  context.SetTexture(kSourceSlot, texture_);
  context.CommitShaderConstants();
  if (device) {
    device->FlushRenderTargets();
    // The vertex program makes the quad from the vertex index: no vertex
    // buffer is bound.
    if (context.HasVertexProgram()) {
      platform::gpu::Context* d3d = device->GetD3DContext();
      if (!d3d) return context.ApplyPermutationState();
      d3d->SetPrimitiveTopology(platform::gpu::Topology::TriangleStrip);
      d3d->Draw(kQuadVertices, 0);
    }
  }
  context.ApplyPermutationState();
}

KSRF::KSRuntimeClass* KyFilterDrawEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KyFilterDrawEntitySeed>::GetInstance();
}

KSHG::HGEntity* KyFilterDrawEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<KyFilterDrawEntity>(system, handle, groupMask, environment, texture);
}

} // namespace NS_PYRN
