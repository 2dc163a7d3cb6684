// Implements HostFolders: the folders the engine's disk device names by mount.
#include "platform/os/fs/HostFolders.h"

#include "platform/os/fs/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::os {

namespace {

std::mutex& FoldersMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

HostFolders& Overrides() {
  static HostFolders* folders = new HostFolders;
  return *folders;
}

// The private temporary folder once made, so every call answers the same.
std::string& CachedTempFolder() {
  static std::string* folder = new std::string;
  return *folder;
}

void EndWithSlash(std::string& folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
}

bool IsPrivateFolder(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
  if ((status.st_mode & 077) == 0) return true;
  return ::chmod(path.c_str(), 0700) == 0;
}

} // namespace

bool MakePrivateFolderIn(const std::string& base, std::string& folder) {
  std::string root = base;
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  std::string shared = root + "/morvath-" + std::to_string(::geteuid());
  if (::mkdir(shared.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsPrivateFolder(shared)) {
      folder = shared + "/";
      return true;
    }
  }
  // The shared name is taken by something this user cannot trust.
  std::string pattern = root + "/morvath-" + std::to_string(::geteuid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  folder = pattern + "/";
  return true;
}

namespace {

bool MakePrivateTempFolder(std::string& folder) { return MakePrivateFolderIn(GetTemporaryFolder(), folder); }

} // namespace

void SetHostFolderOverrides(const HostFolders& folders) {
  std::lock_guard<std::mutex> lock(FoldersMutex());
  Overrides() = folders;
  EndWithSlash(Overrides().program);
  EndWithSlash(Overrides().install);
  EndWithSlash(Overrides().temp);
}

HostFolders GetHostFolderOverrides() {
  std::lock_guard<std::mutex> lock(FoldersMutex());
  return Overrides();
}

bool GetProgramFolder(std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(FoldersMutex());
    if (!Overrides().program.empty()) {
      folder = Overrides().program;
      return true;
    }
  }
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    if (path.size() >= (1u << 16)) return false;
    path.resize(path.size() * 2);
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  folder = path.substr(0, slash + 1);
  return true;
}

bool GetInstallFolder(std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(FoldersMutex());
    if (!Overrides().install.empty()) {
      folder = Overrides().install;
      return true;
    }
  }
  return GetProgramFolder(folder);
}

bool GetPrivateTempFolder(std::string& folder) {
  std::lock_guard<std::mutex> lock(FoldersMutex());
  if (!Overrides().temp.empty()) {
    folder = Overrides().temp;
    return true;
  }
  std::string& cached = CachedTempFolder();
  // The folder may have been removed since; make it again then.
  if (cached.empty() || !IsPrivateFolder(cached.substr(0, cached.size() - 1))) {
    cached.clear();
    if (!MakePrivateTempFolder(cached)) return false;
  }
  folder = cached;
  return true;
}

} // namespace platform::os
