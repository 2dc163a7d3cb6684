// This file implements the script debugger's registry.
#include "game/sys/ScriptDebugRegistry.h"

#include "engine/kernel/allocator/KSNew.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

ScriptDebugRegistry* g_ScriptDebugRegistry = nullptr;

bool ScriptDebugRegistry::Register(lua_State*, const char16_t*) { return false; }

bool ScriptDebugRegistry::Unregister(lua_State*) { return true; }

void CreateScriptDebugRegistry() {
  if (g_ScriptDebugRegistry) return;
  g_ScriptDebugRegistry = KSNewObject<ScriptDebugRegistry>(g_MemoryDomainAllocator[MD_MAIN]);
}

void DestroyScriptDebugRegistry() {
  KSDeleteObject(g_ScriptDebugRegistry);
  g_ScriptDebugRegistry = nullptr;
}

void UpdateScriptDebugRegistry() {
  if (g_ScriptDebugRegistry) g_ScriptDebugRegistry->Update();
}

int32_t RegisterScriptDebugTarget(ScriptDebugRegistry* registry, lua_State* state, const char16_t* name) {
  return registry && registry->Register(state, name) ? 1 : 0;
}

int32_t UnregisterScriptDebugTarget(ScriptDebugRegistry* registry, lua_State* state) {
  return !registry || registry->Unregister(state) ? 1 : 0;
}

} // namespace NS_PYRN
