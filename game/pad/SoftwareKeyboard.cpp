// This file implements the software keyboard's requests and its manager.
#include "game/pad/SoftwareKeyboard.h"

#include <atomic>
#include <new>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSRuntime.h"

namespace SoftwareKeyboard {

namespace {

using Manager = detail::SoftwareKeyboardManagerImpl;

std::atomic<Manager*> g_instance{nullptr};
bool g_destroyed = false;
alignas(Manager) unsigned char g_storage[sizeof(Manager)];
std::atomic<detail::SoftwareKeyboardManagerBase*> g_override{nullptr};

void DestroyInstance() {
  if (Manager* manager = g_instance.exchange(nullptr)) manager->~Manager();
  g_destroyed = true;
}

Manager* GetInstance() {
  if (Manager* manager = g_instance.load(std::memory_order_acquire)) return manager;
  KSKR::KSScopedLock creation(*KSGetSingletonCreationMutex());
  Manager* manager = g_instance.load(std::memory_order_relaxed);
  if (manager == nullptr) {
    if (g_destroyed) {
      creation.Unlock();
      KS_PANIC("Core/Util/SingletonLifetimePolicies", 65, "Dead Reference Detected.");
    }
    manager = new (g_storage) Manager();
    g_instance.store(manager, std::memory_order_release);
    KSSY::KSRuntime::GetInstance()->AddExitFunction(&DestroyInstance, KSSY::KS_EXIT_KIND_SECOND);
  }
  return manager;
}

bool IsFinished(int32_t status) { return status == kStatusFinished || status == kStatusFinishedOther; }

} // namespace

SoftwareKeyboardParameters::SoftwareKeyboardParameters()
    : text{KSTX::KSWString(KSGetRuntimeHeapAllocator()), KSTX::KSWString(KSGetRuntimeHeapAllocator()),
           KSTX::KSWString(KSGetRuntimeHeapAllocator())} {}

detail::SoftwareKeyboardManagerBase* GetSoftwareKeyboardManager() {
  if (detail::SoftwareKeyboardManagerBase* manager = g_override.load(std::memory_order_acquire)) return manager;
  return GetInstance();
}

void SetSoftwareKeyboardManager(detail::SoftwareKeyboardManagerBase* manager) {
  g_override.store(manager, std::memory_order_release);
}

bool IsSoftwareKeyboardAvailable(bool enabled) { return enabled && GetSoftwareKeyboardManager()->IsAvailable(); }

bool SetParameters(SoftwareKeyboardRequest& request, const SoftwareKeyboardParameters& parameters) {
  if (request.open) return false;
  for (int i = 0; i < 3; ++i)
    request.parameters.text[i].assign(parameters.text[i]);
  request.parameters.value0 = parameters.value0;
  request.parameters.value1 = parameters.value1;
  return true;
}

bool Open(SoftwareKeyboardRequest& request) {
  if (request.open) return false;
  request.open = GetSoftwareKeyboardManager()->Open(request.parameters);
  return request.open;
}

int32_t GetStatus(const SoftwareKeyboardRequest& request) {
  return request.open ? GetSoftwareKeyboardManager()->GetStatus() : kStatusIdle;
}

bool TakeResult(SoftwareKeyboardRequest& request, KSTX::KSWString& text) {
  if (!request.open || !IsFinished(GetStatus(request))) return false;
  request.open = false;
  return GetSoftwareKeyboardManager()->TakeResult(text);
}

const char16_t* GetVersionText() { return kVersionText; }

// --- ScriptedSoftwareKeyboardManager ---

ScriptedSoftwareKeyboardManager::ScriptedSoftwareKeyboardManager(const char16_t* text, int32_t runningPolls)
    : text_(text, KSGetRuntimeHeapAllocator()), runningPolls_(runningPolls) {}

bool ScriptedSoftwareKeyboardManager::Open(const SoftwareKeyboardParameters& parameters) {
  for (int i = 0; i < 3; ++i)
    last_.text[i].assign(parameters.text[i]);
  last_.value0 = parameters.value0;
  last_.value1 = parameters.value1;
  ++openCount_;
  running_ = true;
  pollsLeft_ = runningPolls_;
  return true;
}

int32_t ScriptedSoftwareKeyboardManager::GetStatus() {
  if (!running_) return kStatusIdle;
  if (pollsLeft_ > 0) {
    --pollsLeft_;
    return 0;
  }
  return kStatusFinished;
}

bool ScriptedSoftwareKeyboardManager::TakeResult(KSTX::KSWString& text) {
  if (!running_) return false;
  running_ = false;
  text.assign(text_);
  return true;
}

} // namespace SoftwareKeyboard
