#pragma once
// The folders the engine's disk device names by mount: the program's folder,
// the install folder and a temporary folder private to this user. Paths are
// UTF-8 and end with "/".
#include <string>

namespace platform::os {

// Empty members take the defaults: the folder of the running program for
// both program and install, and the private temporary folder below.
struct HostFolders {
  std::string program;
  std::string install;
  std::string temp;
};

// Replaces the overrides (tests point the folders into their own temporary
// folders); a "/" is appended where missing.
void SetHostFolderOverrides(const HostFolders& folders);
HostFolders GetHostFolderOverrides();

// The folder holding the running program's file.
bool GetProgramFolder(std::string& folder);
bool GetInstallFolder(std::string& folder);
// By default "morvath-<uid>" under $TMPDIR (when absolute) or /tmp, created
// with access for this user only. An existing one is used only when it is a
// real folder (not a link) owned by this user and closed to others;
// otherwise the process makes a fresh private folder of its own there.
bool GetPrivateTempFolder(std::string& folder);

// The private folder under the root ("morvath-<uid>"), made when missing, or
// a fresh private folder of this process there when that name is taken by
// anything but this user's closed folder; what GetPrivateTempFolder uses
// with the temporary root.
bool MakePrivateFolderIn(const std::string& root, std::string& folder);

} // namespace platform::os
