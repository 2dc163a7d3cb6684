// This file implements the program entry.
#include "game/main/ProgramEntry.h"

#include <exception>
#include <memory>
#include <set>

#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/text/KSUnicodeConversion.h"
#include "game/main/PlatformSettings.h"
#include "game/main/ProgramEnd.h"
#include "game/main/PyrnAssertRouting.h"
#include "game/main/PyrnWindow.h"
#include "game/main/ShellSteps.h"
#include "game/main/StartupChecks.h"
#include "game/main/StartupMessages.h"
#include "game/main/SystemFrame.h"
#include "game/main/SystemInit.h"
#include "game/pad/PcInputMgr.h"
#include "game/pad/Steam_TrophyManager.h"
#include "game/render/HgMan.h"
#include "game/sys/PcOptionData.h"
#include "platform/os/debug/MessageBox.h"
#include "platform/os/process/InstanceLock.h"
#include "platform/os/sysinfo/PhysicalMemory.h"
#include "platform/os/time/Clock.h"
#include "platform/os/window/Window.h"
#include "platform/steam/SteamClient.h"

namespace NS_PYRN {

namespace os = platform::os;

namespace {

constexpr int32_t kExitFailure = 1;
constexpr int32_t kExitSuccess = 0;
constexpr const char* kNoMainWindowMessage = "The main window could not be created.";
constexpr uint32_t kFatalStyle = os::kMessageBoxSetForeground | os::kMessageBoxTaskModal | os::kMessageBoxIconError;

RenderThreadStarter g_renderStarter = nullptr;
void* g_renderStarterContext = nullptr;

void ShowFatal(const std::string& text) { os::ShowMessageBox(text.c_str(), kFatalErrorCaption, kFatalStyle); }

void ShowFatal(const char16_t* text) {
  std::u16string_view wide(text);
  std::string narrow(wide.size() * 3, '\0');
  const KSUnicodeConversionResult result = KSConvertUTF16ToUTF8(narrow.data(), narrow.size(), wide.data(), wide.size());
  narrow.resize(result.written);
  ShowFatal(narrow);
}

// The single-instance mutex, owned for the rest of the run. The kernel would
// drop it at exit anyway; letting it go when the entry returns keeps one
// process able to run the entry again (tests do).
struct InstanceMutexDeleter {
  void operator()(os::NamedMutex* mutex) const { os::CloseNamedMutex(mutex); }
};
using InstanceMutex = std::unique_ptr<os::NamedMutex, InstanceMutexDeleter>;

// Counts the distinct initialisation steps that run, passing every event on
// to the hook a caller (a test) installed.
struct InitStepCounter {
  ShellTraceHook previous;
  void* previousContext;
  std::set<int32_t> steps;

  static void Hook(const ShellTraceEvent& event, void* context) {
    auto* self = static_cast<InitStepCounter*>(context);
    if (event.phase == ShellPhase::Init) self->steps.insert(event.step);
    if (self->previous) self->previous(event, self->previousContext);
  }
};

bool InitializeCounted(PyrnWindow* window, ProgramRun* run) {
  InitStepCounter counter{g_shellTraceHook, GetShellTraceContext(), {}};
  SetShellTraceHook(&InitStepCounter::Hook, &counter);
  try {
    // A render-thread harness stands in for the graphics manager's thread.
    InitializeSystem(window, g_renderStarter == nullptr);
  } catch (const std::exception& error) {
    SetShellTraceHook(counter.previous, counter.previousContext);
    ShowFatal(std::string(error.what()));
    return false;
  } catch (...) {
    SetShellTraceHook(counter.previous, counter.previousContext);
    ShowFatal(std::string("System initialisation failed."));
    return false;
  }
  SetShellTraceHook(counter.previous, counter.previousContext);
  run->initStepsWired = static_cast<int32_t>(counter.steps.size());
  return true;
}

void StartRuntime(const std::vector<std::string>& arguments) {
  std::vector<std::u16string> wide;
  wide.reserve(arguments.size());
  for (const std::string& argument : arguments)
    wide.push_back(WidenArgument(argument));
  std::vector<const char16_t*> vector;
  for (const std::u16string& argument : wide)
    vector.push_back(argument.c_str());
  KSStartRuntime(static_cast<int32_t>(vector.size()), vector.data());
}

void RunFrames(PyrnWindow& window, ProgramRun* run) {
  while (window.GetWindowHandle()) {
    run->hadMainWindow = true;
    const bool goOn = UpdateSystemFrame();
    if (++run->framesRun == 1) {
      run->firstFrameCounter = os::PerformanceCounter();
      // Entities are allocated on this thread, so the mark is the same every
      // run; a later rise means frames leave entities behind.
      if (HgMan::Exists())
        run->entityPeakAfterFirstFrame = HgMan::Get()->GetSystem()->GetEntityManager().GetPeakAllocatedCount();
    }
    if (!goOn) break;
  }
}

// Runs with the checks passed and the instance mutex held.
int32_t RunGame(const std::vector<std::string>& arguments, void* instance, int32_t showCommand, ProgramRun* run) {
  InstallAssertionRouting();
  StartRuntime(arguments);
  PyrnWindow window(instance, showCommand);
  const RunChoices choices = GetRunChoices();
  // The option record is read by the pacing entity when a mode is applied,
  // so the display mode goes in before the graphics system starts.
  if (choices.displayMode >= 0) GetPcOptionData()->SetPcOption(kPcOptionWindowMode, choices.displayMode);
  if (!InitializeCounted(&window, run)) {
    // The undo of the failed start-up already ran; the runtime and Steam
    // stop as at a normal end, and nothing else was started.
    KSShutdownRuntime();
    platform::steam::SteamShutdown();
    Steam_TrophyManager::DestroyInstance();
    run->processEndStops = RunProcessEndStops();
    return kExitFailure;
  }
  // Controllers attached before the frame loop; the window's creation queues
  // one more enumeration, which opens those that need the window.
  if (g_PcInputMgr != nullptr) g_PcInputMgr->EnumerateDirectInputPads();
  // Recorded with the first frame, whose 0x8001 applies it.
  if (choices.frameRateMode >= 0 && HgMan::Exists()) HgMan::Get()->SetFrameRateMode(choices.frameRateMode);
  const bool realRenderThread = g_renderStarter == nullptr;
  if (g_renderStarter) g_renderStarter(&window, g_renderStarterContext);
  // The graphics system's start waited for its render thread to make the
  // window; without one no frame can run, and the run says so rather than
  // ending as if the player had closed it.
  const bool noWindow = realRenderThread && !window.GetWindowHandle();
  if (noWindow) ShowFatal(std::string(kNoMainWindowMessage));
  RunFrames(window, run);
  run->shutdownSteps = 1;
  while (ShutdownSystemStep())
    ++run->shutdownSteps;
  platform::steam::SteamShutdown();
  // After the shutdown, as the bridge's callbacks expect: unregistering them
  // then is accepted.
  Steam_TrophyManager::DestroyInstance();
  os::PostQuitMessage(0);
  run->processEndStops = RunProcessEndStops();
  return noWindow ? kExitFailure : kExitSuccess;
}

} // namespace

void SetRenderThreadStarter(RenderThreadStarter starter, void* context) {
  g_renderStarter = starter;
  g_renderStarterContext = context;
}

std::u16string WidenArgument(const std::string& argument) {
  std::u16string wide;
  const char* at = argument.data();
  uint64_t left = argument.size();
  while (left > 0) {
    char16_t units[64];
    const KSUnicodeConversionResult result = KSConvertUTF8ToUTF16(units, 64, at, left);
    wide.append(units, result.written);
    at += result.consumed;
    left -= result.consumed;
    if (result.status == KS_UNICODE_CONVERSION_INVALID || result.status == KS_UNICODE_CONVERSION_TRUNCATED) {
      wide.push_back(u'\uFFFD');
      ++at;
      --left;
    }
  }
  return wide;
}

int32_t RunGameEntry(const std::vector<std::string>& arguments, void* instance, int32_t showCommand, ProgramRun* run) {
  ProgramRun local;
  if (!run) run = &local;
  *run = ProgramRun{};
  run->startCounter = os::PerformanceCounter();

  std::string settingsError;
  ResetRunChoices();
  if (!ApplyPlatformSettings(CollectPlatformSettings(arguments), &settingsError)) {
    ShowFatal(settingsError);
    return kExitFailure;
  }

  if (!platform::steam::SteamInit()) {
    ShowFatal(std::string(kSteamInitFailedMessage));
    return kExitFailure;
  }
  platform::steam::SetSteamWarningHook(&OnSteamWarningMessage);

  InstanceMutex mutex(os::CreateNamedMutex(kInstanceMutexName));
  if (os::WaitForNamedMutex(mutex.get()) != os::kWaitObject0) {
    ShowFatal(GetAlreadyRunningMessage());
    return kExitFailure;
  }
  if (!IsDirect3D11Available()) {
    ShowFatal(GetNoDirect3D11Message());
    return kExitFailure;
  }
  os::RegisterPhysicalMemorySource();
  if (!HasMinimumPhysicalMemory()) {
    ShowFatal(GetLowMemoryMessage());
    return kExitFailure;
  }
  run->checksPassed = true;
  return RunGame(arguments, instance, showCommand, run);
}

} // namespace NS_PYRN
