#pragma once
// The single-instance lock: a named, process-wide mutex the program takes at
// start-up and keeps until it exits, so a second copy finds it taken. On
// Linux it is an advisory `flock` on a file named after the mutex, in one
// folder that the configuration names ("Platform.Lock.Folder"; by default the
// run's runtime folder, $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp), so runs
// that give different folders (parallel CI jobs) never see each other. The
// kernel drops the lock when the holder exits, however it exits.
//
// Threads: any thread; one handle is used by one thread at a time.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::os {

struct InstanceLockConfig {
  // Empty: the runtime folder described above.
  std::string folder;
};

void SetInstanceLockConfig(const InstanceLockConfig& config);
InstanceLockConfig GetInstanceLockConfig();
// Takes "Platform.Lock.Folder" (an absolute path); false, nothing changed, for
// another key or a relative or empty value.
bool ApplyInstanceLockSetting(std::string_view key, std::string_view value);

class NamedMutex;

constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

// Opens (creating when absent) the named mutex, not owned; null when the
// name is empty or holds a "/", or the folder or file cannot be made.
NamedMutex* CreateNamedMutex(const char* name);
// With a zero timeout: kWaitObject0 when this handle now owns the mutex (or
// already did), kWaitTimeout when another handle (in this process or another)
// owns it, kWaitFailed for a null handle. Other timeouts are not offered.
uint32_t WaitForNamedMutex(NamedMutex* mutex);
// Closes the handle; ownership ends with it.
void CloseNamedMutex(NamedMutex* mutex);

} // namespace platform::os
