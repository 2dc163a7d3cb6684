// This file implements the single-instance lock over flock.
#include "platform/os/process/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {

class NamedMutex {
public:
  int fd = -1;
  bool owned = false;
};

namespace {

struct LockState {
  std::mutex lock;
  InstanceLockConfig config;
};

LockState& State() {
  static LockState* const state = new LockState();
  return *state;
}

std::string RuntimeFolder() {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
  }
  return "/tmp";
}

// Makes the folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

void SetInstanceLockConfig(const InstanceLockConfig& config) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().config = config;
}

InstanceLockConfig GetInstanceLockConfig() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().config;
}

bool ApplyInstanceLockSetting(std::string_view key, std::string_view value) {
  if (key != "Platform.Lock.Folder" || value.empty() || value[0] != '/') return false;
  std::lock_guard<std::mutex> guard(State().lock);
  State().config.folder = std::string(value);
  return true;
}

NamedMutex* CreateNamedMutex(const char* name) {
  if (!name || !name[0] || std::strchr(name, '/')) return nullptr;
  std::string folder = GetInstanceLockConfig().folder;
  if (folder.empty()) folder = RuntimeFolder();
  if (!MakeFolders(folder)) return nullptr;
  const std::string path = folder + "/" + name + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  NamedMutex* mutex = new NamedMutex();
  mutex->fd = fd;
  return mutex;
}

uint32_t WaitForNamedMutex(NamedMutex* mutex) {
  if (!mutex) return kWaitFailed;
  if (mutex->owned) return kWaitObject0;
  // Each handle is its own open file description, so two handles in one
  // process exclude each other as two processes do.
  while (::flock(mutex->fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return kWaitTimeout;
    if (errno != EINTR) return kWaitFailed;
  }
  mutex->owned = true;
  return kWaitObject0;
}

void CloseNamedMutex(NamedMutex* mutex) {
  if (!mutex) return;
  ::close(mutex->fd);
  delete mutex;
}

} // namespace platform::os
