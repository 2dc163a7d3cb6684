// This file implements the root system object and its "SYSTEM" node.
#include "game/main/PyrnSystem.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "game/sys/diag/DbgMenuMan.h"
#include "game/task/TaskManImp.h"

namespace NS_PYRN {

PyrnSystem* g_PyrnSystem = nullptr;

namespace {

constexpr const char* kSource = "PyrnSystem.cpp";
constexpr int32_t kRootLine = 1;
constexpr uint32_t kRootPriority = 0;

RootTaskMaker g_rootTaskMaker = nullptr;

} // namespace

PyrnSystem::~PyrnSystem() {
  // The scheduler has let go of the item by now (its lines go first), so this
  // reference is the last one.
  if (rootItem) rootItem->Release();
  rootItem = nullptr;
}

bool PyrnSystem::Update() {
  if (!rootItem) {
    if (lineInstalled_) return true;
    if (!g_TaskMan) KS_PANIC(kSource, __LINE__, "The root task needs the task scheduler.");
    TaskLine* line = KSNewObject<TaskLine>(g_MemoryDomainAllocator[MD_MAIN]);
    if (!line) KS_PANIC(kSource, __LINE__, "No room for task line %d.", kRootLine);
    g_TaskMan->SetLine(kRootLine, line);
    lineInstalled_ = true;
    if (Task* root = g_rootTaskMaker ? g_rootTaskMaker() : nullptr) {
      rootItem = g_TaskMan->AddTask(kRootLine, root, kRootPriority);
      rootItem->AddRef();
    }
    return true;
  }
  if (rootItem->state != kTaskItemFinished) return true;
  rootItem->Release();
  rootItem = nullptr;
  g_TaskMan->DeleteLine(kRootLine);
  return false;
}

void CreatePyrnSystem() {
  if (g_PyrnSystem) return;
  g_PyrnSystem = KSNewObject<PyrnSystem>(g_MemoryDomainAllocator[MD_MAIN]);
}

void DestroyPyrnSystem() {
  KSDeleteObject(g_PyrnSystem);
  g_PyrnSystem = nullptr;
}

bool UpdatePyrnSystem() { return g_PyrnSystem && g_PyrnSystem->Update(); }

void SetRootTaskMaker(RootTaskMaker maker) { g_rootTaskMaker = maker; }

void CreateSystemDbgMenuNode() {
  if (!g_PyrnSystem || g_PyrnSystem->systemNode) return;
  DbgMenuNode* root = GetDbgMenuRootNode();
  if (!root) return;
  g_PyrnSystem->systemNode = AddDbgMenuStaticLabelNode(root, u"SYSTEM");
  SetSystemDbgMenuNode(g_PyrnSystem->systemNode);
}

void DestroySystemDbgMenuNode() {
  if (!g_PyrnSystem || !g_PyrnSystem->systemNode) return;
  SetSystemDbgMenuNode(nullptr);
  g_PyrnSystem->systemNode->DetachFromParent();
  g_PyrnSystem->systemNode = nullptr;
}

} // namespace NS_PYRN
