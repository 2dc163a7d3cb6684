#pragma once
// The script debugger's registry: where the event host and the world AI hand
// their Lua states ("EVENT", "AI") so that a script debugger could attach.
// No debugger exists, so the registry keeps nothing: registering answers
// false, unregistering answers true, and its per-frame update is empty. The
// object itself is real and made once by system initialisation, so callers
// hold the same pointer they would with a debugger. Main thread only.
#include <cstdint>

struct lua_State;

namespace NS_PYRN {

class ScriptDebugRegistry {
public:
  // Keeps nothing: answers false.
  bool Register(lua_State* state, const char16_t* name);
  // Answers true.
  bool Unregister(lua_State* state);
  void Update() {}
};

extern ScriptDebugRegistry* g_ScriptDebugRegistry;

// Makes the registry on the main heap when there is none; leaves the global
// null when the heap has no room.
void CreateScriptDebugRegistry();
// Gives the registry back to the heap that owns it; nothing without one.
void DestroyScriptDebugRegistry();
void UpdateScriptDebugRegistry();

// The names the event host and the AI call: 0 and 1 as above.
int32_t RegisterScriptDebugTarget(ScriptDebugRegistry* registry, lua_State* state, const char16_t* name);
int32_t UnregisterScriptDebugTarget(ScriptDebugRegistry* registry, lua_State* state);

} // namespace NS_PYRN
