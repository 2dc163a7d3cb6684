#pragma once
// What the input benchmarks stand on: a temporary user folder as the known
// folders' user root and one pop-up window of the default procedure in the
// foreground. Everything is put back, and the folder removed, on destruction.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/fs/KnownFolders.h"
#include "platform/os/window/Window.h"

namespace benchsupport {

class ForegroundWindowRig {
public:
  // The class name must differ between benchmarks that may share a process.
  explicit ForegroundWindowRig(const char16_t* className) {
    namespace os = platform::os;
    char pattern[] = "/tmp/bench_window_XXXXXX";
    folder = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    savedFolders = os::GetKnownFolderConfig();
    os::KnownFolderConfig folders;
    folders.userRoot = folder;
    os::SetKnownFolderConfig(folders);
    os::ResetWindowSystem();
    os::WindowClassDesc windowClass;
    windowClass.procedure = &os::DefaultWindowProcedure;
    windowClass.name = className;
    os::RegisterWindowClass(windowClass);
    os::WindowCreateDesc create;
    create.className = className;
    create.style = os::kWsPopup;
    create.width = 640;
    create.height = 480;
    window = os::CreateWindow(create);
    os::SetForegroundWindow(window);
  }
  ~ForegroundWindowRig() {
    platform::os::ResetWindowSystem();
    platform::os::SetKnownFolderConfig(savedFolders);
    std::error_code ignored;
    if (folder != "/tmp") std::filesystem::remove_all(folder, ignored);
  }
  ForegroundWindowRig(const ForegroundWindowRig&) = delete;
  ForegroundWindowRig& operator=(const ForegroundWindowRig&) = delete;

  std::string folder;
  platform::os::KnownFolderConfig savedFolders;
  platform::os::WindowHandle window = nullptr;
};

} // namespace benchsupport
