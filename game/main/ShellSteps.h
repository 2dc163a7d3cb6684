#pragma once
// The steps of the shell's four sequences (initialisation, teardown, frame,
// shutdown pass), numbered in the order they run, every step named whether
// or not its subsystem is wired yet; a subsystem is wired in at its step's
// place. Each wired step first reports itself to an optional trace hook, so
// tests can check the order without knowing which steps exist.
#include <cstdint>

namespace NS_PYRN {

enum class InitStep : int32_t {
  ReloadLogConfiguration = 1,
  MemMan,
  UserMan,
  LoggerMan,
  NetworkProperties,
  DelayDeleteMan,
  PerfMan,
  Graphics,
  PyrnSystem,
  Effects,
  DbgMenuMan,
  SystemDbgMenuNode,
  DebugPages,
  GamePropertyAndRmi,
  DbgReportMan,
  ResMan,
  PadMan,
  TaskMan,
  Physics,
  Animation,
  Sound,
  TrophyMan,
  ServerClient,
  NetMan,
  GameMan,
  Menus,
  SaveLoad,
  ScriptDebugRegistry,
};
inline constexpr int32_t kInitStepCount = 28;

enum class FinalizeStep : int32_t {
  StopResourceLoader = 1,
  EffectManager,
  ScriptDebugRegistry,
  SaveLoad,
  GameMan,
  Menus,
  NetMan,
  ServerClient,
  TrophyMan,
  Sound,
  Animation,
  Physics,
  TaskMan,
  PadMan,
  ResMan,
  DbgReportMan,
  RmiAndGameProperty,
  DetachDebugPages,
  SystemDbgMenuNode,
  DbgMenuMan,
  Effects,
  PyrnSystem,
  Graphics,
  PerfMan,
  DelayDeleteMan,
  GamePropertyTable,
  NetworkProperties,
  LoggerMan,
  MemMan,
};
inline constexpr int32_t kFinalizeStepCount = 29;

enum class FrameStep : int32_t {
  PerfBeginFrame = 1,
  EffectsFrameBegin,
  UserManAndSteam,
  PyrnSystem,
  PadMan,
  SaveLoadPoll,
  Sound,
  TrophyMan,
  Menus,
  GameMan,
  TaskMan,
  PhysicsBegin,
  Effects,
  PhysicsEnd,
  FaceGen,
  NetMan,
  ScriptDebugRegistry,
  DbgMenuMan,
  Rmi,
  Resources,
  Graphics,
  EffectsFrameEnd,
  FileFrameStamp,
  RemoteControl,
  DelayDelete,
  PerfEndFrame,
  Answer,
};
inline constexpr int32_t kFrameStepCount = 27;

enum class ShutdownStep : int32_t {
  StopResourceLoader = 1,
  GraphicsFrame,
  OnlineSession,
  SaveLoad,
  Movie,
  FaceGen,
  EffectManager,
  Physics,
  Sound,
  FileLoadEvents,
  TrophyMan,
  StopRuntime,
};
inline constexpr int32_t kShutdownStepCount = 12;

enum class ShellPhase : int32_t { Init, Finalize, Frame, Shutdown };

struct ShellTraceEvent {
  ShellPhase phase;
  int32_t step;
  // Set when the step hands the frame time on; the time it hands on.
  bool hasFrameTime;
  float frameTime;
};

using ShellTraceHook = void (*)(const ShellTraceEvent& event, void* context);

// Null switches tracing off. Main thread only.
void SetShellTraceHook(ShellTraceHook hook, void* context);
// The context the hook in force was set with, so a caller can chain to it.
void* GetShellTraceContext();

void ShellTraceEmit(ShellPhase phase, int32_t step, bool hasFrameTime, float frameTime);
extern ShellTraceHook g_shellTraceHook;

inline void ShellTrace(InitStep step) {
  if (g_shellTraceHook) ShellTraceEmit(ShellPhase::Init, static_cast<int32_t>(step), false, 0.0f);
}
inline void ShellTrace(FinalizeStep step) {
  if (g_shellTraceHook) ShellTraceEmit(ShellPhase::Finalize, static_cast<int32_t>(step), false, 0.0f);
}
inline void ShellTrace(FrameStep step) {
  if (g_shellTraceHook) ShellTraceEmit(ShellPhase::Frame, static_cast<int32_t>(step), false, 0.0f);
}
inline void ShellTrace(FrameStep step, float frameTime) {
  if (g_shellTraceHook) ShellTraceEmit(ShellPhase::Frame, static_cast<int32_t>(step), true, frameTime);
}
inline void ShellTrace(ShutdownStep step) {
  if (g_shellTraceHook) ShellTraceEmit(ShellPhase::Shutdown, static_cast<int32_t>(step), false, 0.0f);
}

} // namespace NS_PYRN
