#pragma once
// The PC settings kept outside the save data (display mode and window
// geometry, graphics filters, keyboard bindings): 54 integer settings, each
// with its section, key and default, stored in the profile file
// "Morvath.ini" in the settings folder. The save data's option record copies
// them in and out.
//
// Created once on the render thread when the main window is created and used
// by the main thread from the first frame on; nothing is locked. Read and
// write failures are not reported: a missing file or key gives the default,
// an unwritable file leaves the values in memory only.
#include <atomic>
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace NS_PYRN {

constexpr int32_t kIniSettingCount = 54;
constexpr int32_t kIniSectionCount = 10;
constexpr int32_t kIniForceDisableAA = 15;

// The main window's current display mode, asked once for the four size
// defaults; the window object installs it while it exists. False without a
// mode.
using MainWindowModeQuery = bool (*)(int32_t* width, int32_t* height);
void SetMainWindowModeQuery(MainWindowModeQuery query);

struct IniWindowSize {
  int32_t width;
  int32_t height;
};
// The query's mode, or 1280 x 720 without a query or a mode.
IniWindowSize IniWindowSizeFrom(MainWindowModeQuery query);

struct IniSetting {
  int32_t section;
  const char16_t* key;
  int32_t value;
};

class PyrnIniFileImp {
public:
  // Builds the tables and the path, then loads the file and saves it back,
  // so the file holds every key after start-up.
  PyrnIniFileImp();
  virtual ~PyrnIniFileImp() = default;
  PyrnIniFileImp(const PyrnIniFileImp&) = delete;
  PyrnIniFileImp& operator=(const PyrnIniFileImp&) = delete;

  void Load();
  void Save();
  // The default or the current value; 0 outside 0..53.
  int32_t GetValue(int32_t number, bool wantDefault) const;
  // Outside 0..53 nothing changes.
  void SetValue(int32_t number, int32_t value);

  const KSTX::KSWString& GetPath() const { return path_; }

private:
  IniSetting defaults_[kIniSettingCount];
  IniSetting current_[kIniSettingCount];
  KSTX::KSWString path_;
};

// Null until the main window creates the object on the render thread; it is
// published with a release store, so a thread that loads it (acquire) sees
// the object built.
extern std::atomic<PyrnIniFileImp*> g_PyrnIniFile;

// Whether "ForceDisableAA" is set; false without the object.
bool IsAntialiasingForcedOff();

// The section's name; null outside 0..9.
const char16_t* GetIniSectionName(int32_t section);

} // namespace NS_PYRN
