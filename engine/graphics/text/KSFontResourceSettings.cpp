// This file implements the process-wide font settings.
#include "engine/graphics/text/KSFontResourceSettings.h"

#include <new>

#include "engine/kernel/allocator/KSStdAllocator.h"

namespace KSGR {

namespace {
std::atomic<KSFontResourceSettings*> g_settings{nullptr};

KSShaderSource SourceOf(const void* bytecode, uint32_t length) {
  return bytecode && length ? KSShaderSource{bytecode, length} : KSShaderSource{};
}
} // namespace

KSFontResourceSettings* KSFontResourceSettings::GetInstance() {
  KSFontResourceSettings* settings = g_settings.load(std::memory_order_acquire);
  if (settings) return settings;
  KSKR::KSScopedLock<> creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  settings = g_settings.load(std::memory_order_relaxed);
  if (!settings) {
    alignas(KSFontResourceSettings) static unsigned char storage[sizeof(KSFontResourceSettings)];
    settings = new (storage) KSFontResourceSettings;
    g_settings.store(settings, std::memory_order_release);
  }
  return settings;
}

KSKR::KSAllocator* KSFontResourceSettings::GetAllocator() const {
  KSKR::KSAllocator* allocator = allocator_.load(std::memory_order_acquire);
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

void KSFontResourceSettings::SetVertexShaderSource(const void* bytecode, uint32_t length) {
  KSKR::KSScopedLock<> guard(&lock_, KSKR::KS_INFINITE);
  vertex_ = SourceOf(bytecode, length);
}

void KSFontResourceSettings::SetPixelShaderSource(const void* bytecode, uint32_t length) {
  KSKR::KSScopedLock<> guard(&lock_, KSKR::KS_INFINITE);
  pixel_ = SourceOf(bytecode, length);
}

KSShaderSource KSFontResourceSettings::GetVertexShaderSource() {
  KSKR::KSScopedLock<> guard(&lock_, KSKR::KS_INFINITE);
  return vertex_;
}

KSShaderSource KSFontResourceSettings::GetPixelShaderSource() {
  KSKR::KSScopedLock<> guard(&lock_, KSKR::KS_INFINITE);
  return pixel_;
}

} // namespace KSGR
