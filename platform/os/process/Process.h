#pragma once
// What the process was started with: its arguments and its working
// directory, as UTF-8 text.
#include <string>
#include <vector>

namespace platform::os {

// The program path first, then every argument; false when the kernel cannot
// tell (the list is then empty).
bool GetProcessArguments(std::vector<std::string>& arguments);

// An absolute path without a trailing "/" (except for the root itself);
// false when it cannot be read (removed, or too long).
bool GetWorkingDirectory(std::string& path);

} // namespace platform::os
