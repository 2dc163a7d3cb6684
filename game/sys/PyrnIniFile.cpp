// This file implements the ini settings file.
#include "game/sys/PyrnIniFile.h"

#include <atomic>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/sys/UserFolders.h"
#include "platform/os/fs/ProfileFile.h"

namespace NS_PYRN {

std::atomic<PyrnIniFileImp*> g_PyrnIniFile{nullptr};

namespace {

constexpr int32_t kDefaultWindowWidth = 1280;
constexpr int32_t kDefaultWindowHeight = 720;

constexpr const char16_t* kSectionNames[kIniSectionCount] = {
    u"DisplaySetting",    u"DisplaySettingWindow", u"DisplaySettingFullScreen", u"DisplaySettingFilter",
    u"KeyConfigMove",     u"KeyConfigCamera",      u"KeyConfigEquip",           u"KeyConfigAction",
    u"KeyConfigMenuDisp", u"KeyConfigMenuCtrl",
};

// Settings 3 to 6 take the window's size instead of the 0 written here.
constexpr IniSetting kSettingTable[kIniSettingCount] = {
    {0, u"WindowMode", 0},
    {1, u"Left", 0},
    {1, u"Top", 0},
    {1, u"Width", 0},
    {1, u"Height", 0},
    {2, u"Width", 0},
    {2, u"Height", 0},
    {2, u"ColorDepth", 32},
    {2, u"Format", 6},
    {2, u"RefreshRate", 60},
    {2, u"VerticalSync", 1},
    {3, u"Blur", 1},
    {3, u"Antialiasing", 3},
    {3, u"DOF", 1},
    {3, u"AmbientOcclusion", 1},
    {3, u"ForceDisableAA", 0},
    {4, u"Forward", 87},
    {4, u"Back", 83},
    {4, u"Right", 68},
    {4, u"Left", 65},
    {4, u"WalkForward", 262231},
    {4, u"WalkBack", 262227},
    {4, u"WalkRight", 262212},
    {4, u"WalkLeft", 262209},
    {5, u"Up", 73},
    {5, u"Down", 75},
    {5, u"Right", 76},
    {5, u"Left", 74},
    {5, u"Lockon", 79},
    {6, u"ChangeRightWep", 86},
    {6, u"ChangeLeftWep", 67},
    {6, u"ChangeGoods", 70},
    {6, u"ChangeMagic", 82},
    {7, u"RightAction", 72},
    {7, u"RightSubAction", 85},
    {7, u"LeftAction", 1048576},
    {7, u"LeftSubAction", 9},
    {7, u"UseGoods", 69},
    {7, u"BackStep", 32},
    {7, u"Action", 81},
    {7, u"ChangeArmStyle", 65536},
    {8, u"MenuDisp", 35},
    {8, u"Gesture", 71},
    {8, u"Live", 36},
    {9, u"Up", 38},
    {9, u"Down", 40},
    {9, u"Left", 37},
    {9, u"Right", 39},
    {9, u"Enter", 13},
    {9, u"Cancel", 8},
    {9, u"Func1", 45},
    {9, u"Func2", 46},
    {9, u"NextMenu", 33},
    {9, u"PrevMenu", 34},
};

std::atomic<MainWindowModeQuery> g_windowModeQuery{nullptr};

// Asked of the window once per process; later objects keep the first answer.
IniWindowSize SizeDefaults() {
  static const IniWindowSize size = IniWindowSizeFrom(g_windowModeQuery.load(std::memory_order_acquire));
  return size;
}

bool IsSettingNumber(int32_t number) { return number >= 0 && number < kIniSettingCount; }

bool ToUtf8(std::u16string_view text, std::string& out) { return KSIOD::ToHostText(text, out); }

} // namespace

void SetMainWindowModeQuery(MainWindowModeQuery query) { g_windowModeQuery.store(query, std::memory_order_release); }

IniWindowSize IniWindowSizeFrom(MainWindowModeQuery query) {
  int32_t width = 0;
  int32_t height = 0;
  if (query && query(&width, &height)) return IniWindowSize{width, height};
  return IniWindowSize{kDefaultWindowWidth, kDefaultWindowHeight};
}

const char16_t* GetIniSectionName(int32_t section) {
  return section >= 0 && section < kIniSectionCount ? kSectionNames[section] : nullptr;
}

PyrnIniFileImp::PyrnIniFileImp() : path_(KSGetRuntimeHeapAllocator()) {
  const IniWindowSize size = SizeDefaults();
  for (int32_t i = 0; i < kIniSettingCount; ++i)
    defaults_[i] = kSettingTable[i];
  defaults_[3].value = size.width;
  defaults_[4].value = size.height;
  defaults_[5].value = size.width;
  defaults_[6].value = size.height;
  for (int32_t i = 0; i < kIniSettingCount; ++i)
    current_[i] = defaults_[i];
  MakeSettingsFolder(path_);
  path_.append(u"Morvath.ini");
  Load();
  Save();
}

void PyrnIniFileImp::Load() {
  std::string path;
  // One reading serves every key.
  const std::string text = ToUtf8(path_, path) ? platform::os::ReadProfileText(path.c_str()) : std::string();
  for (int32_t i = 0; i < kIniSettingCount; ++i) {
    std::string section;
    std::string key;
    current_[i].value = defaults_[i].value;
    if (!ToUtf8(kSectionNames[defaults_[i].section], section) || !ToUtf8(defaults_[i].key, key)) continue;
    current_[i].value = platform::os::ParseProfileInt(text, section, key, defaults_[i].value);
  }
}

void PyrnIniFileImp::Save() {
  std::string path;
  if (!ToUtf8(path_, path)) return;
  std::string names[kIniSectionCount];
  std::string blocks[kIniSectionCount];
  platform::os::ProfileSectionBlock sections[kIniSectionCount];
  for (int32_t section = 0; section < kIniSectionCount; ++section) {
    // Zero-terminated "key = value" lines and one more zero: the block form
    // a whole-section write takes.
    std::string& block = blocks[section];
    for (int32_t i = 0; i < kIniSettingCount; ++i) {
      if (current_[i].section != section) continue;
      KSTX::KSWString line(KSGetRuntimeHeapAllocator());
      line.Format(u"%s = %d", current_[i].key, current_[i].value);
      std::string narrow;
      if (!ToUtf8(line, narrow)) continue;
      block += narrow;
      block += '\0';
    }
    block += '\0';
    ToUtf8(kSectionNames[section], names[section]);
    sections[section] = platform::os::ProfileSectionBlock{names[section], block};
  }
  // All ten sections in one replacement: a save is never half written.
  platform::os::WriteProfileSections(path.c_str(), sections, kIniSectionCount);
}

int32_t PyrnIniFileImp::GetValue(int32_t number, bool wantDefault) const {
  if (!IsSettingNumber(number)) return 0;
  return wantDefault ? defaults_[number].value : current_[number].value;
}

void PyrnIniFileImp::SetValue(int32_t number, int32_t value) {
  if (IsSettingNumber(number)) current_[number].value = value;
}

bool IsAntialiasingForcedOff() {
  const PyrnIniFileImp* ini = g_PyrnIniFile.load(std::memory_order_acquire);
  return ini && ini->GetValue(kIniForceDisableAA, false) != 0;
}

} // namespace NS_PYRN
