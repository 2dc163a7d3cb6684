#pragma once
// The program's own start-up settings: the "Platform." entries of the
// command line ("--KSsysprop_add_entry Platform.Key=value"), kept in a table
// of their own and handed to the stand-ins' config records before any of
// them is used. The game's settings never see them: its defaults hook keeps
// the runtime from reading command-line properties.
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

// Applies each entry to the stand-in that owns its key. False at the first
// entry no stand-in takes (an unknown key or a value its owner cannot read),
// with a message naming it; entries before it stay applied.
bool ApplyPlatformSettings(const std::vector<PlatformSetting>& settings, std::string* error);

} // namespace NS_PYRN
