// This file implements the PC input manager.
#include "game/pad/PcInputMgr.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/stdio/StdOStreamAdapter.h"
#include "game/pad/PcInputGlobals.h"
#include "platform/os/frame/FrameTick.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "platform/steam/SteamClient.h"

namespace NS_PYRN {

namespace pad = platform::pad;
namespace os = platform::os;

QInputMgrWindowsVelmora* g_PcInputMgr = nullptr;

namespace {

// The HID interface class the window registers for.
constexpr uint32_t kHidNotificationFilter = os::kDbtDevTypeDeviceInterface;

std::string GuidText(const pad::Guid& guid) {
  char text[pad::kGuidTextLength + 1];
  pad::GuidToText(guid, text);
  return text;
}

// UTF-16 to UTF-8 up to the terminator or the capacity; an unpaired
// surrogate becomes U+FFFD.
std::string Narrow(const char16_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != 0)
    ++length;
  std::string out;
  char16_t pendingHigh = 0;
  KSSYD::AppendUTF16AsUTF8(out, &pendingHigh, text, length);
  if (pendingHigh) out += "\xEF\xBF\xBD";
  return out;
}

bool Contains(const char16_t* text, size_t capacity, const char16_t* needle) {
  const size_t n = std::char_traits<char16_t>::length(needle);
  size_t length = 0;
  while (length < capacity && text[length] != 0)
    ++length;
  for (size_t i = 0; i + n <= length; ++i)
    if (std::char_traits<char16_t>::compare(text + i, needle, n) == 0) return true;
  return false;
}

} // namespace

// --- QInputMgr ---

void QInputMgr::SetCurrentKind(int32_t kind) {
  currentKind_ = kind;
  for (const Entry& entry : devices_)
    if (entry.device->GetKind() == kind) {
      current_ = entry.device.get();
      return;
    }
}

void QInputMgr::SetCastRange(int32_t first, int32_t last) {
  for (const Entry& entry : devices_)
    entry.device->SetCastRange(first, last);
}

bool QInputMgr::WasKeyPressedOnCurrentDevice() const {
  if (current_ == nullptr) return false;
  const int32_t code = current_->GetLastPressedKey();
  if (code >= kNoInput) return false;
  // Mouse movement is no key press.
  return current_ != mouse_ || code < kMouseCodeBase + 8 || code > kMouseCodeBase + 11;
}

void QInputMgr::SetCursorVisible(bool show) {
  if (mouse_ != nullptr) mouse_->SetCursorVisible(show);
}

bool QInputMgr::IsMouseKeyDown(int32_t code) const {
  if (mouse_ == nullptr || code == kNoInput) return false;
  return mouse_->GetKeyState(code - kMouseCodeBase).down;
}

void QInputMgr::PollDevices(void* context, bool pollAll) {
  for (const Entry& entry : devices_) {
    QInputDeviceBase* device = entry.device.get();
    const bool input = device->Update(context);
    if (entry.helper) entry.helper->Cast(device->GetCastFirst(), device->GetCastLast());
    if (!input) continue;
    currentKind_ = device->GetKind();
    current_ = device;
    if (!pollAll && device != mouse_) break;
  }
}

// --- QInputMgrWindows ---

QInputMgrWindows::QInputMgrWindows(bool pollAllDevices) : pollAllDevices_(pollAllDevices) {
  events_.reserve(16);
  due_.reserve(16);
}

QInputMgrWindows::~QInputMgrWindows() {
  if (overlayRegistered_)
    platform::steam::UnregisterSteamCallback(kGameOverlayActivatedCallback, &OnOverlayCallback, this);
  devices_.clear();
  ReleaseDirectInput();
}

void QInputMgrWindows::Initialize() { CreateDirectInput(); }

void QInputMgrWindows::Finalize() { ReleaseDirectInput(); }

void QInputMgrWindows::CreateDirectInput() {
  if (directInput_ != nullptr) return;
  if (pad::CreateInputSystem(&directInput_) != pad::kOk) directInput_ = nullptr;
}

void QInputMgrWindows::ReleaseDirectInput() {
  if (directInput_ != nullptr) directInput_->Release();
  directInput_ = nullptr;
}

void QInputMgrWindows::RegisterOverlayCallback() {
  overlayRegistered_ = platform::steam::RegisterSteamCallback(kGameOverlayActivatedCallback, &OnOverlayCallback, this);
}

void QInputMgrWindows::OnOverlayCallback(int32_t, const void* data, uint32_t size, void* context) {
  if (data == nullptr || size < 1) return;
  uint8_t active = 0;
  std::memcpy(&active, data, 1);
  static_cast<QInputMgrWindows*>(context)->OnGameOverlayActivated(active != 0);
}

void QInputMgrWindows::UpdateDevices(void* context) {
  focusedBefore_ = focused_;
  focused_ = GetWindow() != nullptr && GetWindow() == os::GetForegroundWindow();
  if (IsActive()) PollDevices(context, pollAllDevices_);
}

void QInputMgrWindows::AttachWindow(os::WindowHandle window) {
  window_.store(window, std::memory_order_release);
  // The handle is not kept: the registration lives as long as the window.
  os::RegisterDeviceNotification(window, kHidNotificationFilter);
  Queue(DeviceEvent::Enumerate, 0);
}

void QInputMgrWindows::OnDeviceArrival(uint64_t wparam, int64_t lparam) {
  if (wparam != os::kDbtDeviceArrival || lparam == 0) return;
  const auto* header = reinterpret_cast<const os::DeviceBroadcastHeader*>(static_cast<intptr_t>(lparam));
  if (header->deviceType != os::kDbtDevTypeDeviceInterface) return;
  Queue(DeviceEvent::Arrival, header->raisedTick + kDeviceEventDelayTicks);
}

void QInputMgrWindows::OnDeviceRemoval(uint64_t wparam, int64_t lparam) {
  if (wparam != os::kDbtDeviceRemoveComplete || lparam == 0) return;
  const auto* header = reinterpret_cast<const os::DeviceBroadcastHeader*>(static_cast<intptr_t>(lparam));
  if (header->deviceType != os::kDbtDevTypeDeviceInterface) return;
  Queue(DeviceEvent::Removal, header->raisedTick + kDeviceEventDelayTicks);
}

void QInputMgrWindows::Queue(DeviceEvent kind, uint64_t dueTick) {
  std::lock_guard lock(eventLock_);
  // A flood of one event is one event: enumeration and the removal sweep
  // look at every device anyway.
  if (!events_.empty() && events_.back().kind == kind && events_.back().dueTick == dueTick) return;
  events_.push_back({kind, dueTick});
}

size_t QInputMgrWindows::GetQueuedDeviceEventCount() const {
  std::lock_guard lock(eventLock_);
  return events_.size();
}

void QInputMgrWindows::DrainDeviceEvents() {
  const uint64_t now = os::FrameTickCount();
  due_.clear();
  {
    std::lock_guard lock(eventLock_);
    if (events_.empty()) return;
    // Events keep their order; the first one not yet due holds the rest back.
    size_t taken = 0;
    while (taken < events_.size() && events_[taken].dueTick <= now)
      due_.push_back(events_[taken++]);
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(taken));
  }
  for (const QueuedEvent& event : due_)
    Apply(event.kind);
}

void QInputMgrWindows::Apply(DeviceEvent kind) {
  if (kind == DeviceEvent::Removal)
    RemoveDetachedDirectInputPads();
  else
    EnumerateDirectInputPads();
  if (kind == DeviceEvent::Enumerate) return;
  PollXInputConnections();
  devicesChanged_ = true;
}

void QInputMgrWindows::EnumerateDirectInputPads() {
  if (directInput_ == nullptr) return;
  // Force-feedback controllers first, so that they take the lower slots.
  if (directInput_->EnumDevices(pad::DeviceClass::GameController, &OnDirectInputDevice, this,
                                pad::kEnumAttachedOnly | pad::kEnumForceFeedback) == pad::kOk)
    directInput_->EnumDevices(pad::DeviceClass::GameController, &OnDirectInputDevice, this, pad::kEnumAttachedOnly);
}

bool QInputMgrWindows::OnDirectInputDevice(const pad::DeviceInstance& device, void* context) {
  static_cast<QInputMgrWindows*>(context)->OfferDirectInputDevice(device);
  return true;
}

void QInputMgrWindows::OfferDirectInputDevice(const pad::DeviceInstance& device) {
  if (IsXInputDevice(device.product)) return;
  const std::string instance = GuidText(device.instance);
  QDirectInputPad* free = nullptr;
  for (int32_t slot = 0; slot < kDirectInputPadSlots; ++slot) {
    QDirectInputPad* pad = GetDirectInputPad(slot);
    if (pad == nullptr) continue;
    if (pad->IsOpen() && pad->GetInstanceGuid() == instance) return;
    if (!pad->IsOpen() && free == nullptr) free = pad;
  }
  if (free == nullptr) return;
  const std::string product = GuidText(device.product);
  // A slot that failed to open stays free, and no binding set is made for a
  // controller that cannot be read.
  if (!free->OpenDirectInputPad(directInput_, GetWindow(), instance, product)) return;
  if (deviceAdded) deviceAdded(instance, product, Narrow(device.name, std::size(device.name)));
}

bool QInputMgrWindows::IsXInputDevice(const pad::Guid& product) {
  const uint32_t count = pad::GetRawDeviceList(nullptr, 0);
  if (count == 0) return false;
  std::vector<pad::RawDevice> list(count);
  const uint32_t got = pad::GetRawDeviceList(list.data(), count);
  for (uint32_t i = 0; i < got; ++i) {
    const pad::RawDevice& device = list[i];
    if (device.kind != 2) continue;
    const uint32_t id = (uint32_t{device.productId} << 16) | device.vendorId;
    if (id != product.data1) continue;
    return Contains(device.name, std::size(device.name), u"IG_");
  }
  return false;
}

void QInputMgrWindows::RemoveDetachedDirectInputPads() {
  if (directInput_ == nullptr) return;
  for (int32_t slot = 0; slot < kDirectInputPadSlots; ++slot) {
    QDirectInputPad* pad = GetDirectInputPad(slot);
    if (pad == nullptr || !pad->IsOpen()) continue;
    pad::Guid instance;
    if (!pad::GuidFromText(pad->GetInstanceGuid().c_str(), &instance)) continue;
    if (directInput_->GetDeviceStatus(instance) == pad::kOk) continue;
    // The handler gets its own copy: closing clears the slot's text.
    const std::string text = pad->GetInstanceGuid();
    if (deviceRemoved) deviceRemoved(text);
    pad->CloseDirectInputPad();
    SetCurrentKind(kDeviceKindKeyboard);
  }
}

void QInputMgrWindows::PollXInputConnections() {
  for (const Entry& entry : devices_)
    if (entry.device->GetKind() == kDeviceKindXInput) static_cast<QXInputPad*>(entry.device.get())->RefreshConnection();
}

bool QInputMgrWindows::IsCurrentDeviceListedModel() const {
  if (currentKind_ != kDeviceKindDirectInput || current_ == nullptr) return false;
  return static_cast<const QDirectInputPad*>(current_)->IsListedModel();
}

QDirectInputPad* QInputMgrWindows::GetDirectInputPad(int32_t slot) const {
  int32_t seen = 0;
  for (const Entry& entry : devices_)
    if (entry.device->GetKind() == kDeviceKindDirectInput && seen++ == slot)
      return static_cast<QDirectInputPad*>(entry.device.get());
  return nullptr;
}

QXInputPad* QInputMgrWindows::GetXInputPad(int32_t index) const {
  int32_t seen = 0;
  for (const Entry& entry : devices_)
    if (entry.device->GetKind() == kDeviceKindXInput && seen++ == index)
      return static_cast<QXInputPad*>(entry.device.get());
  return nullptr;
}

// --- QInputMgrWindowsVelmora ---

QInputMgrWindowsVelmora::QInputMgrWindowsVelmora(QBindingInfoMgr* bindings)
    : QInputMgrWindows(false), bindings_(bindings) {
  RegisterOverlayCallback();
  if (bindings_ == nullptr) return;
  deviceAdded = [this](const std::string& instance, const std::string& product, const std::string& name) {
    bindings_->AddDirectInputBindingInfo(instance, product, name);
  };
  deviceRemoved = [this](const std::string& instance) { bindings_->RemoveBindingInfo(instance); };
}

QInputMgrWindowsVelmora::~QInputMgrWindowsVelmora() {
  if (bindings_ != nullptr) bindings_->SetInputState(nullptr);
}

void QInputMgrWindowsVelmora::Initialize() {
  CreateDirectInput();
  delete g_ActionTable;
  g_ActionTable = new ActionTable;
  InitActionTable(*g_ActionTable);
  ActionTable* table = g_ActionTable;

  devices_.clear();
  devices_.reserve(2 + kXInputPadSlots + kDirectInputPadSlots);
  {
    auto mouse = std::make_unique<QMouseWindows>(GetDirectInput());
    auto helper = std::make_unique<QInputCastMouseHelperVelmora>(mouse.get(), table);
    devices_.push_back({std::move(mouse), std::move(helper)});
  }
  {
    auto keyboard = std::make_unique<QKeyboard>(false);
    auto helper = std::make_unique<QInputCastKeyboardHelperVelmora>(keyboard.get(), table);
    devices_.push_back({std::move(keyboard), std::move(helper)});
  }
  for (uint32_t user = 0; user < kXInputPadSlots; ++user) {
    auto pad = std::make_unique<QXInputPad>(user);
    auto helper = std::make_unique<QInputCastXInputHelperVelmora>(pad.get(), table);
    devices_.push_back({std::move(pad), std::move(helper)});
  }
  for (int32_t slot = 0; slot < kDirectInputPadSlots; ++slot) {
    auto pad = std::make_unique<QDirectInputPad>(kDirectInputPadDeadZone);
    auto helper = std::make_unique<QInputCastDirectInputHelperVelmora>(pad.get(), table, &pad->GetInstanceGuid());
    devices_.push_back({std::move(pad), std::move(helper)});
  }
  mouse_ = static_cast<QMouseWindows*>(devices_.front().device.get());
  ApplyClipCursorSetting(*mouse_);
  QInputMgr::SetCurrentKind(kDeviceKindKeyboard);
  for (const Entry& entry : devices_)
    entry.device->Initialize();
  SetCastRange(0, kActionCount);
  PollXInputConnections();
  devicesChanged_ = true;
  if (bindings_ != nullptr) bindings_->SetInputState(this);
}

void QInputMgrWindowsVelmora::Finalize() {
  for (const Entry& entry : devices_)
    entry.device->Finalize();
}

void QInputMgrWindowsVelmora::Update(void* context) {
  DrainDeviceEvents();
  if (g_ActionTable != nullptr) ClearActionCells(*g_ActionTable);
  if (devicesChanged_) {
    devicesChanged_ = false;
    if (bindings_ != nullptr) bindings_->SyncXInputBindingInfo();
  }
  UpdateDevices(context);
}

std::string QInputMgrWindowsVelmora::GetCurrentPadInstanceGuid() const {
  if (GetCurrentDeviceKind() != kDeviceKindDirectInput || GetCurrentDevice() == nullptr) return {};
  return static_cast<const QDirectInputPad*>(GetCurrentDevice())->GetInstanceGuid();
}

int32_t QInputMgrWindowsVelmora::GetConnectedXInputPadCount() const {
  int32_t count = 0;
  for (const Entry& entry : devices_)
    if (entry.device->GetKind() == kDeviceKindXInput && entry.device->IsConnected()) ++count;
  return count;
}

PcKeyState QInputMgrWindowsVelmora::GetKeyState(int32_t deviceKind, int32_t code) const {
  if (deviceKind == kDeviceKindMouse || deviceKind == kDeviceKindKeyboard) {
    for (const Entry& entry : devices_)
      if (entry.device->GetKind() == deviceKind) return entry.device->GetKeyState(code);
    return {};
  }
  // A pad's keys are those of the current pad of that kind.
  if (GetCurrentDevice() != nullptr && GetCurrentDeviceKind() == deviceKind)
    return GetCurrentDevice()->GetKeyState(code);
  return {};
}

void CreatePcInputManager() {
  DestroyPcInputManager();
  CreatePcInputGlobals(nullptr);
  g_PcInputMgr = new QInputMgrWindowsVelmora(g_BindingInfoMgr);
  g_PcInputMgr->Initialize();
}

void DestroyPcInputManager() {
  delete g_PcInputMgr;
  g_PcInputMgr = nullptr;
  DestroyPcInputGlobals();
}

} // namespace NS_PYRN
