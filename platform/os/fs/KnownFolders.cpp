// This file implements the known-folder lookup and its config record.
#include "platform/os/fs/KnownFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform::os {

namespace {

std::mutex& ConfigMutex() {
  static auto* m = new std::mutex; // immortal: exit-time code may ask
  return *m;
}
KnownFolderConfig& Config() {
  static auto* config = new KnownFolderConfig;
  return *config;
}

std::string WithoutFinalSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// An absolute value of the variable, or empty.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? WithoutFinalSlashes(value) : std::string();
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every missing folder of the path, from the top down.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return IsFolder(path);
}

} // namespace

void SetKnownFolderConfig(const KnownFolderConfig& config) {
  std::lock_guard lock(ConfigMutex());
  Config() = config;
}

KnownFolderConfig GetKnownFolderConfig() {
  std::lock_guard lock(ConfigMutex());
  return Config();
}

bool ApplyKnownFolderConfigEntry(std::string_view key, std::string_view value) {
  if (key != "Platform.UserRoot") return false;
  std::lock_guard lock(ConfigMutex());
  Config().userRoot.assign(value);
  return true;
}

bool GetKnownFolderPath(int32_t folder, std::string& path) {
  path.clear();
  if (folder != kKnownFolderDocuments && folder != kKnownFolderLocalAppData) return false;
  const std::string root = WithoutFinalSlashes(GetKnownFolderConfig().userRoot);
  std::string candidate;
  if (!root.empty()) {
    // A relative root would make the folders depend on the working folder.
    if (root[0] != '/') return false;
  } else {
    candidate = AbsoluteVariable(folder == kKnownFolderDocuments ? "XDG_DOCUMENTS_DIR" : "XDG_DATA_HOME");
  }
  if (candidate.empty()) {
    const std::string home = root.empty() ? AbsoluteVariable("HOME") : root;
    if (home.empty() || home == "/") return false;
    // A home that is not there is no home; the root is made on demand.
    if (root.empty() && !IsFolder(home)) return false;
    candidate = home + (folder == kKnownFolderDocuments ? "/Documents" : "/.local/share");
  }
  if (!MakeFolders(candidate)) return false;
  path = candidate;
  return true;
}

} // namespace platform::os
