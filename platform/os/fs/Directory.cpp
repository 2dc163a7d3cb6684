// Implements Directory: folders and names.
#include "platform/os/fs/Directory.h"

#include "platform/os/fs/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::os {

using detail::FileErrorFromErrno;

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  size_t next = 0;
};

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool NameLess(const DirectoryEntry& a, const DirectoryEntry& b) {
  const size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiUpper(a.name[i]));
    const auto y = static_cast<unsigned char>(AsciiUpper(b.name[i]));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The entry of the folder whose name equals the component but for ASCII
// case; the first in byte order wins so the choice never depends on the
// file system's order.
bool FindCaseVariant(const std::string& folder, const std::string& component, std::string& match) {
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!directory) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name(entry->d_name);
    if (!EqualIgnoringAsciiCase(name, component)) continue;
    if (!found || name < match) match = name;
    found = true;
  }
  ::closedir(directory);
  return found;
}

int RemoveOne(const char* path, const struct stat*, int kind, struct FTW*) {
  const int result = kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
  return result == 0 ? 0 : -1;
}

} // namespace

FileError CreateDirectory(const char* path) {
  if (!path || !*path) return FileError::NotFound;
  return ::mkdir(path, 0777) == 0 ? FileError::None : FileErrorFromErrno(errno);
}

FileError RemoveDirectory(const char* path) {
  if (!path || !*path) return FileError::NotFound;
  if (::rmdir(path) == 0) return FileError::None;
  // Some file systems report a full folder as EEXIST.
  return errno == EEXIST ? FileError::NotEmpty : FileErrorFromErrno(errno);
}

FileError RemoveFile(const char* path) {
  if (!path || !*path) return FileError::NotFound;
  return ::unlink(path) == 0 ? FileError::None : FileErrorFromErrno(errno);
}

FileError MovePath(const char* from, const char* to) {
  if (!from || !*from || !to || !*to) return FileError::NotFound;
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return FileError::None;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FileErrorFromErrno(errno);
  // File systems without the no-replace rename: a file is linked under the
  // new name, which fails when the name is taken, and then unlinked.
  struct stat status {};
  if (::lstat(from, &status) != 0) return FileErrorFromErrno(errno);
  if (!S_ISDIR(status.st_mode)) {
    if (::link(from, to) != 0) return FileErrorFromErrno(errno);
    if (::unlink(from) != 0) {
      const int error = errno;
      ::unlink(to);
      return FileErrorFromErrno(error);
    }
    return FileError::None;
  }
  if (Exists(to)) return FileError::AlreadyExists;
  return ::rename(from, to) == 0 ? FileError::None : FileErrorFromErrno(errno);
}

FileError OpenDirectoryListing(const char* path, DirectoryListing** listing) {
  *listing = nullptr;
  if (!path || !*path) return FileError::NotFound;
  DIR* directory = ::opendir(path);
  if (!directory) return FileErrorFromErrno(errno);
  auto* result = new DirectoryListing;
  const int folder = ::dirfd(directory);
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    DirectoryEntry item;
    item.name = name;
    if (entry->d_type == DT_DIR) {
      item.isDirectory = true;
    } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat status {};
      item.isDirectory = ::fstatat(folder, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    result->entries.push_back(std::move(item));
  }
  ::closedir(directory);
  std::sort(result->entries.begin(), result->entries.end(), NameLess);
  *listing = result;
  return FileError::None;
}

bool NextDirectoryEntry(DirectoryListing* listing, DirectoryEntry* entry) {
  if (!listing || listing->next >= listing->entries.size()) return false;
  *entry = listing->entries[listing->next++];
  return true;
}

void CloseDirectoryListing(DirectoryListing* listing) { delete listing; }

void ResolvePathCase(const std::string& path, std::string& resolved) {
  if (path.empty() || Exists(path)) {
    resolved = path;
    return;
  }
  std::string prefix;
  size_t at = 0;
  while (at < path.size() && path[at] == '/') {
    prefix += '/';
    ++at;
  }
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(at, end - at);
    if (!component.empty()) {
      std::string candidate = prefix + component;
      std::string match;
      if (Exists(candidate)) {
        prefix = std::move(candidate);
      } else if (FindCaseVariant(prefix, component, match)) {
        prefix += match;
      } else {
        resolved = prefix + path.substr(at);
        return;
      }
    }
    if (end < path.size()) prefix += '/';
    at = end + 1;
  }
  resolved = prefix;
}

bool CreateTemporaryFolder(const char* prefix, std::string& path) {
  std::string pattern = GetTemporaryFolder() + (prefix ? prefix : "") + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  path = pattern;
  return true;
}

bool RemoveTree(const char* path) {
  if (!path || !*path) return false;
  return ::nftw(path, RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

} // namespace platform::os
