#pragma once
// Host paths for the engine's path utilities: full-path resolution against the
// working directory, the temporary folder and uniquely named temporary files,
// the host's path-length limit. Paths are UTF-8 with "/" separators.
#include <string>

namespace platform::os {

// The absolute form of the path: relative paths are taken from the working
// directory; ".", ".." and repeated "/" are resolved by the text alone (links
// are not followed, nothing needs to exist), ".." at the root stays at the
// root, and a final "/" is kept. False when the working directory cannot be
// read or the path is empty.
bool ResolveFullPath(const std::string& path, std::string& full);

// $TMPDIR when it is set to an absolute path, otherwise "/tmp"; always ends
// with "/".
std::string GetTemporaryFolder();

// Creates a new, empty file, readable and writable by this user only, named
// the prefix, six random characters and ".tmp" in the folder, and gives its
// path. Never opens an existing file. False when the file cannot be made.
bool CreateTemporaryFile(const std::string& folder, const char* prefix, std::string& path);

} // namespace platform::os
