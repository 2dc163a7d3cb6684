#pragma once
// The program's own start-up settings: the "Platform." entries of the
// command line ("--KSsysprop_add_entry Platform.Key=value"), kept in a table
// of their own and handed to the stand-ins' config records before any of
// them is used. The game's settings never see them: its defaults hook keeps
// the runtime from reading command-line properties.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace NS_PYRN {

struct PlatformSetting {
  std::string key;
  std::string value;
};

// The "Platform." entries among the arguments (the program path first), in
// order; other entries are the game's and are skipped.
std::vector<PlatformSetting> CollectPlatformSettings(const std::vector<std::string>& arguments);

// What a headless run picks in place of the debug menu's frame-rate mode and
// the option file's display mode, neither of which exists yet:
// "Platform.Run.FrameRateMode" (0 to 5) and "Platform.Run.DisplayMode" (0 full
// screen, 1 windowed, 2 borderless). -1: not chosen, the game's own value.
struct RunChoices {
  int32_t frameRateMode = -1;
  int32_t displayMode = -1;
};
RunChoices GetRunChoices();
// Back to nothing chosen; the program entry does this before each run.
void ResetRunChoices();

// Applies each entry to the stand-in that owns its key. False at the first
// entry no stand-in takes (an unknown key or a value its owner cannot read),
// with a message naming it; entries before it stay applied.
bool ApplyPlatformSettings(const std::vector<PlatformSetting>& settings, std::string* error);

} // namespace NS_PYRN
