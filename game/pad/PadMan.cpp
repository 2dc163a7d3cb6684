// This file implements the pad manager and its free operations.
#include "game/pad/PadMan.h"

#include <atomic>
#include <mutex>

#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSRuntime.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/pad/ActionTable.h"
#include "game/pad/PadProfiles.h"
#include "game/pad/PadRecorder.h"
#include "game/pad/PadViews.h"
#include "game/pad/PcInputGlobals.h"
#include "game/pad/PcInputMgr.h"
#include "game/pad/PyrnMouseMan.h"
#include "game/pad/PyrnSixaxis.h"
#include "game/render/HgMan.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "platform/os/window/Window.h"

namespace NS_PYRN {

namespace {

using Manager = KSUID::KSUserInputManagerImpl<InputPolicy>;

std::atomic<PadMan*> g_padMan{nullptr};

// Held by the window thread's dispatch and by Destroy while it clears the
// singleton, so the object is never torn down under a message.
std::mutex& DispatchLock() {
  static std::mutex lock;
  return lock;
}

struct GraphicsSeams {
  std::atomic<ShowCursorExchange> showCursor{nullptr};
  std::atomic<void*> showCursorContext{nullptr};
  std::atomic<KyDraw2Source> kyDraw2{nullptr};
  std::atomic<void*> kyDraw2Context{nullptr};
};

GraphicsSeams& Seams() {
  static GraphicsSeams seams;
  return seams;
}

KSKR::KSAllocator* MainHeap() {
  KSKR::KSAllocator* main = g_MemoryDomainAllocator[MD_MAIN];
  return main != nullptr ? main : KSGetRuntimeHeapAllocator();
}

int32_t PadIndex(int32_t index) {
  // Euclidean: -1 is pad 3, and INT_MIN stays in range.
  const int32_t r = index % 4;
  return r < 0 ? r + 4 : r;
}

bool KeyboardOrMouseKind() {
  if (g_PcInputMgr == nullptr) return false;
  const int32_t kind = g_PcInputMgr->GetCurrentKind();
  return kind == kDeviceKindMouse || kind == kDeviceKindKeyboard;
}

// The graphics system's show-cursor byte, exchanged under its render lock;
// skipped while no graphics manager exists.
uint8_t ExchangeGraphicsShowCursor(uint8_t value) {
  if (!HgMan::Exists()) return 0;
  KSHG::HGSystemHolder* holder = HgMan::GetRenderLock();
  if (!holder->EnterRenderLock()) return 0;
  const bool previous = holder->GetSystem()->SetCursorVisible(value != 0);
  holder->LeaveRenderLock();
  return previous ? 1 : 0;
}

void SetShowCursor(bool show) {
  GraphicsSeams& seams = Seams();
  if (ShowCursorExchange exchange = seams.showCursor.load(std::memory_order_acquire))
    exchange(seams.showCursorContext.load(std::memory_order_relaxed), show ? 1 : 0);
  else
    ExchangeGraphicsShowCursor(show ? 1 : 0);
}

template <class T> void DeleteAndClear(T*& object) {
  KSDeleteObject(object);
  object = nullptr;
}

} // namespace

void SetShowCursorExchange(ShowCursorExchange exchange, void* context) {
  Seams().showCursorContext.store(context, std::memory_order_relaxed);
  Seams().showCursor.store(exchange, std::memory_order_release);
}

void SetKyDraw2Source(KyDraw2Source source, void* context) {
  Seams().kyDraw2Context.store(context, std::memory_order_relaxed);
  Seams().kyDraw2.store(source, std::memory_order_release);
}

PadDebugDraw* GetKyDraw2() {
  KyDraw2Source source = Seams().kyDraw2.load(std::memory_order_acquire);
  return source != nullptr ? source(Seams().kyDraw2Context.load(std::memory_order_relaxed)) : nullptr;
}

// --- construction and teardown ---

PadMan::PadMan(PadManWindow* window) : window_(window) {
  // A throwing allocation leaves nothing behind.
  try {
    Build();
  } catch (...) {
    Release();
    throw;
  }
}

void PadMan::Build() {
  const platform::os::WindowHandle handle = window_ != nullptr ? window_->GetWindowHandle() : nullptr;
  Manager* manager = GetPadInputManager();
  manager->SetWindow(handle);
  manager->Configure(handle, true, false);
  manager->SetWindowsKeyAllowed(true);

  padConfig_ = KSNewObject<PadConfig>(MainHeap());
  CreateProfiles();
  for (int32_t i = 0; i < 4; ++i)
    devices_[i] = KSNewObject<PadDevice>(MainHeap(), KSUID::kDeviceFirstPad + i);

  manager->LockAndClearDeviceList();
  deviceTraits_ = manager->CreateTraits();
  manager->Unlock();
  if (deviceTraits_ != nullptr) {
    deviceTraits_->Lock();
    deviceTraits_->template GetExtensionSetting<KSUI::KSUserInputPlayerSetting>(false);
    deviceTraits_->template GetExtensionSetting<KSUI::KSUserInputRecorderSetting>(false);
    deviceTraits_->Unlock();
    if (devices_[0] != nullptr && devices_[0]->GetVirtualDevice() != nullptr)
      devices_[0]->GetVirtualDevice()->SetTraits(deviceTraits_);
  }
  PushProfiles();
  sixaxis_ = KSNewObject<PyrnSixaxis>(MainHeap());
  BuildDebugPages();
}

void PadMan::BuildDebugPages() {
  DbgMenuItemNode* system = GetSystemDbgMenuNode();
  if (system == nullptr) return;
  debugNode_ = AddDbgMenuStaticLabelNode(system, u"PAD MAN");
  debugDefaultPad_ = KSNewObject<DefaultPad>(MainHeap(), devices_[0]);
  debugCamPad_ = KSNewObject<DbgCamPad>(MainHeap(), devices_[0]);
  debugMenuPad_ = KSNewObject<DbgMenuPad>(MainHeap(), devices_[0]);
  debugMapWalkPad_ = KSNewObject<DbgMapWalkPad>(MainHeap(), devices_[0]);
  for (BasePad* view : {static_cast<BasePad*>(debugDefaultPad_), static_cast<BasePad*>(debugCamPad_),
                        static_cast<BasePad*>(debugMenuPad_), static_cast<BasePad*>(debugMapWalkPad_)})
    if (view != nullptr) view->BuildDebugMenu(debugNode_);
  if (sixaxis_ != nullptr) sixaxis_->BuildDebugMenu(debugNode_);
  padRecorder_ = KSNewObject<PadRecorder>(MainHeap(), devices_[0]);
  if (padRecorder_ != nullptr) padRecorder_->BuildDebugMenu(debugNode_);
}

PadMan::~PadMan() { Release(); }

void PadMan::Release() {
  DeleteAndClear(padConfig_);
  DeleteAndClear(sixaxis_);
  // Pad 0's virtual device holds the device traits and the recorder's
  // extensions; the recorder lets go of them first.
  DeleteAndClear(padRecorder_);
  for (PadDevice*& device : devices_)
    DeleteAndClear(device);
  DestroyProfiles();
  DeleteAndClear(debugDefaultPad_);
  DeleteAndClear(debugCamPad_);
  DeleteAndClear(debugMenuPad_);
  DeleteAndClear(debugMapWalkPad_);
  if (debugNode_ != nullptr) debugNode_->DetachFromParent();
  debugNode_ = nullptr;
  if (deviceTraits_ != nullptr) {
    Manager* manager = GetPadInputManager();
    manager->LockAndClearDeviceList();
    manager->DestroyTraits(deviceTraits_);
    manager->Unlock();
    deviceTraits_ = nullptr;
  }
}

void PadMan::CreateProfiles() {
  for (int32_t j = 0; j < kPadProfileCount; ++j)
    profiles_[j] = KSNewObject<PadProf>(MainHeap());
  for (int32_t j = 0; j < kPadProfileCount; ++j)
    if (profiles_[j] != nullptr) BuildPadProfile(j, *profiles_[j], padConfig_);
}

void PadMan::DestroyProfiles() {
  for (PadProf*& profile : profiles_)
    DeleteAndClear(profile);
}

void PadMan::PushProfiles() {
  for (PadDevice* device : devices_)
    if (device != nullptr)
      for (int32_t j = 0; j < kPadProfileCount; ++j)
        device->PushProfile(j, profiles_[j]);
}

// --- free operations ---

void PadMan::Create(PadManWindow* window) {
  Destroy();
  PadMan* padMan = KSNewObject<PadMan>(MainHeap(), window);
  {
    std::lock_guard<std::mutex> lock(DispatchLock());
    g_padMan.store(padMan, std::memory_order_release);
  }
  if (padMan == nullptr) return;
  SetPyrnMouseFlagSource([](void*) { return IsKeyboardMouseActive(); }, nullptr);
  // The pad devices go before the input manager that made them, whichever
  // way the program ends.
  KSSY::KSRuntime::GetInstance()->AddExitFunction(&PadMan::Destroy, KSSY::KS_EXIT_KIND_FIRST);
}

void PadMan::Destroy() {
  PadMan* padMan = nullptr;
  {
    std::lock_guard<std::mutex> lock(DispatchLock());
    padMan = g_padMan.exchange(nullptr, std::memory_order_acq_rel);
  }
  if (padMan == nullptr) return;
  SetPyrnMouseFlagSource(nullptr, nullptr);
  KSDeleteObject(padMan);
}

PadMan* PadMan::GetInstance() { return g_padMan.load(std::memory_order_acquire); }

PadDevice* PadMan::GetPad(int32_t index) {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr ? padMan->devices_[PadIndex(index)] : nullptr;
}

bool PadMan::GetPadZeroMenuCursor(bool* on) {
  std::lock_guard<std::mutex> lock(DispatchLock());
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  if (padMan == nullptr || padMan->devices_[0] == nullptr) return false;
  *on = padMan->devices_[0]->GetMenuCursorFlag();
  return true;
}

int32_t PadMan::DispatchWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam,
                                      int64_t lparam) {
  std::lock_guard<std::mutex> lock(DispatchLock());
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr ? padMan->Dispatch(window, message, wparam, lparam) : 0;
}

int32_t PadMan::Dispatch(platform::os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  for (PadDevice* device : devices_)
    if (device != nullptr)
      if (const int32_t answer = device->OnWindowMessage(window, message, wparam, lparam); answer != 0) return answer;
  return 0;
}

void PadMan::SuspendProfile(int32_t pad, int32_t profile) {
  if (PadDevice* device = GetPad(pad)) device->SuspendProfileByGame(profile);
}

void PadMan::ResumeProfile(int32_t pad, int32_t profile) {
  if (PadDevice* device = GetPad(pad)) device->ResumeProfileByGame(profile);
}

bool PadMan::IsProfileSuspended(int32_t pad, int32_t profile) {
  PadDevice* device = GetPad(pad);
  return device != nullptr && device->IsProfileSuspended(profile);
}

void PadMan::SetVibration(int32_t pad, float smallMotor, float largeMotor) {
  if (PadDevice* device = GetPad(pad)) device->SetVibration(smallMotor, largeMotor);
}

void PadMan::SetVibrationScale(float scale) {
  if (PadMan* padMan = g_padMan.load(std::memory_order_acquire)) padMan->vibrationScale_ = scale;
  SetPadVibrationScale(scale);
}

float PadMan::GetVibrationScale() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr ? padMan->vibrationScale_ : GetPadVibrationScale();
}

PyrnSixaxis* PadMan::GetSixaxis() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr ? padMan->sixaxis_ : nullptr;
}

void PadMan::RequestGestureInput() {
  if (PadMan* padMan = g_padMan.load(std::memory_order_acquire)) padMan->gestureRequest_ = true;
}

void PadMan::CancelGestureInput() {
  if (PadMan* padMan = g_padMan.load(std::memory_order_acquire)) padMan->gestureCancel_ = true;
}

bool PadMan::GetReservedFlag() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr && padMan->reservedFlag_;
}

bool PadMan::IsWindowActive() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr && padMan->windowActive_;
}

DbgMenuStaticLabelNode* PadMan::GetDbgMenuNode() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr ? padMan->debugNode_ : nullptr;
}

void PadMan::SetMoveActionsDisabled(bool disabled) {
  if (g_BindingInfoMgr == nullptr) return;
  for (int32_t action = 0; action < 4; ++action)
    g_BindingInfoMgr->SetActionDisabledInAll(action, disabled);
}

bool PadMan::IsKeyboardMouseActive() { return KeyboardOrMouseKind(); }

PadRecorder* PadMan::GetPadRecorder() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr ? padMan->padRecorder_ : nullptr;
}

void PadMan::MarkWorldInput() {
  if (PadMan* padMan = g_padMan.load(std::memory_order_acquire)) padMan->worldInputMarked_ = true;
}

void PadMan::MarkCameraSwitch() {
  if (PadMan* padMan = g_padMan.load(std::memory_order_acquire)) padMan->cameraSwitchMarked_ = true;
}

bool PadMan::IsWorldInputMarked() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr && padMan->worldInputMarked_;
}

bool PadMan::IsCameraSwitchMarked() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr && padMan->cameraSwitchMarked_;
}

bool PadMan::IsGestureInputOn() {
  PadMan* padMan = g_padMan.load(std::memory_order_acquire);
  return padMan != nullptr && padMan->gestureInput_;
}

// --- the frame ---

void PadMan::Update(float frameTime) {
  if (PadMan* padMan = g_padMan.load(std::memory_order_acquire)) padMan->UpdateInstance(frameTime);
}

void PadMan::UpdateFocus() {
  // Hot-plug events raised while the window was away apply all the same.
  if (g_PcInputMgr != nullptr) g_PcInputMgr->DrainDeviceEvents();
  if (window_ != nullptr) window_->RefreshForeground();
  const bool foreground = window_ != nullptr && window_->IsForeground();
  windowActive_ = foreground;
  for (PadDevice* device : devices_)
    if (device != nullptr)
      for (int32_t slot = 0; slot < kPadProfileCount; ++slot)
        foreground ? device->OnWindowActive(slot) : device->OnWindowInactive(slot);

  if (foreground) {
    if (devices_[0] != nullptr && devices_[0]->IsProfileSuspended(0)) return;
    SetShowCursor(devices_[0] != nullptr && devices_[0]->GetMenuCursorFlag() && KeyboardOrMouseKind());
    if (g_PcInputMgr != nullptr) g_PcInputMgr->Update(nullptr);
    return;
  }
  if (g_ActionTable != nullptr) ClearActionCells(*g_ActionTable);
  platform::os::ClipCursor(nullptr);
}

bool PadMan::UpdateGestureFlag() {
  if (gestureCancel_) gestureRequest_ = false;
  bool input = false;
  if (gestureRequest_) {
    if (gestureCountdown_ > 0)
      --gestureCountdown_;
    else
      input = true;
  } else {
    gestureCountdown_ = 3;
  }
  gestureRequest_ = false;
  gestureCancel_ = false;
  return input;
}

void PadMan::UpdateInstance(float frameTime) {
  worldInputMarked_ = false;
  cameraSwitchMarked_ = false;
  UpdateFocus();
  if (devices_[0] != nullptr) devices_[0]->Update(frameTime);
  gestureInput_ = UpdateGestureFlag();
  if (sixaxis_ != nullptr) {
    sixaxis_->Update(frameTime, gestureInput_);
    sixaxis_->DrawDebug(GetKyDraw2());
  }
  if (padConfig_ != nullptr && padConfig_->SyncFromOptions()) {
    for (PadDevice* device : devices_)
      if (device != nullptr)
        for (int32_t j = 0; j < kPadProfileCount; ++j)
          device->PopProfile(j, profiles_[j]);
    DestroyProfiles();
    CreateProfiles();
    PushProfiles();
  }
}

} // namespace NS_PYRN
