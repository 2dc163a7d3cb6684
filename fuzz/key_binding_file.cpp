// Feeds arbitrary bytes to the key-binding file as it is found at start-up:
// the file is loaded, the binding manager builds every kind of set from it
// and saves them; a second start from what was saved must give the same
// bindings. Nothing may crash. A broken invariant stops the process.
//
// Input: the file's bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "game/pad/BindingInfoMgr.h"
#include "game/pad/VersionedIniFile.h"
#include "platform/os/fs/ReplaceFile.h"

namespace {

constexpr const char* kPadGuid = "{0001ABCD-0000-0000-0000-504944564944}";

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "key_binding_file: %s\n", what);
  std::abort();
}

class ConnectedPads : public NS_PYRN::PcInputState {
public:
  int32_t GetCurrentKind() const override { return NS_PYRN::kDeviceKindKeyboard; }
  std::string GetCurrentPadInstanceGuid() const override { return kPadGuid; }
  int32_t GetConnectedXInputPadCount() const override { return 1; }
  void SetCurrentKind(int32_t) override {}
  NS_PYRN::PcKeyState GetKeyState(int32_t, int32_t) const override { return {true, true, true, 1}; }
};

struct Start {
  explicit Start(const std::string& path) : file(path, NS_PYRN::kKeyBindingFileVersion), manager(&file, &pads) {
    file.Load();
    manager.Initialize();
    manager.SyncXInputBindingInfo();
    manager.AddDirectInputBindingInfo(kPadGuid, "{05C4054C-0000-0000-0000-504944564944}", "Pad");
    for (int32_t action = 0; action < NS_PYRN::kActionCount; ++action) {
      (void)manager.IsActionDown(action);
      (void)manager.GetActionHoldFrames(action);
    }
  }
  ConnectedPads pads;
  NS_PYRN::VersionedIniFile file;
  NS_PYRN::QBindingInfoMgr manager;
};

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz_key_binding_XXXXXX";
    Check(::mkdtemp(pattern) != nullptr, "a temporary folder");
    return std::string(pattern);
  }();
  return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/MorvathKeys.ini";
  Check(platform::os::ReplaceFileContents(path.c_str(), data, size) == platform::os::FileError::None,
        "the input is written");
  std::array<std::array<NS_PYRN::QBinding, NS_PYRN::kActionCount>, 4> first{};
  {
    Start start(path);
    Check(start.manager.GetBindingInfoCount() == 4, "four sets");
    start.manager.Save();
    for (int32_t i = 0; i < 4; ++i)
      first[static_cast<size_t>(i)] = start.manager.GetBindingInfo(i).bindings;
  }
  Start again(path);
  Check(again.manager.GetBindingInfoCount() == 4, "four sets again");
  for (int32_t i = 0; i < 4; ++i)
    Check(again.manager.GetBindingInfo(i).bindings == first[static_cast<size_t>(i)], "the saved bindings load again");
  return 0;
}
