// This file implements the configuration record, its "Platform.Gpu.*" keys,
// failure injection and the contract stop.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/gpu/Contract.h"
#include "platform/os/debug/Debug.h"

namespace platform::gpu {

constinit HotSwitches gHotSwitches;

namespace {

struct ConfigState {
  std::mutex lock;
  GpuConfig config;
};

ConfigState& ConfigStateOf() {
  static ConfigState* state = new ConfigState; // immortal: objects may outlive main's locals
  return *state;
}

void Publish(ConfigState& s) {
  bool any = false;
  for (const FailurePlan& plan : s.config.failures)
    any = any || plan.count > 0;
  gHotSwitches.anyFailurePlanned.store(any);
  gHotSwitches.poison.store(s.config.poisonMappedMemory);
  gHotSwitches.countOnly.store(s.config.drawLog == DrawLogMode::CountOnly);
}

bool ParseBool(std::string_view v, bool* out) {
  if (v == "true" || v == "1" || v == "yes") return *out = true, true;
  if (v == "false" || v == "0" || v == "no") return *out = false, true;
  return false;
}

bool ParseUint(std::string_view v, uint32_t* out) {
  if (v.empty() || v.size() > 9) return false;
  uint32_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = n;
  return true;
}

// "1,60,600": at most kMaxScreenshotFrames present numbers above 0.
bool ParseFrames(std::string_view v, GpuConfig* config) {
  uint32_t count = 0;
  uint32_t frames[kMaxScreenshotFrames];
  while (!v.empty()) {
    const size_t comma = v.find(',');
    if (count == kMaxScreenshotFrames || !ParseUint(v.substr(0, comma), &frames[count]) || frames[count] == 0)
      return false;
    ++count;
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
    if (v.empty()) return false;
  }
  config->screenshotFrameCount = count;
  std::copy(frames, frames + count, config->screenshotFrames);
  return true;
}

// "N" or "N/D"; a denominator of 0 is kept, as a driver may report it.
bool ParseRefresh(std::string_view v, DisplaySize* size) {
  const size_t slash = v.find('/');
  size->refreshDenominator = 1;
  if (slash != std::string_view::npos && !ParseUint(v.substr(slash + 1), &size->refreshDenominator)) return false;
  return ParseUint(v.substr(0, slash), &size->refreshNumerator) && size->refreshNumerator > 0;
}

bool ParseSizes(std::string_view v, GpuConfig* config) {
  uint32_t count = 0;
  while (!v.empty()) {
    size_t comma = v.find(',');
    std::string_view item = v.substr(0, comma);
    v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
    const size_t at = item.find('@');
    const std::string_view refresh = at == std::string_view::npos ? std::string_view() : item.substr(at + 1);
    item = item.substr(0, at);
    size_t x = item.find('x');
    DisplaySize size;
    if (x == std::string_view::npos || count == kMaxDisplaySizes || !ParseUint(item.substr(0, x), &size.width) ||
        !ParseUint(item.substr(x + 1), &size.height) || size.width == 0 || size.height == 0)
      return false;
    if (at != std::string_view::npos && !ParseRefresh(refresh, &size)) return false;
    config->displaySizes[count++] = size;
  }
  if (count == 0) return false;
  config->displaySizeCount = count;
  return true;
}

} // namespace

void SetGpuConfig(const GpuConfig& config) {
  ConfigState& s = ConfigStateOf();
  std::lock_guard lock(s.lock);
  s.config = config;
  Publish(s);
}

GpuConfig GetGpuConfig() {
  ConfigState& s = ConfigStateOf();
  std::lock_guard lock(s.lock);
  return s.config;
}

bool ApplyGpuSetting(std::string_view key, std::string_view value) {
  GpuConfig config = GetGpuConfig();
  bool flag = false;
  if (key == "Platform.Gpu.NoDevice") {
    if (!ParseBool(value, &flag)) return false;
    config.deviceAvailable = !flag;
  } else if (key == "Platform.Gpu.Vsync") {
    if (!ParseBool(value, &config.vsyncEmulation)) return false;
  } else if (key == "Platform.Gpu.Poison") {
    if (!ParseBool(value, &config.poisonMappedMemory)) return false;
  } else if (key == "Platform.Gpu.RefreshRate") {
    if (!ParseUint(value, &config.refreshRate) || config.refreshRate == 0 || config.refreshRate > 1000) return false;
  } else if (key == "Platform.Gpu.DrawLog") {
    if (value == "full")
      config.drawLog = DrawLogMode::Full;
    else if (value == "count")
      config.drawLog = DrawLogMode::CountOnly;
    else
      return false;
  } else if (key == "Platform.Gpu.DisplayModes") {
    if (!ParseSizes(value, &config)) return false;
  } else if (key == "Platform.Gpu.Screenshot") {
    if (value.size() >= kMaxScreenshotPath || value.find('\0') != std::string_view::npos) return false;
    value.copy(config.screenshotPath, value.size());
    config.screenshotPath[value.size()] = '\0';
  } else if (key == "Platform.Gpu.ScreenshotFrames") {
    if (!ParseFrames(value, &config)) return false;
  } else {
    return false;
  }
  SetGpuConfig(config);
  return true;
}

void InjectFailure(CallKind kind, uint32_t skip, uint32_t count) {
  ConfigState& s = ConfigStateOf();
  std::lock_guard lock(s.lock);
  s.config.failures[static_cast<size_t>(kind)] = FailurePlan{skip, count};
  Publish(s);
}

bool ConsumeInjectedFailure(CallKind kind) {
  ConfigState& s = ConfigStateOf();
  std::lock_guard lock(s.lock);
  FailurePlan& plan = s.config.failures[static_cast<size_t>(kind)];
  if (plan.count == 0) return false;
  if (plan.skip > 0) {
    --plan.skip;
    return false;
  }
  --plan.count;
  Publish(s);
  return true;
}

void ReportRefusal(const char* reason) {
  std::string line = std::string("gpu: refused: ") + reason + "\n";
  platform::os::DebugOutput(line.c_str());
}

void ContractStop(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string line = std::string("gpu contract: ") + message + "\n";
  // Straight to stderr as well: a debug-output sink installed by a test must
  // not swallow the reason the process ends.
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  platform::os::AbortWithCoreDump();
}

} // namespace platform::gpu
