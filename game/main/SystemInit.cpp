// This file implements system initialisation and its teardown.
#include "game/main/SystemInit.h"

#include <string>

#include "engine/graphics/system/HGSystem.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "game/main/ProgramEnd.h"
#include "game/main/PyrnSystem.h"
#include "game/main/PyrnWindow.h"
#include "game/main/ShellSteps.h"
#include "game/res/FileMan.h"
#include "game/res/ResMan.h"
#include "game/pad/PadMan.h"
#include "game/render/HgMan.h"
#include "game/sys/GameProperty.h"
#include "game/sys/MemMan.h"
#include "game/sys/ScriptDebugRegistry.h"
#include "game/sys/SystemReady.h"
#include "game/sys/diag/DbgMenuMan.h"
#include "game/sys/diag/PerfMan.h"
#include "game/sys/diag/PyrnLoggerMan.h"
#include "game/sys/frame/DelayDeleteMan.h"
#include "game/sys/rmi/RmiCommand.h"
#include "game/task/TaskManImp.h"

namespace NS_PYRN {

namespace {

// The main window as the pad manager sees it. One pad manager at a time, so
// one adapter; it holds the window object system initialisation was given.
class PadManWindowAdapter final : public PadManWindow {
public:
  platform::os::WindowHandle GetWindowHandle() const override {
    return window_ != nullptr ? window_->GetWindowHandle() : nullptr;
  }
  void RefreshForeground() override {
    if (window_ != nullptr) window_->RefreshForeground();
  }
  bool IsForeground() const override { return window_ != nullptr && window_->IsForeground(); }
  void SetWindow(PyrnWindow* window) { window_ = window; }

private:
  PyrnWindow* window_ = nullptr;
};

PadManWindowAdapter& PadWindow() {
  static PadManWindowAdapter adapter;
  return adapter;
}

// A manager's global still null after its creation means its heap had no
// room; every later step relies on it, so start-up cannot go on.
void Require(const void* manager, const char* name) {
  if (!manager)
    throw SystemStartupError(std::string("System initialisation: the MAIN heap has no room for ") + name + ".");
}

// The graphics system's threads outlive the program's managers (the Parts
// leave the manager alive at exit), so the process end stops and joins them
// and keeps every object they made; a manager a teardown already destroyed
// has nothing left to stop.
void StopGraphicsThreads(void*) {
  if (HgManImp* man = HgMan::Get())
    if (KSHG::HGSystem* system = man->GetSystem()) system->StopThreads();
}

// Step 8: the graphics manager over the main window at the size of its
// current display mode. Without a window object (tests of the sequence) or
// when a render-thread harness stands in for it, there is none.
void StartGraphics(PyrnWindow* window, bool startGraphics) {
  if (!window || !startGraphics) return;
  const PyrnDisplayMode mode = window->GetDisplayState().current;
  StartGraphicsSystem(window, mode.width, mode.height);
  AddProcessEndStop(&StopGraphicsThreads, nullptr);
}

void RunInitSteps(PyrnWindow* window, bool startGraphics) {
  ShellTrace(InitStep::ReloadLogConfiguration);
  ReloadLogConfiguration();

  ShellTrace(InitStep::MemMan);
  CreateMemMan();
  Require(g_MemMan, "the memory manager (MemMan)");

  ShellTrace(InitStep::LoggerMan);
  CreateLoggerManager();
  Require(g_LoggerMan, "the logger manager (PyrnLoggerManImp)");

  ShellTrace(InitStep::DelayDeleteMan);
  CreateDelayDeleteMan();
  Require(g_DelayDeleteMan, "the deferred-deletion manager (DelayDeleteManImp)");

  ShellTrace(InitStep::PerfMan);
  CreatePerfMan();
  Require(g_PerfMan, "the performance manager (PerfMan)");

  ShellTrace(InitStep::Graphics);
  StartGraphics(window, startGraphics);

  ShellTrace(InitStep::PyrnSystem);
  CreatePyrnSystem();
  Require(g_PyrnSystem, "the root system object (PyrnSystem)");
  ReloadLogConfiguration();
  SetSystemReadyFlag(1);

  ShellTrace(InitStep::DbgMenuMan);
  CreateDbgMenuMan();
  Require(g_DbgMenuMan, "the debug-menu manager (DbgMenuMan)");

  ShellTrace(InitStep::SystemDbgMenuNode);
  CreateSystemDbgMenuNode();

  ShellTrace(InitStep::DebugPages);
  BuildMemManDebugMenu();
  BuildPerfManDbgMenu();
  if (HgMan::Exists()) HgMan::BuildDbgMenu();
  BuildLoggerManDbgMenu(g_LoggerMan);

  ShellTrace(InitStep::GamePropertyAndRmi);
  InitializeGameProperty();
  (void)InitializeRmi();

  ShellTrace(InitStep::ResMan);
  try {
    ResMan::Create();
  } catch (const ResStartupError& e) {
    throw SystemStartupError(e.what());
  }
  // The file manager started the loading pipeline's threads; whatever way
  // the program ends, they are stopped before it does.
  if (FileMan::GetInstance()) AddProcessEndStop([](void*) { KSRS::KSResourceManager::Terminate(); }, nullptr);

  ShellTrace(InitStep::PadMan);
  PadWindow().SetWindow(window);
  PadMan::Create(&PadWindow());

  ShellTrace(InitStep::TaskMan);
  CreateTaskMan();
  Require(g_TaskMan, "the task scheduler (TaskManImp)");

  ShellTrace(InitStep::ScriptDebugRegistry);
  CreateScriptDebugRegistry();
  Require(g_ScriptDebugRegistry, "the script debug registry (ScriptDebugRegistry)");
}

// The teardown in reverse order. Every destroyer is a no-op for a manager
// that does not exist, so this also undoes a start-up that stopped half way.
// The game property table belongs to the main window object; only the full
// teardown takes it.
void TearDownSystem(bool withGamePropertyTable) {
  ShellTrace(FinalizeStep::StopResourceLoader);
  KSRS::KSResourceManager::SetLoaderThrottle(false, 0);
  KSRS::KSResourceManager::Terminate();

  ShellTrace(FinalizeStep::ScriptDebugRegistry);
  DestroyScriptDebugRegistry();

  ShellTrace(FinalizeStep::TaskMan);
  DestroyTaskMan();

  ShellTrace(FinalizeStep::PadMan);
  PadMan::Destroy();
  PadWindow().SetWindow(nullptr);

  ShellTrace(FinalizeStep::ResMan);
  ResMan::Destroy();

  ShellTrace(FinalizeStep::RmiAndGameProperty);
  FinalizeRmi();
  FinalizeGameProperty();

  ShellTrace(FinalizeStep::DetachDebugPages);
  if (HgMan::Exists()) HgMan::DetachDbgMenu();
  ReleasePerfManDbgMenu();
  ReleaseMemManDebugMenu();

  ShellTrace(FinalizeStep::SystemDbgMenuNode);
  DestroySystemDbgMenuNode();

  ShellTrace(FinalizeStep::DbgMenuMan);
  DestroyDbgMenuMan();

  ShellTrace(FinalizeStep::PyrnSystem);
  DestroyPyrnSystem();
  SetSystemReadyFlag(0);

  ShellTrace(FinalizeStep::Graphics);
  DestroyHgMan();

  ShellTrace(FinalizeStep::PerfMan);
  DestroyPerfMan();

  ShellTrace(FinalizeStep::DelayDeleteMan);
  DestroyDelayDeleteMan();

  if (withGamePropertyTable) {
    ShellTrace(FinalizeStep::GamePropertyTable);
    DestroyGamePropertyTable();
  }

  ShellTrace(FinalizeStep::LoggerMan);
  DestroyLoggerManager();

  ShellTrace(FinalizeStep::MemMan);
  DestroyMemMan();
}

} // namespace

void InitializeSystem(PyrnWindow* window, bool startGraphics) {
  if (g_PyrnSystem) return;
  try {
    RunInitSteps(window, startGraphics);
  } catch (...) {
    TearDownSystem(false);
    throw;
  }
}

void FinalizeSystem() {
  if (!g_PyrnSystem) return;
  TearDownSystem(true);
}

} // namespace NS_PYRN
