// This file implements the shader loading step and the creation tables of
// the shader constants and contexts.
#include "game/render/ShaderStep.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/PyrnPassShaderConstantEntity.h"
#include "game/render/PyrnShaderConstantEntity.h"
#include "game/render/PyrnShaderContextEntity.h"
#include "game/render/ShaderMan.h"
#include "game/render/ShaderTables.h"
#include "game/res/FileMan.h"
#include "game/res/ShaderProgramMan.h"
#include "game/res/ShaderbndFileCap.h"

#include <utility>

PYRN_STEP_RUNTIME_CLASSES(NS_PYRN::ShaderStep, "ShaderStep");

namespace NS_PYRN {

// Constant slots 21 to 24 belong to the effect factory, which is not part of
// this build yet, so those entries have no creator. The order is binding.
const ShaderEntitySlot kShaderConstantCreationOrder[24] = {
    {1, true, &CreatePyrnShaderConstantEntity<1>},
    {2, true, &CreatePyrnShaderConstantEntity<2>},
    {3, true, &CreatePyrnShaderConstantEntity<3>},
    {4, true, &CreatePyrnShaderConstantEntity<4>},
    {6, true, &CreatePyrnShaderConstantEntity<6>},
    {5, true, &CreatePyrnShaderConstantEntity<5>},
    {8, true, &CreatePyrnShaderConstantEntity<8>},
    {10, true, &CreatePyrnShaderConstantEntity<10>},
    {11, true, &CreatePyrnShaderConstantEntity<11>},
    {12, true, &CreatePyrnShaderConstantEntity<12>},
    {13, true, &CreatePyrnShaderConstantEntity<13>},
    {15, true, &CreatePyrnShaderConstantEntity<15>},
    {16, true, &CreatePyrnShaderConstantEntity<16>},
    {17, true, &CreatePyrnShaderConstantEntity<17>},
    {19, true, &CreateShaderConstant_WindParamEntity},
    {20, true, &CreateShaderConstant_GlowEntity},
    {18, true, &CreatePyrnShaderConstantEntity<18>},
    {7, true, &CreatePyrnShaderConstantEntity<7>},
    {24, false, nullptr},
    {23, false, nullptr},
    {21, false, nullptr},
    {22, false, nullptr},
    {25, false, &CreatePyrnShaderConstantEntity<25>},
    {26, false, &CreateShaderConstant_DeferredLightingEntity},
};

// Slots 1-5, 7 and 8 come from the game's context classes, 6 from the effect
// factory, which is not part of this build yet.
const ShaderEntitySlot kShaderContextCreationOrder[8] = {
    {1, true, &CreateShaderContext_DbgFontEntity},
    {2, true, &CreateShaderContext_DbgPrimEntity},
    {3, true, &CreateShaderContext_MenuEntity},
    {4, true, &CreateShaderContext_FlverEntity},
    {5, true, &CreateShaderContext_MH_FilterEntity},
    {7, true, &CreateShaderContext_FlverVelocityEntity},
    {8, true, &CreateShaderContext_MH_DeferredLightingEntity},
    {6, false, nullptr},
};

namespace {

int32_t CreateEntities(ShaderMan& man, const ShaderEntitySlot* table, int32_t count, bool contexts) {
  KSHG::HGSystem* system = man.GetSystem();
  if (!system) return 0;
  int32_t created = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ShaderEntitySlot& entry = table[i];
    if (!entry.create) continue;
    const uint32_t handle = entry.create(system);
    if (contexts) {
      entry.perFrame ? man.SetFrameShaderContext(entry.slot, handle) : man.SetShaderContext(entry.slot, handle);
    } else {
      entry.perFrame ? man.SetFrameShaderConstant(entry.slot, handle) : man.SetShaderConstant(entry.slot, handle);
    }
    ++created;
  }
  return created;
}

// Hands the tables' declarations and sets to the shader manager.
class ManagerSink final : public ShaderTableSink {
public:
  explicit ManagerSink(ShaderMan& man) : man_(man) {}
  void Declaration(int32_t index, const KSGR::KSVertexElement* elements, int32_t count, bool instanced) override {
    instanced ? man_.CreateInstancedVertexDeclaration(index, elements, count)
              : man_.CreateVertexDeclaration(index, elements, count);
  }
  void Set(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records, int32_t count,
           bool exact) override {
    exact ? man_.CreateShaderSetExact(setIndex, contextSlot, records, count)
          : man_.CreateShaderSet(setIndex, contextSlot, records, count);
  }

private:
  ShaderMan& man_;
};

template <class F> void WithManager(F&& work) {
  if (ShaderMan* man = ShaderMan::GetInstance()) work(*man);
}

// Declarations and sets exist only as recorded entities: without a graphics
// system the manager could record none, and every set would be traced for
// the null programs it names.
template <class F> void WithRecordingManager(F&& work) {
  if (ShaderMan* man = ShaderMan::GetInstance(); man && man->GetSystem()) work(*man);
}

} // namespace

int32_t CreateShaderConstantEntities(ShaderMan& man) {
  return CreateEntities(man, kShaderConstantCreationOrder, 24, false);
}

int32_t CreateShaderContextEntities(ShaderMan& man) {
  return CreateEntities(man, kShaderContextCreationOrder, 8, true);
}

const ShaderStep::BundleRequest ShaderStep::kBundleRequests[kBundleCount] = {
    {u"shader:/DbgFont_DX11.shaderbnd", kDbgFont},
    {u"shader:/PYRN_Filter_DX11.shaderbnd", kFilter},
    {u"shader:/PYRN_FlverPBL_vpo_DX11.shaderbnd", kFlverPBL_vpo},
    {u"shader:/PYRN_FlverPBL_fpo_DX11.shaderbnd", kFlverPBL_fpo},
    {u"shader:/PYRN_SfxPBL_DX11.shaderbnd", kSfxPBL},
    {u"shader:/PYRN_Menu_DX11.shaderbnd", kMenu},
    {u"shader:/PYRN_Deferred_DX11.shaderbnd", kDeferred},
};

const ShaderStep::StateFunc ShaderStep::kStateTable[15] = {
    &ShaderStep::RequestBundles,
    &ShaderStep::WaitBundles,
    &ShaderStep::RegisterPrograms,
    &ShaderStep::CreateShaderConstants,
    &ShaderStep::CreateShaderContexts,
    &ShaderStep::CreateVertexDeclarations,
    &ShaderStep::CreateBasicShaderSets,
    &ShaderStep::CreateMaterialShaderSets,
    &ShaderStep::CreateGhostShaderSets,
    &ShaderStep::CreateFaceEyeShaderSets,
    &ShaderStep::CreateShadowDepthAndVelocityShaderSets,
    &ShaderStep::CreateDebugShaderSets,
    &ShaderStep::RegisterShaderSetNames,
    &ShaderStep::Finish,
    nullptr,
};

ShaderStep::~ShaderStep() { waiter.Unlink(); }

void ShaderStep::Advance(bool sameUpdate) {
  ++state;
  if (sameUpdate) runAgain = 1;
}

void ShaderStep::RequestBundles(float, TaskItem*) {
  for (const BundleRequest& request : kBundleRequests)
    bundles[request.field] = FileMan::OpenShaderbnd(request.path, &waiter);
  Advance(false);
}

void ShaderStep::WaitBundles(float, TaskItem*) {
  if (waiter.GetCapsule()) return;
  Advance(true);
}

void ShaderStep::RegisterPrograms(float, TaskItem*) {
  WithManager([](ShaderMan& man) {
    VisitShaderProgramNames(
        ShaderProgramSpace::Vertex,
        [](void* context, int32_t slot, const char16_t* name) {
          static_cast<ShaderMan*>(context)->SetVertexProgram(slot, VpoMan::Exists() ? VpoMan::Find(name) : nullptr);
        },
        &man);
    VisitShaderProgramNames(
        ShaderProgramSpace::Fragment,
        [](void* context, int32_t slot, const char16_t* name) {
          static_cast<ShaderMan*>(context)->SetFragmentProgram(slot, FpoMan::Exists() ? FpoMan::Find(name) : nullptr);
        },
        &man);
    VisitShaderProgramNames(
        ShaderProgramSpace::Compute,
        [](void* context, int32_t slot, const char16_t* name) {
          static_cast<ShaderMan*>(context)->SetComputeProgram(slot, CpoMan::Exists() ? CpoMan::Find(name) : nullptr);
        },
        &man);
  });
  Advance(false);
}

void ShaderStep::CreateShaderConstants(float, TaskItem*) {
  WithManager([](ShaderMan& man) { CreateShaderConstantEntities(man); });
  Advance(true);
}

void ShaderStep::CreateShaderContexts(float, TaskItem*) {
  WithManager([](ShaderMan& man) { CreateShaderContextEntities(man); });
  Advance(true);
}

void ShaderStep::CreateVertexDeclarations(float, TaskItem*) {
  WithRecordingManager([](ShaderMan& man) {
    ManagerSink sink(man);
    BuildShaderDeclarations(sink);
  });
  Advance(false);
}

void ShaderStep::CreateBasicShaderSets(float, TaskItem*) {
  WithRecordingManager([](ShaderMan& man) {
    ManagerSink sink(man);
    BuildBasicShaderSets(sink);
    for (int32_t slot : kComputePublishOrder)
      man.PublishComputeProgram(slot);
  });
  Advance(false);
}

void ShaderStep::CreateMaterialShaderSets(float, TaskItem*) {
  WithRecordingManager([](ShaderMan& man) {
    ManagerSink sink(man);
    BuildMaterialShaderSets(sink);
  });
  Advance(false);
}

void ShaderStep::CreateGhostShaderSets(float, TaskItem*) {
  WithRecordingManager([](ShaderMan& man) {
    ManagerSink sink(man);
    BuildGhostShaderSets(sink);
  });
  Advance(false);
}

void ShaderStep::CreateFaceEyeShaderSets(float, TaskItem*) {
  WithRecordingManager([](ShaderMan& man) {
    ManagerSink sink(man);
    BuildFaceEyeShaderSets(sink);
  });
  Advance(false);
}

void ShaderStep::CreateShadowDepthAndVelocityShaderSets(float, TaskItem*) {
  WithRecordingManager([](ShaderMan& man) {
    ManagerSink sink(man);
    BuildShadowDepthShaderSets(sink);
    BuildVelocityShaderSets(sink);
  });
  Advance(false);
}

void ShaderStep::CreateDebugShaderSets(float, TaskItem*) {
  WithRecordingManager([](ShaderMan& man) {
    ManagerSink sink(man);
    BuildDebugShaderSets(sink);
  });
  Advance(false);
}

void ShaderStep::RegisterShaderSetNames(float, TaskItem*) {
  WithManager([](ShaderMan& man) {
    VisitShaderSetNames([](void* context, const char16_t* name,
                           int32_t setIndex) { static_cast<ShaderMan*>(context)->RegisterShaderName(name, setIndex); },
                        &man);
  });
  Advance(true);
}

void ShaderStep::Finish(float, TaskItem*) {
  for (ShaderbndFileCap*& bundle : bundles)
    if (bundle) FileMan::Release(std::exchange(bundle, nullptr));
  WithManager([](ShaderMan& man) {
    for (int32_t slot = 0; slot < kVertexProgramSlotCount; ++slot)
      man.ReleaseVertexProgram(slot);
    for (int32_t slot = 0; slot < kFragmentProgramSlotCount; ++slot)
      man.ReleaseFragmentProgram(slot);
  });
  state = -1;
}

} // namespace NS_PYRN
