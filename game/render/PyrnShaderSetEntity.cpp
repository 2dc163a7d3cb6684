// This file implements the game's shader-set entities and their seeds.
#include "game/render/PyrnShaderSetEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderSetEntity, "PyrnShaderSetEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderSetEntity, KSHG::HGShaderSetEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderSet_WithMultiStreamEdgeEntity, "PyrnShaderSet_WithMultiStreamEdgeEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderSet_WithMultiStreamEdgeEntity, NS_PYRN::PyrnShaderSetEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderSetEntitySeed, "PyrnShaderSetEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderSetEntitySeed, KSHG::HGShaderSetEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderSet_WithMultiStreamEdgeEntitySeed, "PyrnShaderSet_WithMultiStreamEdgeEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderSet_WithMultiStreamEdgeEntitySeed, NS_PYRN::PyrnShaderSetEntitySeed);

namespace NS_PYRN {

namespace {

int32_t Checked(int32_t permutation) {
  if (permutation < 0 || permutation >= KSHG::kHGDrawStageCount)
    KS_PANIC("PyrnShaderSetEntity", __LINE__, "permutation %d outside 0 to 31", permutation);
  return permutation;
}

// One reference on a live entity of class T, else 0.
template <class T> uint32_t TakeEntity(KSHG::HGSystem* system, uint32_t handle) {
  if (!handle || !KSHG::HGFindEntity<T>(system, handle)) return 0;
  system->AddReference(handle);
  return handle;
}

} // namespace

KSRF::KSRuntimeClass* PyrnShaderSetEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderSetEntity>::GetInstance();
}

PyrnShaderSet_WithMultiStreamEdgeEntity::PyrnShaderSet_WithMultiStreamEdgeEntity(
    KSHG::HGSystem* system, uint32_t handle, const PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed)
    : PyrnShaderSetEntity(system, handle, seed) {
  for (int32_t p = 0; p < KSHG::kHGDrawStageCount; ++p) {
    edgeDeclarations_[p] = TakeEntity<KSHG::HGVertexDeclarationEntity>(system, seed.GetEdgeVertexDeclaration(p));
    edgeVertexShaders_[p] = TakeEntity<KSHG::HGVertexShaderEntity>(system, seed.GetEdgeVertexShader(p));
  }
}

PyrnShaderSet_WithMultiStreamEdgeEntity::~PyrnShaderSet_WithMultiStreamEdgeEntity() {
  KSHG::HGSystem* system = GetSystem();
  for (int32_t p = 0; p < KSHG::kHGDrawStageCount; ++p) {
    if (edgeDeclarations_[p]) system->ReleaseReference(edgeDeclarations_[p]);
    if (edgeVertexShaders_[p]) system->ReleaseReference(edgeVertexShaders_[p]);
  }
}

KSRF::KSRuntimeClass* PyrnShaderSet_WithMultiStreamEdgeEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderSet_WithMultiStreamEdgeEntity>::GetInstance();
}

uint32_t PyrnShaderSet_WithMultiStreamEdgeEntity::GetVertexDeclaration(int32_t permutation, int32_t instanced) const {
  if (instanced) return edgeDeclarations_[Checked(permutation)];
  return PyrnShaderSetEntity::GetVertexDeclaration(permutation, instanced);
}

uint32_t PyrnShaderSet_WithMultiStreamEdgeEntity::GetEdgeVertexShader(int32_t permutation, int32_t instanced) const {
  if (instanced) return edgeVertexShaders_[Checked(permutation)];
  return GetVertexShader(permutation);
}

void PyrnShaderSet_WithMultiStreamEdgeEntity::GetPermutation(int32_t permutation, uint32_t* context,
                                                             uint32_t* vertexShader, uint32_t* fragmentShader,
                                                             uint32_t* declaration, int32_t instanced) const {
  *context = GetShaderContext();
  *vertexShader = GetEdgeVertexShader(permutation, instanced);
  *fragmentShader = GetFragmentShader(permutation);
  *declaration = GetVertexDeclaration(permutation, instanced);
}

KSRF::KSRuntimeClass* PyrnShaderSetEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderSetEntitySeed>::GetInstance();
}
KSHG::HGEntity* PyrnShaderSetEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnShaderSetEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* PyrnShaderSet_WithMultiStreamEdgeEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderSet_WithMultiStreamEdgeEntitySeed>::GetInstance();
}
KSHG::HGEntity* PyrnShaderSet_WithMultiStreamEdgeEntitySeed::CreateEntity(KSHG::HGSystem* system,
                                                                          uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnShaderSet_WithMultiStreamEdgeEntity>(system, handle, *this);
}

void PyrnShaderSet_WithMultiStreamEdgeEntitySeed::SetEdge(int32_t permutation, uint32_t declaration,
                                                          uint32_t vertexShader) {
  edges_.declarations[Checked(permutation)] = declaration;
  edges_.vertexShaders[permutation] = vertexShader;
}
uint32_t PyrnShaderSet_WithMultiStreamEdgeEntitySeed::GetEdgeVertexDeclaration(int32_t permutation) const {
  return edges_.declarations[Checked(permutation)];
}
uint32_t PyrnShaderSet_WithMultiStreamEdgeEntitySeed::GetEdgeVertexShader(int32_t permutation) const {
  return edges_.vertexShaders[Checked(permutation)];
}

uint32_t CreatePyrnShaderSetEntity(KSHG::HGSystem* system, const PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed) {
  return KSHG::HGRecordCreate<PyrnShaderSet_WithMultiStreamEdgeEntitySeed>(system, {}, seed);
}

PyrnShaderSet_WithMultiStreamEdgeEntitySeed* RecordPyrnShaderSetEntity(KSHG::HGSystem* system, uint32_t shaderContext,
                                                                       uint32_t* handle) {
  using Seed = PyrnShaderSet_WithMultiStreamEdgeEntitySeed;
  *handle = system->GetEntityManager().AllocateHandle();
  return new (system->GetCommandBuffer().AllocateSeed<Seed>(*handle)) Seed(shaderContext);
}

} // namespace NS_PYRN
