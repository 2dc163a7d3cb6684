#pragma once
// The user's known folders (the Windows documents and local application-data
// folders), taken from the XDG variables or $HOME, or from below one root
// that the configuration names ("Platform.UserRoot"): tests and runs that
// must leave the real home alone set it. Paths are UTF-8, absolute, without a
// final "/".
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::os {

constexpr int32_t kKnownFolderDocuments = 0;
constexpr int32_t kKnownFolderLocalAppData = 1;

// The stand-in's one config record.
struct KnownFolderConfig {
  // When not empty: the home of every known folder, the environment unused.
  std::string userRoot;
};

// Tests set the record directly; the program fills it from its "Platform."
// entries.
void SetKnownFolderConfig(const KnownFolderConfig& config);
KnownFolderConfig GetKnownFolderConfig();
// Takes "Platform.UserRoot"; false (nothing changed) for any other key.
bool ApplyKnownFolderConfigEntry(std::string_view key, std::string_view value);

// The folder, made (with its missing parents below the home) when absent:
// documents are $XDG_DOCUMENTS_DIR or $HOME/Documents, local application
// data $XDG_DATA_HOME or $HOME/.local/share; with a user root, the root
// stands for $HOME and the variables are not read. Relative variables are
// ignored, as XDG asks. False for an unknown folder id, without a home, or
// when the folder cannot be made.
bool GetKnownFolderPath(int32_t folder, std::string& path);

} // namespace platform::os
