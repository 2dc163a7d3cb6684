// This file implements the frame and the shutdown pass.
#include "game/main/SystemFrame.h"

#include "engine/resource/manager/KSResourceManager.h"
#include "engine/runtime/KSRuntime.h"
#include "game/main/PyrnSystem.h"
#include "game/main/ShellSteps.h"
#include "game/main/WindowDestroyed.h"
#include "game/pad/PadMan.h"
#include "game/render/HgMan.h"
#include "game/res/FileMan.h"
#include "game/res/ResMan.h"
#include "game/sys/ScriptDebugRegistry.h"
#include "game/sys/diag/DbgMenuMan.h"
#include "game/sys/diag/PerfMan.h"
#include "game/sys/frame/DelayDeleteMan.h"
#include "game/sys/rmi/RmiCommand.h"
#include "game/task/TaskManImp.h"
#include "platform/os/frame/FrameTick.h"
#include "platform/steam/SteamClient.h"

namespace NS_PYRN {

namespace {

// The "SYS CPU" sections of the frame's timed steps.
enum SysCpuSection : int32_t {
  kSectionSystem = 0,
  kSectionTaskMan = 4,
  kSectionDbgMenu = 6,
};

constexpr FrameStep kWiredFrameSteps[] = {
    FrameStep::PerfBeginFrame, FrameStep::UserManAndSteam,
    FrameStep::PyrnSystem,     FrameStep::PadMan,
    FrameStep::TaskMan,        FrameStep::ScriptDebugRegistry,
    FrameStep::DbgMenuMan,     FrameStep::Rmi,
    FrameStep::Resources,      FrameStep::Graphics,
    FrameStep::FileFrameStamp, FrameStep::RemoteControl,
    FrameStep::DelayDelete,    FrameStep::PerfEndFrame,
    FrameStep::Answer,
};

} // namespace

const FrameStep* GetWiredFrameSteps(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kWiredFrameSteps / sizeof kWiredFrameSteps[0]);
  return kWiredFrameSteps;
}

bool UpdateSystemFrame() {
  platform::os::RunFrameTick();
  const float dt = kSystemFrameTime;
  PyrnPerfGroupDbgMenu* const sysCpu = PerfMan::GetSysCpuGroup();

  ShellTrace(FrameStep::PerfBeginFrame);
  PerfGroupBeginFrame(sysCpu);

  // The user manager's half of the step comes with the game data.
  ShellTrace(FrameStep::UserManAndSteam);
  platform::steam::RunSteamCallbacks();

  ShellTrace(FrameStep::PyrnSystem);
  PerfMarkBegin(sysCpu, kSectionSystem);
  const bool goOn = UpdatePyrnSystem();
  PerfMarkEnd(sysCpu, kSectionSystem);

  ShellTrace(FrameStep::PadMan, dt);
  PadMan::Update(dt);

  ShellTrace(FrameStep::TaskMan, dt);
  PerfMarkBegin(sysCpu, kSectionTaskMan);
  if (g_TaskMan) g_TaskMan->Update(dt);
  PerfMarkEnd(sysCpu, kSectionTaskMan);

  ShellTrace(FrameStep::ScriptDebugRegistry);
  UpdateScriptDebugRegistry();

  ShellTrace(FrameStep::DbgMenuMan);
  PerfMarkBegin(sysCpu, kSectionDbgMenu);
  UpdateDbgMenuMan();
  PerfMarkEnd(sysCpu, kSectionDbgMenu);

  ShellTrace(FrameStep::Rmi);
  UpdateRmi();

  ShellTrace(FrameStep::Resources);
  ResMan::Update();

  // After all game logic: the frame goes to the render thread.
  ShellTrace(FrameStep::Graphics);
  if (HgMan::Exists()) HgMan::UpdateFrame();

  // After the frame is submitted: the next update's loading budget runs
  // from here.
  ShellTrace(FrameStep::FileFrameStamp);
  FileMan::MarkFrameStart();

  ShellTrace(FrameStep::RemoteControl, dt);
  UpdateRemoteControl(dt);

  ShellTrace(FrameStep::DelayDelete);
  if (g_DelayDeleteMan) g_DelayDeleteMan->Flush();

  ShellTrace(FrameStep::PerfEndFrame);
  PerfGroupEndFrame(sysCpu);
  PerfGroupCollect(sysCpu);
  PerfGroupAdvance(sysCpu);

  ShellTrace(FrameStep::Answer);
  return IsQuitRequested() ? false : goOn;
}

bool IsQuitRequested() { return KSSY::KSRuntime::GetInstance()->IsExitRequested() || IsWindowDestroyed(); }

bool ShutdownSystemStep() {
  ShellTrace(ShutdownStep::StopResourceLoader);
  KSRS::KSResourceManager::SetLoaderThrottle(false, 0);
  KSRS::KSResourceManager::Terminate();

  // One more frame without the draw-mode override, so the last picture is
  // the game's own.
  ShellTrace(ShutdownStep::GraphicsFrame);
  if (HgMan::Exists()) {
    HgMan::SetDrawModeOverride(0);
    HgMan::UpdateFrame();
  }

  // Events the stopped loaders posted last, so no capsule waits on them.
  ShellTrace(ShutdownStep::FileLoadEvents);
  FileMan::DrainLoadEvents();

  ShellTrace(ShutdownStep::StopRuntime);
  KSShutdownRuntime();
  return false;
}

} // namespace NS_PYRN
