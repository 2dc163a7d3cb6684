// This file implements the vertex, fragment and compute program managers and
// their capsules.
#include "game/res/ShaderProgramMan.h"

#include <limits>
#include <utility>

#include "engine/graphics/device/KSShader.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/res/ResMan.h"
#include "game/sys/MemoryDomain.h"

KS_RUNTIME_CLASS(NS_PYRN::VpoResCap, "VpoResCap");
KS_RUNTIME_CLASS_BASE(NS_PYRN::VpoResCap, NS_PYRN::ResCap);
KS_RUNTIME_CLASS(NS_PYRN::FpoResCap, "FpoResCap");
KS_RUNTIME_CLASS_BASE(NS_PYRN::FpoResCap, NS_PYRN::ResCap);
KS_RUNTIME_CLASS(NS_PYRN::CpoResCap, "CpoResCap");
KS_RUNTIME_CLASS_BASE(NS_PYRN::CpoResCap, NS_PYRN::ResCap);

namespace NS_PYRN {

namespace {

constexpr const char* kProgramManSource = "ShaderProgramMan.cpp";

KSHG::HGSystem* g_ResGraphicsSystem = nullptr;

KSKR::KSAllocator* ResourceHeap() { return g_MemoryDomainAllocator[MD_MAIN]; }

template <class Cap> const char* ManagerName();
template <> const char* ManagerName<VpoResCap>() { return "VpoMan"; }
template <> const char* ManagerName<FpoResCap>() { return "FpoMan"; }
template <> const char* ManagerName<CpoResCap>() { return "CpoMan"; }

// The device shader is made and loaded here, so the entity's seed carries
// the object and not the caller's bytes; the entity takes its own reference
// and ours goes at once. A refused program leaves no entity.
template <class Shader>
uint32_t BuildProgram(Shader* (KSHG::HGSystem::*make)(), uint32_t (*wrap)(KSHG::HGSystem*, Shader*), const void* bytes,
                      uint64_t size) {
  KSHG::HGSystem* system = g_ResGraphicsSystem;
  if (!system || !bytes || size == 0 || size > std::numeric_limits<uint32_t>::max()) return 0;
  Shader* shader = (system->*make)();
  if (!shader) return 0;
  uint32_t handle = 0;
  if (shader->Write(bytes, static_cast<uint32_t>(size)) && shader->IsValid()) handle = wrap(system, shader);
  shader->Unref();
  return handle;
}

} // namespace

void SetResGraphicsSystem(KSHG::HGSystem* system) { g_ResGraphicsSystem = system; }
KSHG::HGSystem* GetResGraphicsSystem() { return g_ResGraphicsSystem; }

ShaderProgramResCap::~ShaderProgramResCap() {
  // Without the system the render side is gone with every entity in it.
  if (handle_ && g_ResGraphicsSystem) KSHG::RecordRelease(g_ResGraphicsSystem->GetCommandBuffer(), handle_);
  handle_ = 0;
}

KSRF::KSRuntimeClass* VpoResCap::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<VpoResCap>::GetInstance(); }
KSRF::KSRuntimeClass* FpoResCap::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<FpoResCap>::GetInstance(); }
KSRF::KSRuntimeClass* CpoResCap::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<CpoResCap>::GetInstance(); }

void VpoResCap::Build(const void* bytes, uint64_t size) {
  handle_ = BuildProgram(&KSHG::HGSystem::NewVertexShader, &KSHG::WrapVertexShader, bytes, size);
}
void FpoResCap::Build(const void* bytes, uint64_t size) {
  handle_ = BuildProgram(&KSHG::HGSystem::NewPixelShader, &KSHG::WrapPixelShader, bytes, size);
}
void CpoResCap::Build(const void* bytes, uint64_t size) {
  handle_ = BuildProgram(&KSHG::HGSystem::NewComputeShader, &KSHG::WrapComputeShader, bytes, size);
}

template <class Cap> ShaderProgramMan<Cap>::ShaderProgramMan() {
  table_.TryInit(ResourceHeap(), ResourceHeap(), kBucketCount, 0);
}

template <class Cap> void ShaderProgramMan<Cap>::Create() {
  if (instance_) KS_PANIC(kProgramManSource, __LINE__, "%s::Create: the manager exists already.", ManagerName<Cap>());
  // A heap that throws instead of answering null gets its block back from
  // KSNewObject.
  ShaderProgramMan* made = KSNewObject<ShaderProgramMan>(ResourceHeap());
  if (made && !made->table_.HasBuckets()) KSDeleteObject(std::exchange(made, nullptr));
  instance_ = made;
}

template <class Cap> void ShaderProgramMan<Cap>::Destroy() {
  if (!instance_) return;
  KSDeleteObject(instance_);
  instance_ = nullptr;
}

template <class Cap> ShaderProgramMan<Cap>& ShaderProgramMan<Cap>::Checked(const char* operation) {
  if (!instance_) KS_PANIC(kProgramManSource, __LINE__, "%s::%s without the manager.", ManagerName<Cap>(), operation);
  return *instance_;
}

template <class Cap> Cap* ShaderProgramMan<Cap>::Find(const char16_t* name) {
  return static_cast<Cap*>(Checked("Find").table_.Find(name));
}

template <class Cap> Cap* ShaderProgramMan<Cap>::GetOrCreate(const char16_t* name, const void* bytes, uint64_t size) {
  ShaderProgramMan& self = Checked("GetOrCreate");
  Cap* fresh = KSNewObject<Cap>(ResourceHeap());
  if (!fresh)
    KS_PANIC(kProgramManSource, __LINE__, "%s::GetOrCreate: the MAIN heap has no room for a capsule.",
             ManagerName<Cap>());
  // A present name destroys the fresh capsule and answers the first one,
  // whose program stays whatever these bytes hold.
  Cap* capsule;
  try {
    capsule = static_cast<Cap*>(self.table_.InsertAndAddRef(name, fresh));
  } catch (...) {
    // The name copy could not be made: the capsule was never linked.
    KSDeleteObject(fresh);
    throw;
  }
  if (capsule == fresh) capsule->Build(bytes, size);
  return capsule;
}

template <class Cap> void ShaderProgramMan<Cap>::Release(Cap* capsule) {
  ShaderProgramMan& self = Checked("Release");
  if (!capsule) KS_PANIC(kProgramManSource, __LINE__, "%s::Release: null capsule.", ManagerName<Cap>());
  if (self.table_.Release(capsule)) KSDeleteObject(capsule);
}

template <class Cap> void ShaderProgramMan<Cap>::AddRef(Cap* capsule) {
  ShaderProgramMan& self = Checked("AddRef");
  if (!capsule || !capsule->GetName())
    KS_PANIC(kProgramManSource, __LINE__, "%s::AddRef: the capsule is not registered.", ManagerName<Cap>());
  if (self.table_.Find(capsule->GetName()) != capsule)
    KS_PANIC(kProgramManSource, __LINE__, "%s::AddRef: \"%ls\" is not this manager's capsule.", ManagerName<Cap>(),
             capsule->GetName());
  // The name finds the capsule itself, which then gains the reference.
  self.table_.InsertAndAddRef(capsule->GetName(), capsule);
}

template class ShaderProgramMan<VpoResCap>;
template class ShaderProgramMan<FpoResCap>;
template class ShaderProgramMan<CpoResCap>;

namespace {

template <class Man> constexpr ResManSlotFunctions SlotOf() {
  return {&Man::Create, &Man::Destroy, &Man::Exists, nullptr};
}

const ResManSlotRegistrar g_VpoManSlot(ResManSlot::VpoMan, SlotOf<VpoMan>());
const ResManSlotRegistrar g_FpoManSlot(ResManSlot::FpoMan, SlotOf<FpoMan>());
const ResManSlotRegistrar g_CpoManSlot(ResManSlot::CpoMan, SlotOf<CpoMan>());

} // namespace

} // namespace NS_PYRN
