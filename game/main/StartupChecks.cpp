// This file implements the start-up checks' probes.
#include "game/main/StartupChecks.h"

#include <charconv>
#include <string>

#include "engine/runtime/text/KSFormat.h"
#include "platform/gpu/Gpu.h"
#include "platform/os/debug/Debug.h"
#include "platform/os/sysinfo/SystemInfo.h"

namespace NS_PYRN {

namespace os = platform::os;

bool IsDirect3D11Available() {
  const platform::gpu::FeatureLevel level = platform::gpu::FeatureLevel::Level11_0;
  return platform::gpu::Succeeded(platform::gpu::CreateDevice(nullptr, platform::gpu::DriverType::Hardware, 0, &level,
                                                              1, nullptr, nullptr, nullptr));
}

namespace {

// The objects of one query, released by scope.
struct WmiSession {
  os::WmiLocator* locator = nullptr;
  os::WmiServices* services = nullptr;
  os::WmiEnumerator* enumerator = nullptr;
  ~WmiSession() {
    if (enumerator) os::WmiRelease(enumerator);
    if (services) os::WmiRelease(services);
    if (locator) os::WmiRelease(locator);
  }
};

struct ComScope {
  ~ComScope() { os::ComUninitialize(); }
};

// The capacity's decimal text as a number; false for anything else.
bool ParseCapacity(const os::WmiValue& value, uint64_t* bytes) {
  if (value.kind != os::WmiValueKind::String || !value.text) return false;
  std::string digits;
  for (const char16_t* c = value.text; *c; ++c) {
    if (*c > 0x7F) return false;
    digits.push_back(static_cast<char>(*c));
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *bytes, 10);
  return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

bool SumPhysicalMemory(uint64_t* sum) {
  WmiSession session;
  if (os::WmiCreateLocator(&session.locator) < 0) return false;
  if (os::WmiConnectServer(session.locator, u"ROOT\\CIMV2", &session.services) < 0) return false;
  if (os::WmiSetProxyBlanket(session.services) < 0) return false;
  if (os::WmiExecQuery(session.services, u"Win32_PhysicalMemory", &session.enumerator) < 0 || !session.enumerator)
    return false;
  while (true) {
    os::WmiObject* object = nullptr;
    uint32_t returned = 0;
    if (os::WmiNext(session.enumerator, -1, 1, &object, &returned) < 0 || returned == 0) break;
    os::WmiValue value;
    const int32_t got = os::WmiGet(object, u"Capacity", &value);
    uint64_t bytes = 0;
    const bool read = got >= 0 && ParseCapacity(value, &bytes);
    os::WmiRelease(object);
    if (!read) return false;
    // A sum that would wrap is certainly enough.
    *sum = bytes > UINT64_MAX - *sum ? UINT64_MAX : *sum + bytes;
  }
  return true;
}

} // namespace

bool HasMinimumPhysicalMemory() {
  const int32_t started = os::ComInitialize(os::ComMode::Multithreaded);
  if (started < 0) return false;
  ComScope com;
  uint64_t sum = 0;
  return SumPhysicalMemory(&sum) && sum >= kMinimumPhysicalMemory;
}

void OnSteamWarningMessage(int32_t severity, const char* text) {
  char report[1024];
  KSSNPrintf(report, sizeof report, "[STEAM] Warning(%d): [%s]\n", severity, text ? text : "");
  report[sizeof report - 1] = 0;
  os::DebugOutput(report);
}

} // namespace NS_PYRN
