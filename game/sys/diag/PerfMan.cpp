// This file implements the performance manager: its groups with their
// section names, the slots, the stopwatch record and the manager's lifetime.
#include "game/sys/diag/PerfMan.h"

#include "engine/kernel/allocator/KSNew.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

namespace {

// Names by section number; a position not named is null, "" is a name.
constexpr const char16_t* kHgCpuNames[32] = {u"HgCommandExec",
                                             u"PyrnAreaSceneEntity::CollectDrawEntity",
                                             u"PyrnAsmModelDrawEntity::Draw",
                                             u"PyrnModelDrawEntity::Draw",
                                             u"MenuDrawEntity::Draw",
                                             u"KyDrawEntity::Draw",
                                             u"FilterDrawEntity::Draw"};
constexpr const char16_t* kSysCpuNames[32] = {u"OruvaneSys", u"ResMan",     u"PadMan", u"GameMan", u"TaskMan",
                                              u"HavokMan",   u"DbgMenuMan", u"SfxMan", u"HgMan",   u"DrawFinishWait"};
constexpr const char16_t* kGameCpuNames[32] = {u"FieldUD",
                                               u"ChrUD",
                                               u"MapInsUD",
                                               u"HitInsUD",
                                               u"ObjInsUD",
                                               u"CameraUD",
                                               u"FilterSet",
                                               u"Character Animation",
                                               u"Character Proxy",
                                               u"Character Action KyState",
                                               u"Path Finding",
                                               u"AI Update",
                                               u"Network",
                                               u"Bullet Update",
                                               u"Event",
                                               u"Damage",
                                               u"TalkSystem",
                                               u"SfxUD",
                                               u"Lua Garbage Collection",
                                               u"LockUD",
                                               u"Other",
                                               u"Path Finding one time",
                                               u"Targeting system",
                                               u"update of Target bank manager",
                                               u"Finding navigation mesh parts",
                                               u"AI sound manager",
                                               u""};
constexpr const char16_t* kTaskCpuNames[32] = {
    u"MoveMapStep", u"", u"TestNetStep", u"FieldAreaStep", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""};
constexpr const char16_t* kMenuCpuNames[32] = {
    u"MenuPCGaugeSys", u"MenuStartTab",   u"MenuSys",          u"MenuInventory", u"MenuRepository",
    u"MenuStatus",     u"MenuQWC",        u"MenuOption",       u"MenuSoul",      u"MenuSkill",
    u"MenuSpell",      u"MenuBloodMsg",   u"MenuSOSMsg",       u"MenuObjAction", u"MenuTalk",
    u"MenuBasicShop",  u"MenuFixShop",    u"MenuCustomShop",   u"MenuHelp",      u"MenuSubMenu",
    u"MenuSOSDisp",    u"MenuBloodDisp",  u"MenuPlayerAssess", u"MenuGeneral",   u"MenuLayoutChecker",
    u"MenuInfo",       u"MenuSystemMenu", u"MenuGameInfoShop"};
constexpr const char16_t* kEventCpuNames[32] = {u"TalkMan",
                                                u"KyStataTalkEnv",
                                                u"Proxy",
                                                u"Observer",
                                                u"EventReceiver",
                                                u"CompleteEventByOtherPlayer",
                                                u"Grellmoor",
                                                u"Brandeskar",
                                                u"EventMaker",
                                                u"",
                                                u"",
                                                u"",
                                                u"",
                                                u"",
                                                u""};
constexpr const char16_t* kChrCpuNames[32] = {u"WorldChrMan",
                                              u"Network",
                                              u"Animation SPU",
                                              u"Animation",
                                              u"Character Hit Raycast",
                                              u"Character Proxy",
                                              u"ChrIns Update Pre",
                                              u"ChrIns Update Post",
                                              u"ChrIns Update Skip",
                                              u"ChrIns Update Pose",
                                              u"Action(KyState)",
                                              u"Ragdoll",
                                              u"AnimationToModel",
                                              u"Draw Update",
                                              u"ChrAttachSys",
                                              nullptr,
                                              u"AI",
                                              u"Navimesh Cache",
                                              u"IK",
                                              u"SpEffect Update"};
constexpr const char16_t* kHgGpuNames[32] = {};

constexpr const char16_t* kGroupNames[PERF_GROUP_COUNT] = {u"HG GPU",   u"HG CPU",   u"SYS CPU",   u"GAME CPU",
                                                           u"TASK CPU", u"MENU CPU", u"EVENT CPU", u"CHR CPU"};

PyrnPerfGroupDbgMenu* GroupOfGlobal(int32_t id) { return g_PerfMan ? &g_PerfMan->Group(id) : nullptr; }

} // namespace

PerfMan* g_PerfMan = nullptr;

const PerfSample& PerfSlot::SampleAt(int32_t offset) const {
  const int64_t position = (static_cast<int64_t>(ringIndex) + offset) % kRingSize;
  return samples[position < 0 ? position + kRingSize : position];
}

PyrnPerfGroupDbgMenu::PyrnPerfGroupDbgMenu(const char16_t* const* sectionNames) : names(sectionNames) {}

PyrnPerfGroupDbgMenu::~PyrnPerfGroupDbgMenu() { ReleasePage(); }

void PyrnPerfGroupDbgMenu::ReleasePage() {
  if (pageNode) pageNode->DetachFromParent();
  pageNode = nullptr;
}

PerfMan::PerfMan()
    : groups_{PyrnPerfGroupDbgMenu(kHgGpuNames),    PyrnPerfGroupDbgMenu(kHgCpuNames),
              PyrnPerfGroupDbgMenu(kSysCpuNames),   PyrnPerfGroupDbgMenu(kGameCpuNames),
              PyrnPerfGroupDbgMenu(kTaskCpuNames),  PyrnPerfGroupDbgMenu(kMenuCpuNames),
              PyrnPerfGroupDbgMenu(kEventCpuNames), PyrnPerfGroupDbgMenu(kChrCpuNames)} {}

PerfMan::~PerfMan() { ReleasePage(); }

// The group pages hang below "PERF MAN", so they go first: deleting the node
// would take them along and leave the groups holding dead pages.
void PerfMan::ReleasePage() {
  for (int32_t i = PERF_GROUP_COUNT - 1; i >= 0; --i)
    groups_[i].ReleasePage();
  if (pageNode) pageNode->DetachFromParent();
  pageNode = nullptr;
}

const char16_t* PerfMan::GroupName(int32_t id) { return id >= 0 && id < PERF_GROUP_COUNT ? kGroupNames[id] : nullptr; }

PyrnPerfGroupDbgMenu* PerfMan::GetHgGpuGroup() { return GroupOfGlobal(PERF_HG_GPU); }
PyrnPerfGroupDbgMenu* PerfMan::GetHgCpuGroup() { return GroupOfGlobal(PERF_HG_CPU); }
PyrnPerfGroupDbgMenu* PerfMan::GetSysCpuGroup() { return GroupOfGlobal(PERF_SYS_CPU); }
PyrnPerfGroupDbgMenu* PerfMan::GetGameCpuGroup() { return GroupOfGlobal(PERF_GAME_CPU); }
PyrnPerfGroupDbgMenu* PerfMan::GetTaskCpuGroup() { return GroupOfGlobal(PERF_TASK_CPU); }
PyrnPerfGroupDbgMenu* PerfMan::GetMenuCpuGroup() { return GroupOfGlobal(PERF_MENU_CPU); }
PyrnPerfGroupDbgMenu* PerfMan::GetEventCpuGroup() { return GroupOfGlobal(PERF_EVENT_CPU); }
PyrnPerfGroupDbgMenu* PerfMan::GetChrCpuGroup() { return GroupOfGlobal(PERF_CHR_CPU); }

void CreatePerfMan() {
  if (g_PerfMan) return;
  if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
  g_PerfMan = KSNewObject<PerfMan>(g_MemoryDomainAllocator[MD_MAIN]);
}

void DestroyPerfMan() {
  KSDeleteObject(g_PerfMan);
  g_PerfMan = nullptr;
}

bool IsPerfManCreated() { return g_PerfMan != nullptr; }

} // namespace NS_PYRN
