// This file implements the main window object: construction with the
// display-mode lists, the native window's creation and message pump, the
// window procedure, the display-mode switch and the foreground flag.
#include "game/main/PyrnWindow.h"

#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/main/WindowDestroyed.h"
#include "game/pad/PadMan.h"
#include "game/pad/PcInputMgr.h"
#include "game/pad/PyrnMouseMan.h"
#include "game/render/HgMan.h"
#include "game/sys/GameProperty.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/PyrnIniFile.h"
#include "game/sys/RegionLanguage.h"
#include "game/sys/UserFolders.h"
#include "platform/os/window/Window.h"

namespace NS_PYRN {

namespace os = platform::os;

namespace {

std::atomic<PyrnWindow*> g_pyrnWindow{nullptr};
std::atomic<os::CursorHandle> g_pyrnCursor{nullptr};

// The graphics adapter the draw device uses.
constexpr uint32_t kDrawDeviceAdapter = 0;

bool SameMode(const PyrnDisplayMode& a, const PyrnDisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate && a.surfaceKind == b.surfaceKind;
}

uint32_t StyleOfKind(int32_t kind) {
  if (kind == kDisplayWindowed) return kMainWindowStyle;
  if (kind == kDisplayBorderless) return kBorderlessWindowStyle;
  return 0;
}

// The ini settings file asks the live window for its mode.
bool CurrentModeOfWindow(int32_t* width, int32_t* height) {
  const PyrnWindow* window = GetPyrnWindow();
  if (!window) return false;
  const PyrnDisplayMode mode = window->GetDisplayState().current;
  *width = static_cast<int32_t>(mode.width);
  *height = static_cast<int32_t>(mode.height);
  return true;
}

// Makes a device on a fresh object factory only to list the output's modes:
// device objects on the HGSYS heap, the memory model on the DEBUG heap, both
// registrations dropped again afterwards.
PyrnDisplayModeList ListFullScreenModes() {
  if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
  KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
  KSSetGraphicsObjectAllocator(context, g_MemoryDomainAllocator[MD_HGSYS]);
  KSSetGfxMemoryModelAllocator(context, g_MemoryDomainAllocator[MD_DEBUG]);
  PyrnDisplayModeList modes;
  if (KSGR::KSSDObjectFactory* factory = KSGR::KSCreateSDObjectFactory()) {
    KSGR::KSDrawDevice* device = KSGR::KSCreateDrawDevice(factory);
    const KSGR::KSDrawDeviceParams noWindow{};
    if (device && device->Initialize(noWindow)) {
      modes.clear();
      EnumerateDisplayModes(kDrawDeviceAdapter, modes);
    }
    RemoveSmallModes(modes);
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(factory);
  }
  KSSetGraphicsObjectAllocator(context, nullptr);
  KSSetGfxMemoryModelAllocator(context, nullptr);
  return modes;
}

// "other:/cursor.cur" through the alias rules, loaded when a rule applied
// and the file is there; the arrow otherwise.
os::CursorHandle LoadGameCursor() {
  KSTX::KSWString path(kCursorPath, KSGetRuntimeHeapAllocator());
  os::CursorHandle cursor = nullptr;
  std::string host;
  if ((KSIO::KSFileSystem::ApplyAliasRules(path, 0) & 1) != 0 &&
      KSIOD::ToExistingHostPath(std::u16string_view(path.data(), path.size()), host))
    cursor = os::LoadCursorFromFile(host.c_str());
  return cursor ? cursor : os::LoadStandardCursor(os::StandardCursor::Arrow);
}

void CreateIniFileOnce() {
  if (g_PyrnIniFile.load(std::memory_order_acquire)) return;
  KSKR::KSAllocator* mainHeap = g_MemoryDomainAllocator[MD_MAIN];
  if (!mainHeap) return;
  PyrnIniFileImp* ini = KSNewObject<PyrnIniFileImp>(mainHeap);
  if (ini) g_PyrnIniFile.store(ini, std::memory_order_release);
}

} // namespace

const char16_t* KeyBindingPathForRegion(int32_t region) {
  return region == kRegionJP ? u"Brasswick\\JP\\Morvath\\MorvathKeys.ini"
                             : u"Brasswick\\ZARN\\Morvath\\MorvathKeys.ini";
}

PyrnWindow* GetPyrnWindow() { return g_pyrnWindow.load(std::memory_order_acquire); }
os::CursorHandle GetPyrnCursor() { return g_pyrnCursor.load(std::memory_order_acquire); }

PyrnWindow::PyrnWindow(void* instance, int32_t showCommand)
    : instance_(instance), showCommand_(showCommand),
      keyBindingPath_(KeyBindingPathForRegion(GetRegionFromLanguage()), KSGetRuntimeHeapAllocator()) {
  g_pyrnWindow.store(this, std::memory_order_release);
  BuildDisplayModeLists();
  // A table left by an earlier window object stays; a second would leak it.
  if (!GetGamePropertyTable()) CreateGamePropertyTable();
  SetMainWindowModeQuery(&CurrentModeOfWindow);
  CreatePcInputManager();
  PyrnWindowInputCallbacks callbacks;
  callbacks.context = g_PcInputMgr;
  callbacks.registerNotifications = [](void* context, os::WindowHandle window) {
    static_cast<QInputMgrWindows*>(context)->AttachWindow(window);
  };
  callbacks.deviceArrival = [](void* context, uint64_t wparam, int64_t lparam) {
    static_cast<QInputMgrWindows*>(context)->OnDeviceArrival(wparam, lparam);
  };
  callbacks.deviceRemoval = [](void* context, uint64_t wparam, int64_t lparam) {
    static_cast<QInputMgrWindows*>(context)->OnDeviceRemoval(wparam, lparam);
  };
  SetInputCallbacks(callbacks);
}

PyrnWindow::~PyrnWindow() {
  SetInputCallbacks(PyrnWindowInputCallbacks{});
  // The PC input layer goes with the window object that made it, so that a
  // second window object (tests run the entry twice) starts from a clean one.
  DestroyPcInputManager();
  SetMainWindowModeQuery(nullptr);
  PyrnWindow* self = this;
  g_pyrnWindow.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void PyrnWindow::BuildDisplayModeLists() {
  PyrnDisplayModeLists lists;
  lists.fullScreen = ListFullScreenModes();
  os::SetProcessDpiAware();
  const int32_t desktopWidth = os::GetSystemMetric(os::kSmCxScreen);
  const int32_t desktopHeight = os::GetSystemMetric(os::kSmCyScreen);
  lists.windowed =
      BuildWindowedList(lists.fullScreen, static_cast<uint32_t>(desktopWidth), static_cast<uint32_t>(desktopHeight));
  lists.desktop.push_back(ListedMode(static_cast<uint32_t>(desktopWidth), static_cast<uint32_t>(desktopHeight)));
  PyrnDisplayState state = GetDisplayState();
  state.current = state.selected = InitialDisplayMode(lists.windowed);
  StoreDisplayState(state);
  SetDisplayModeLists(std::move(lists));
}

PyrnDisplayState PyrnWindow::GetDisplayState() const {
  KSKR::KSScopedLock lock(lock_);
  return display_;
}

void PyrnWindow::StoreDisplayState(const PyrnDisplayState& state) {
  KSKR::KSScopedLock lock(lock_);
  display_ = state;
}

PyrnPendingDisplay PyrnWindow::GetPendingDisplay() const {
  KSKR::KSScopedLock lock(lock_);
  return display_.pending;
}

void PyrnWindow::SetPendingDisplay(const PyrnPendingDisplay& pending) {
  KSKR::KSScopedLock lock(lock_);
  display_.pending = pending;
}

void PyrnWindow::SetInputCallbacks(const PyrnWindowInputCallbacks& callbacks) {
  KSKR::KSScopedLock lock(lock_);
  callbacks_ = callbacks;
}

void PyrnWindow::CreateNativeWindow(KSHG::HGWindowOutput* output) {
  os::WindowClassDesc cls;
  cls.style = os::kCsHRedraw | os::kCsVRedraw;
  cls.procedure = &PyrnWindowProc;
  cls.instance = instance_;
  cls.name = kMainWindowClassName;
  const bool registered = os::RegisterWindowClass(cls) != 0;

  g_pyrnCursor.store(LoadGameCursor(), std::memory_order_release);

  if (registered) {
    const PyrnDisplayState state = GetDisplayState();
    os::Rect outer{0, 0, static_cast<int32_t>(state.current.width), static_cast<int32_t>(state.current.height)};
    os::AdjustWindowRect(&outer, kMainWindowStyle, false);
    os::WindowCreateDesc desc;
    desc.className = kMainWindowClassName;
    desc.title = kMainWindowTitle;
    desc.style = kMainWindowStyle;
    desc.x = state.x;
    desc.y = state.y;
    desc.width = outer.Width();
    desc.height = outer.Height();
    desc.instance = instance_;
    const os::WindowHandle window = os::CreateWindow(desc);
    window_.store(window, std::memory_order_release);
    if (window) {
      os::ShowWindow(window, os::kSwShowNormal);
      os::UpdateWindow(window);
    }
  }
  if (output) {
    output->window = GetWindowHandle();
    output->windowed = GetDisplayState().kind != kDisplayFullScreen;
    output->deviceWindow = output->window;
  }
  StoreKnownUserFolders();
  CreateIniFileOnce();
}

bool PyrnWindow::PumpMessages() {
  os::WindowMessage message;
  while (os::PeekWindowMessage(&message, nullptr, 0, 0, os::kPmNoRemove)) {
    if (os::GetWindowMessage(&message, nullptr, 0, 0) == 0) {
      window_.store(nullptr, std::memory_order_release);
      return false;
    }
    os::TranslateWindowMessage(message);
    os::DispatchWindowMessage(message);
  }
  return true;
}

void PyrnWindow::StartKeepAwakeTimerOnce(os::WindowHandle window) {
  if (!timerStarted_.exchange(true, std::memory_order_acq_rel))
    os::SetWindowTimer(window, kKeepAwakeTimerId, kKeepAwakePeriodMs);
}

int64_t PyrnWindow::HandleWindowHook(os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  switch (message) {
  case os::kWmCreate: {
    PyrnWindowInputCallbacks callbacks;
    {
      KSKR::KSScopedLock lock(lock_);
      callbacks = callbacks_;
    }
    if (callbacks.registerNotifications) callbacks.registerNotifications(callbacks.context, window);
    return 0;
  }
  case os::kWmDestroy:
    SetWindowDestroyed();
    return 1;
  case os::kWmSize: {
    KSKR::KSScopedLock lock(lock_);
    display_.resizePending = true;
    return 0;
  }
  case os::kWmKillFocus: {
    KSKR::KSScopedLock lock(lock_);
    display_.pending = PyrnPendingDisplay{display_.kind, true, display_.current.width, display_.current.height};
    return 0;
  }
  case os::kWmSetCursor:
    // Over the client area the cursor follows pad 0's mouse-cursor flag; with
    // no pad manager there is no pad, and the cursor is left alone.
    if (os::LowWord(static_cast<uint64_t>(lparam)) != os::kHitClient) return 0;
    if (bool menuCursor = false; PadMan::GetPadZeroMenuCursor(&menuCursor))
      os::SetCursor(menuCursor ? GetPyrnCursor() : nullptr);
    return 1;
  case os::kWmSysKeyDown:
  case os::kWmSysKeyUp:
    return wparam != os::kVkF4 ? 1 : 0;
  default:
    return 0;
  }
}

void PyrnWindow::NotifyDeviceChange(uint64_t wparam, int64_t lparam) {
  PyrnWindowInputCallbacks callbacks;
  {
    KSKR::KSScopedLock lock(lock_);
    callbacks = callbacks_;
  }
  if (callbacks.deviceArrival) callbacks.deviceArrival(callbacks.context, wparam, lparam);
  if (callbacks.deviceRemoval) callbacks.deviceRemoval(callbacks.context, wparam, lparam);
}

namespace {

// The system-message hook: keeps the screen saver and display power-off
// away. A non-zero answer ends the procedure.
int64_t SystemHook(PyrnWindow* self, os::WindowHandle window, uint32_t message, uint64_t wparam) {
  if (self) self->StartKeepAwakeTimerOnce(window);
  if (message == os::kWmSysCommand) {
    const uint64_t command = wparam & 0xFFF0;
    return command == os::kScScreenSave || command == os::kScMonitorPower ? 1 : 0;
  }
  if (message == os::kWmTimer && wparam == kKeepAwakeTimerId) {
    os::InputRecord move;
    move.type = os::kInputMouse;
    move.flags = os::kMouseEventMove;
    move.extraInfo = os::GetMessageExtraInfo();
    os::SendInput(1, &move);
    return 1;
  }
  return 0;
}

} // namespace

int64_t PyrnWindowProc(os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  if (message == os::kWmImeSetContext) return os::DefaultWindowProcedure(window, message, wparam, 0);
  PyrnWindow* self = GetPyrnWindow();
  if (const int64_t answer = SystemHook(self, window, message, wparam)) return answer;
  if (self) {
    if (const int64_t answer = self->HandleWindowHook(window, message, wparam, lparam)) return answer;
  } else if (message == os::kWmDestroy) {
    SetWindowDestroyed();
    return 1;
  }
  if (message == os::kWmMouseWheel)
    if (PyrnMouseManImp* mouse = GetPyrnMouseMan()) mouse->SetWheel(PyrnMouseManImp::WheelDeltaOf(wparam));
  if (message == os::kWmDeviceChange && self) self->NotifyDeviceChange(wparam, lparam);
  // The pad devices' turn comes after the PC layer has seen a device change:
  // a disconnected engine pad answers that message, which ends it here.
  if (const int32_t answer = PadMan::DispatchWindowMessage(window, message, wparam, lparam)) return answer;
  return os::DefaultWindowProcedure(window, message, wparam, lparam);
}

bool PyrnWindow::ReadWindowGeometry(PyrnDisplayState& state, os::Rect* oldRect) {
  if (state.kind == kDisplayFullScreen) return false;
  const os::WindowHandle window = GetWindowHandle();
  os::Point origin;
  os::Rect outer, client;
  if (!os::ClientToScreen(window, &origin) || !os::GetWindowRect(window, &outer) || !os::GetClientRect(window, &client))
    return false;
  *oldRect = outer;
  if (client.Width() <= 0 || client.Height() <= 0) return true;
  state.x = outer.left;
  state.y = outer.top;
  state.current.width = static_cast<uint32_t>(client.Width());
  state.current.height = static_cast<uint32_t>(client.Height());
  return true;
}

void PyrnWindow::PlaceWindow(const PyrnDisplayState& state) {
  const os::WindowHandle window = GetWindowHandle();
  if (state.kind == kDisplayFullScreen) {
    os::SetWindowStyle(window, os::kWsVisible);
    return;
  }
  if (state.kind == kDisplayWindowed) {
    os::Rect outer{state.x, state.y, state.x + static_cast<int32_t>(state.current.width),
                   state.y + static_cast<int32_t>(state.current.height)};
    os::AdjustWindowRect(&outer, StyleOfKind(state.kind), false);
    os::MoveWindow(window, state.x, state.y, outer.Width(), outer.Height(), false);
    os::SetWindowPosition(window, os::ZOrder::NoTopmost, 0, 0, 0, 0,
                          os::kSwpNoMove | os::kSwpNoSize | os::kSwpShowWindow);
    return;
  }
  // Borderless covers the desktop; without a desktop entry it keeps the mode's size.
  const PyrnDisplayModeLists lists = GetDisplayModeLists();
  const PyrnDisplayMode size = lists.desktop.empty() ? state.current : lists.desktop.front();
  os::SetWindowPosition(window, os::ZOrder::NoTopmost, 0, 0, static_cast<int32_t>(size.width),
                        static_cast<int32_t>(size.height), os::kSwpShowWindow);
}

void PyrnWindow::ApplyDisplayMode(KSGR::KSDrawDevice* device, int32_t kind, const PyrnDisplayMode& mode) {
  if (!device) return;
  PyrnDisplayState state = GetDisplayState();
  state.secondKind = device->IsFullscreen() ? 0 : 1;
  if (kind == state.kind && SameMode(mode, state.current)) {
    StoreDisplayState(state);
    return;
  }
  state.secondKind = kind;
  os::Rect oldRect;
  const bool hadOldRect = ReadWindowGeometry(state, &oldRect);
  os::SetWindowStyle(GetWindowHandle(), StyleOfKind(kind));
  if (device->SetDisplayMode(mode, kind != kDisplayFullScreen)) {
    state.kind = kind;
    state.current = mode;
    HgMan::StoreScreenSize(mode.width, mode.height);
  }
  StoreDisplayState(state);
  // The window's own placement sends WM_SIZE, which marks the resize pending.
  PlaceWindow(state);
  {
    KSKR::KSScopedLock lock(lock_);
    display_.resizePending = false;
  }
  if (state.kind == kDisplayFullScreen) return;
  if (hadOldRect) os::InvalidateRect(nullptr, &oldRect, true);
  os::Rect newRect;
  if (os::GetWindowRect(GetWindowHandle(), &newRect)) os::InvalidateRect(nullptr, &newRect, true);
}

PyrnGameWindow::DisplayRequest PyrnWindow::GetDisplayRequest() const {
  const PyrnDisplayState state = GetDisplayState();
  DisplayRequest request;
  request.currentKind = state.kind;
  request.current = state.current;
  request.pending = state.pending.pending;
  request.pendingKind = state.pending.kind;
  request.pendingWidth = state.pending.width;
  request.pendingHeight = state.pending.height;
  return request;
}

void PyrnWindow::ClearDisplayRequest() {
  PyrnPendingDisplay pending = GetPendingDisplay();
  pending.pending = false;
  SetPendingDisplay(pending);
}

void PyrnWindow::UpdateForegroundFlag() {
  const os::WindowHandle window = GetWindowHandle();
  foreground_.store(window != nullptr && window == os::GetForegroundWindow(), std::memory_order_release);
}

void PyrnWindow::RequestClose() { os::PostWindowMessage(GetWindowHandle(), os::kWmClose, 0, 0); }

} // namespace NS_PYRN
