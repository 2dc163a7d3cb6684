// This file implements the resource manager root and its manager slots.
#include "game/res/ResMan.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/diag/DbgMenuMan.h"

KS_RUNTIME_CLASS(NS_PYRN::ResMan, "ResMan");

namespace NS_PYRN {

ResMan* g_ResMan = nullptr;

namespace {

constexpr const char* kResManSource = "ResMan.cpp";

constexpr const char* kSlotNames[kResManSlotCount] = {
    "FileMan",    "TexMan",          "TpfMan",       "CcmMan",       "VpoMan",
    "FpoMan",     "CpoMan",          "ShaderMan",    "MtdMan",       "FlverMan",
    "AnibndMan",  "ParamdefMan",     "ParamMan",     "SoloParamMan", "PyrnEventResManImp",
    "CameraMan",  "FontMan",         "MsgMan",       "HkxMan",       "MsbMan",
    "MspMan",     "DrawParamManImp", "LuaMan",       "BfxMan",       "EnemyBankMan",
    "AIBankMan",  "ThrowBankMan",    "EsdMan",       "NvmMan",       "McpMan",
    "McgMan",     "HkxPwvMan",       "GameBankMan",  "ObjbndMan",    "PartsbndMan",
    "RemobndMan", "RumblebndMan",    "EneDatManImp",
};

// Function-local, so an owner's static initialiser may fill a slot before
// this file's statics are set up.
struct SlotTable {
  ResManSlotFunctions functions[kResManSlotCount];
  bool filled[kResManSlotCount];
};
SlotTable& Slots() {
  static SlotTable table{};
  return table;
}

int32_t Index(ResManSlot slot) {
  const int32_t i = static_cast<int32_t>(slot);
  if (i < 0 || i >= kResManSlotCount) KS_PANIC(kResManSource, __LINE__, "ResMan: slot %d does not exist.", i);
  return i;
}

// Managers that other code may have made before the root runs.
bool CreatedOnlyWhenAbsent(ResManSlot slot) {
  return slot == ResManSlot::PyrnEventResManImp || slot == ResManSlot::DrawParamManImp ||
         slot == ResManSlot::EneDatManImp;
}

bool SameFunctions(const ResManSlotFunctions& a, const ResManSlotFunctions& b) {
  return a.create == b.create && a.destroy == b.destroy && a.exists == b.exists && a.update == b.update;
}

void CreateSlot(ResManSlot slot) {
  const ResManSlotFunctions* f = GetResManSlot(slot);
  if (!f) return;
  if (CreatedOnlyWhenAbsent(slot) && f->exists()) return;
  f->create();
  // A null global would only fail later, in whoever calls the manager first.
  if (!f->exists())
    throw ResStartupError(std::string("Resource managers: the MAIN heap has no room for a resource manager (") +
                          GetResManSlotName(slot) + ").");
}

void DestroySlot(ResManSlot slot) {
  const ResManSlotFunctions* f = GetResManSlot(slot);
  if (f && f->exists()) f->destroy();
}

void UpdateSlot(ResManSlot slot) {
  const ResManSlotFunctions* f = GetResManSlot(slot);
  if (f && f->update && f->exists()) f->update();
}

} // namespace

const ResManSlot ResMan::kDestroyOrder[kResManSlotCount] = {
    ResManSlot::EneDatManImp,    ResManSlot::RumblebndMan, ResManSlot::RemobndMan,  ResManSlot::PartsbndMan,
    ResManSlot::ObjbndMan,       ResManSlot::GameBankMan,  ResManSlot::HkxPwvMan,   ResManSlot::McgMan,
    ResManSlot::McpMan,          ResManSlot::NvmMan,       ResManSlot::EsdMan,      ResManSlot::ThrowBankMan,
    ResManSlot::AIBankMan,       ResManSlot::EnemyBankMan, ResManSlot::BfxMan,      ResManSlot::LuaMan,
    ResManSlot::DrawParamManImp, ResManSlot::MspMan,       ResManSlot::MsbMan,      ResManSlot::HkxMan,
    ResManSlot::MsgMan,          ResManSlot::FontMan,      ResManSlot::CameraMan,   ResManSlot::PyrnEventResManImp,
    ResManSlot::SoloParamMan,    ResManSlot::ParamMan,     ResManSlot::ParamdefMan, ResManSlot::AnibndMan,
    ResManSlot::FlverMan,        ResManSlot::MtdMan,       ResManSlot::ShaderMan,   ResManSlot::FpoMan,
    ResManSlot::VpoMan,          ResManSlot::CpoMan,       ResManSlot::CcmMan,      ResManSlot::TpfMan,
    ResManSlot::TexMan,          ResManSlot::FileMan,
};

void RegisterResManSlot(ResManSlot slot, const ResManSlotFunctions& functions) {
  const int32_t i = Index(slot);
  if (!functions.create || !functions.destroy || !functions.exists)
    KS_PANIC(kResManSource, __LINE__, "ResMan: the %s slot needs create, destroy and exists functions.", kSlotNames[i]);
  SlotTable& slots = Slots();
  if (slots.filled[i]) {
    if (SameFunctions(slots.functions[i], functions)) return;
    KS_PANIC(kResManSource, __LINE__, "ResMan: the %s slot is already filled by another owner.", kSlotNames[i]);
  }
  slots.functions[i] = functions;
  slots.filled[i] = true;
}

void ClearResManSlot(ResManSlot slot) {
  const int32_t i = Index(slot);
  Slots().filled[i] = false;
  Slots().functions[i] = ResManSlotFunctions{};
}

const ResManSlotFunctions* GetResManSlot(ResManSlot slot) {
  const int32_t i = Index(slot);
  return Slots().filled[i] ? &Slots().functions[i] : nullptr;
}

const char* GetResManSlotName(ResManSlot slot) { return kSlotNames[Index(slot)]; }

int32_t CountWiredResManSlots() {
  int32_t count = 0;
  for (bool filled : Slots().filled)
    count += filled ? 1 : 0;
  return count;
}

std::string FormatResManWiredReport() {
  return "resource managers: " + std::to_string(CountWiredResManSlots()) + " of " + std::to_string(kResManSlotCount) +
         " wired";
}

ResMan::ResMan(DbgMenuNode* debugRoot) : debugNode_(AddDbgMenuStaticLabelNode(debugRoot, u"RESOURCE")) {}

ResMan::~ResMan() {
  if (debugNode_) debugNode_->DetachFromParent();
  debugNode_ = nullptr;
}

KSRF::KSRuntimeClass* ResMan::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<ResMan>::GetInstance(); }

void ResMan::Create() { CreateUnder(GetDbgMenuRootNode()); }

void ResMan::CreateUnder(DbgMenuNode* debugRoot) {
  if (g_ResMan) KS_PANIC(kResManSource, __LINE__, "ResMan::Create: the resource managers already exist.");
  g_ResMan = KSNewObject<ResMan>(g_MemoryDomainAllocator[MD_MAIN], debugRoot);
  if (!g_ResMan)
    throw ResStartupError("Resource managers: the MAIN heap has no room for the resource manager root (ResMan).");
  for (int32_t i = 0; i < kResManSlotCount; ++i)
    CreateSlot(static_cast<ResManSlot>(i));
}

void ResMan::Destroy() {
  if (!g_ResMan) return;
  for (ResManSlot slot : kDestroyOrder)
    DestroySlot(slot);
  KSDeleteObject(g_ResMan);
  g_ResMan = nullptr;
}

void ResMan::Update() {
  UpdateSlot(ResManSlot::FileMan);
  UpdateSlot(ResManSlot::EneDatManImp);
}

DbgMenuStaticLabelNode* ResMan::GetDebugMenuRoot() { return g_ResMan ? g_ResMan->debugNode_ : nullptr; }

} // namespace NS_PYRN
