// This file implements the program's "Platform." start-up settings.
#include "game/main/PlatformSettings.h"

#include <string_view>

#include "platform/gpu/GpuConfig.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/os/process/InstanceLock.h"
#include "platform/os/sysinfo/PhysicalMemory.h"
#include "platform/os/time/Clock.h"
#include "platform/os/window/WindowConfig.h"
#include "platform/pad/PadTape.h"
#include "platform/steam/SteamClient.h"

namespace NS_PYRN {

namespace {

constexpr std::string_view kAddEntryOption = "--KSsysprop_add_entry";
constexpr std::string_view kPlatformPrefix = "Platform.";

bool ApplyPad(std::string_view key, std::string_view value) {
  return platform::pad::ApplyPadSetting(std::string(key).c_str(), std::string(value).c_str());
}

RunChoices g_runChoices;

bool ParseSmall(std::string_view value, int32_t highest, int32_t* out) {
  if (value.size() != 1 || value[0] < '0' || value[0] - '0' > highest) return false;
  *out = value[0] - '0';
  return true;
}

bool ApplyRun(std::string_view key, std::string_view value) {
  constexpr int32_t kHighestFrameRateMode = 5;
  constexpr int32_t kHighestDisplayMode = 2;
  if (key == "Platform.Run.FrameRateMode") return ParseSmall(value, kHighestFrameRateMode, &g_runChoices.frameRateMode);
  if (key == "Platform.Run.DisplayMode") return ParseSmall(value, kHighestDisplayMode, &g_runChoices.displayMode);
  return false;
}

using Applier = bool (*)(std::string_view key, std::string_view value);

// Each stand-in's reader, by the key family it owns.
struct Owner {
  std::string_view prefix;
  Applier apply;
};
constexpr Owner kOwners[] = {
    {"Platform.UserRoot", platform::os::ApplyKnownFolderConfigEntry},
    {"Platform.Window.", platform::os::ApplyWindowSetting},
    {"Platform.Clock.", platform::os::ApplyClockSetting},
    {"Platform.Lock.", platform::os::ApplyInstanceLockSetting},
    {"Platform.Memory.", platform::os::ApplyPhysicalMemorySetting},
    {"Platform.Gpu.", platform::gpu::ApplyGpuSetting},
    {"Platform.Steam.", platform::steam::ApplySteamConfigEntry},
    {"Platform.Pad.", ApplyPad},
    {"Platform.Run.", ApplyRun},
};

} // namespace

RunChoices GetRunChoices() { return g_runChoices; }
void ResetRunChoices() { g_runChoices = RunChoices{}; }

std::vector<PlatformSetting> CollectPlatformSettings(const std::vector<std::string>& arguments) {
  std::vector<PlatformSetting> settings;
  for (size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] != kAddEntryOption) continue;
    const std::string& entry = arguments[++i];
    if (entry.compare(0, kPlatformPrefix.size(), kPlatformPrefix) != 0) continue;
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      settings.push_back({entry, std::string()});
      continue;
    }
    settings.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
  }
  return settings;
}

bool ApplyPlatformSettings(const std::vector<PlatformSetting>& settings, std::string* error) {
  bool padChanged = false;
  for (const PlatformSetting& setting : settings) {
    const Owner* owner = nullptr;
    for (const Owner& candidate : kOwners)
      if (std::string_view(setting.key).substr(0, candidate.prefix.size()) == candidate.prefix) owner = &candidate;
    if (!owner) {
      if (error) *error = "Unknown platform setting \"" + setting.key + "\".";
      return false;
    }
    if (!owner->apply(setting.key, setting.value)) {
      if (error)
        *error = "The platform setting \"" + setting.key + "\" cannot take the value \"" + setting.value + "\".";
      return false;
    }
    padChanged = padChanged || owner->apply == ApplyPad;
  }
  // The pad stand-in loads its tape only when its record is set as a whole.
  platform::pad::TapeError tapeError;
  if (padChanged && !platform::pad::SetPadConfig(platform::pad::PadConfig(platform::pad::GetPadConfig()), &tapeError)) {
    if (error) *error = "The pad tape is refused (line " + std::to_string(tapeError.line) + "): " + tapeError.message;
    return false;
  }
  return true;
}

} // namespace NS_PYRN
