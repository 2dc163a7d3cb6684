// This file implements the shell's step trace.
#include "game/main/ShellSteps.h"

namespace NS_PYRN {

ShellTraceHook g_shellTraceHook = nullptr;

namespace {
void* g_shellTraceContext = nullptr;
} // namespace

void SetShellTraceHook(ShellTraceHook hook, void* context) {
  g_shellTraceContext = context;
  g_shellTraceHook = hook;
}

void* GetShellTraceContext() { return g_shellTraceContext; }

void ShellTraceEmit(ShellPhase phase, int32_t step, bool hasFrameTime, float frameTime) {
  if (ShellTraceHook hook = g_shellTraceHook)
    hook(ShellTraceEvent{phase, step, hasFrameTime, frameTime}, g_shellTraceContext);
}

} // namespace NS_PYRN
