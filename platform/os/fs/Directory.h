#pragma once
// Folders and names: creating and removing entries, moving without
// overwriting, listing a folder, and finding the entry a path means when the
// data was named on a case-insensitive system. Paths are UTF-8.
#include <string>

#include "platform/os/fs/File.h"

namespace platform::os {

// One level only; an existing entry of any kind gives AlreadyExists.
FileError CreateDirectory(const char* path);
// Only an empty folder.
FileError RemoveDirectory(const char* path);
// Not a folder.
FileError RemoveFile(const char* path);
// Renames or moves a file or folder; never replaces an existing entry
// (AlreadyExists).
FileError MovePath(const char* from, const char* to);

// A folder's entries without "." and "..", read whole when the listing is
// opened and ordered by name with ASCII letters compared without case, then
// by bytes, so enumeration does not depend on the file system's order.
struct DirectoryListing;
struct DirectoryEntry {
  std::string name;
  // Symbolic links are followed.
  bool isDirectory = false;
};
FileError OpenDirectoryListing(const char* path, DirectoryListing** listing);
// False at the end.
bool NextDirectoryEntry(DirectoryListing* listing, DirectoryEntry* entry);
void CloseDirectoryListing(DirectoryListing* listing);

// The path as it exists on disk: every component that is missing under its
// exact name is replaced by the entry of the same folder whose name differs
// only in the case of ASCII letters (the first in byte order when several
// do). From the first component with no such entry on, the path stays as
// given, so a file about to be created keeps its name.
void ResolvePathCase(const std::string& path, std::string& resolved);

// A new folder, readable only by this user, under the temporary folder the
// environment names ($TMPDIR when absolute, else /tmp), its name the prefix
// followed by random characters; no trailing "/".
bool CreateTemporaryFolder(const char* prefix, std::string& path);
// The folder and everything below it; symbolic links are removed, never
// followed.
bool RemoveTree(const char* path);

} // namespace platform::os
