#include "game/sys/PyrnIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/sys/UserFolders.h"
#include "platform/os/fs/Directory.h"

namespace {

using namespace NS_PYRN;

// The first start's file with a 1920 x 1080 window.
const char kFirstStartFile[] =
    "[DisplaySetting]\r\nWindowMode = 0\r\n"
    "[DisplaySettingWindow]\r\nLeft = 0\r\nTop = 0\r\nWidth = 1920\r\nHeight = 1080\r\n"
    "[DisplaySettingFullScreen]\r\nWidth = 1920\r\nHeight = 1080\r\nColorDepth = 32\r\n"
    "Format = 6\r\nRefreshRate = 60\r\nVerticalSync = 1\r\n"
    "[DisplaySettingFilter]\r\nBlur = 1\r\nAntialiasing = 3\r\nDOF = 1\r\n"
    "AmbientOcclusion = 1\r\nForceDisableAA = 0\r\n"
    "[KeyConfigMove]\r\nForward = 87\r\nBack = 83\r\nRight = 68\r\nLeft = 65\r\n"
    "WalkForward = 262231\r\nWalkBack = 262227\r\nWalkRight = 262212\r\nWalkLeft = 262209\r\n"
    "[KeyConfigCamera]\r\nUp = 73\r\nDown = 75\r\nRight = 76\r\nLeft = 74\r\nLockon = 79\r\n"
    "[KeyConfigEquip]\r\nChangeRightWep = 86\r\nChangeLeftWep = 67\r\nChangeGoods = 70\r\n"
    "ChangeMagic = 82\r\n"
    "[KeyConfigAction]\r\nRightAction = 72\r\nRightSubAction = 85\r\nLeftAction = 1048576\r\n"
    "LeftSubAction = 9\r\nUseGoods = 69\r\nBackStep = 32\r\nAction = 81\r\n"
    "ChangeArmStyle = 65536\r\n"
    "[KeyConfigMenuDisp]\r\nMenuDisp = 35\r\nGesture = 71\r\nLive = 36\r\n"
    "[KeyConfigMenuCtrl]\r\nUp = 38\r\nDown = 40\r\nLeft = 37\r\nRight = 39\r\nEnter = 13\r\n"
    "Cancel = 8\r\nFunc1 = 45\r\nFunc2 = 46\r\nNextMenu = 33\r\nPrevMenu = 34\r\n";

bool FullHdWindow(int32_t* width, int32_t* height) {
  *width = 1920;
  *height = 1080;
  return true;
}
bool NoMode(int32_t*, int32_t*) { return false; }

class PyrnIniFileTest : public ::testing::Test {
protected:
  // The size defaults are taken once per process: from here on a window of
  // 1920 x 1080 exists.
  static void SetUpTestSuite() { SetMainWindowModeQuery(FullHdWindow); }
  static void TearDownTestSuite() { SetMainWindowModeQuery(nullptr); }

  void SetUp() override {
    ASSERT_TRUE(platform::os::CreateTemporaryFolder("morvath-ini-", folder_));
    std::filesystem::create_directories(folder_ + "/local");
    KSTX::KSWString local(KSGetRuntimeHeapAllocator());
    ASSERT_TRUE(KSIOD::FromHostText(folder_ + "/local", local));
    SetLocalAppDataPath(local.c_str());
    // The binary's region is NA.
    settings_ = folder_ + "/local/Brasswick/ZARN/Morvath/";
    path_ = settings_ + "Morvath.ini";
  }
  void TearDown() override {
    SetLocalAppDataPath(nullptr);
    platform::os::RemoveTree(folder_.c_str());
  }
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteFile(const std::string& bytes) const {
    std::filesystem::create_directories(settings_);
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string folder_;
  std::string settings_;
  std::string path_;
};

TEST_F(PyrnIniFileTest, AFirstStartWritesEverySettingInOrder) {
  PyrnIniFileImp ini;
  std::string path;
  ASSERT_TRUE(KSIOD::ToHostText(std::u16string_view(ini.GetPath().data(), ini.GetPath().size()), path));
  EXPECT_EQ(path, path_);
  EXPECT_TRUE(std::filesystem::is_directory(settings_));
  EXPECT_EQ(ReadFile(), kFirstStartFile);
  EXPECT_EQ(ini.GetValue(3, true), 1920);
  EXPECT_EQ(ini.GetValue(6, false), 1080);
  EXPECT_EQ(ini.GetValue(40, false), 65536);
}

TEST_F(PyrnIniFileTest, HandEditedFilesReadWithProfileRules) {
  std::string text = "\xEF\xBB\xBF[displaysettingwindow]\n"
                     "left = -1920\n"
                     "Width = 99999999999\n"
                     "Top = abc\n"
                     "Width = 7\n";
  text += std::string(1 << 20, 'z');
  text += "\n";
  text += std::string("bin\0ary\x01\xFF = 5\n", 14);
  text += "[DisplaySettingWindow]\nHeight = 11\n"
          "[DisplaySettingFullScreen]\nWidth = 800\n"
          "[KeyConfigMenuCtrl]\nPrevMenu = 99";
  WriteFile(text);
  PyrnIniFileImp ini;
  EXPECT_EQ(ini.GetValue(1, false), -1920);
  EXPECT_EQ(ini.GetValue(3, false), INT32_MAX);
  EXPECT_EQ(ini.GetValue(2, false), 0);
  // The second section of the same name is never read.
  EXPECT_EQ(ini.GetValue(4, false), 1080);
  // Two "Width" keys in two sections.
  EXPECT_EQ(ini.GetValue(5, false), 800);
  EXPECT_EQ(ini.GetValue(53, false), 99);
  // Removed keys take their defaults.
  EXPECT_EQ(ini.GetValue(0, false), 0);
  EXPECT_EQ(ini.GetValue(16, false), 87);

  // The save after loading put every key back, the values as read.
  PyrnIniFileImp again;
  for (int32_t i = 0; i < kIniSettingCount; ++i)
    EXPECT_EQ(again.GetValue(i, false), ini.GetValue(i, false)) << i;
  EXPECT_NE(ReadFile().find("[KeyConfigMove]\r\nForward = 87\r\n"), std::string::npos);
}

TEST_F(PyrnIniFileTest, ValuesOutsideTheTableAreRefused) {
  PyrnIniFileImp ini;
  for (int32_t number : {54, -1, 1000, INT32_MIN}) {
    EXPECT_EQ(ini.GetValue(number, false), 0);
    EXPECT_EQ(ini.GetValue(number, true), 0);
    ini.SetValue(number, 5);
  }
  for (int32_t i = 0; i < kIniSettingCount; ++i)
    EXPECT_EQ(ini.GetValue(i, false), ini.GetValue(i, true)) << i;
  ini.SetValue(15, 1);
  ini.SetValue(53, -3);
  EXPECT_EQ(ini.GetValue(15, true), 0);
  ini.Save();
  PyrnIniFileImp reread;
  EXPECT_EQ(reread.GetValue(15, false), 1);
  EXPECT_EQ(reread.GetValue(53, false), -3);
}

TEST_F(PyrnIniFileTest, AnUnwritableFileKeepsTheValuesInMemory) {
  // A folder where the file should be: neither read nor replaced.
  std::filesystem::create_directories(path_);
  PyrnIniFileImp ini;
  EXPECT_EQ(ini.GetValue(12, false), 3);
  ini.SetValue(12, 0);
  ini.Save();
  EXPECT_EQ(ini.GetValue(12, false), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(PyrnIniFileTest, AntialiasingIsForcedOffOnlyBySetting15) {
  ASSERT_EQ(g_PyrnIniFile.load(), nullptr);
  EXPECT_FALSE(IsAntialiasingForcedOff());
  PyrnIniFileImp ini;
  g_PyrnIniFile = &ini;
  EXPECT_FALSE(IsAntialiasingForcedOff());
  ini.SetValue(kIniForceDisableAA, 2);
  EXPECT_TRUE(IsAntialiasingForcedOff());
  g_PyrnIniFile = nullptr;
}

TEST(PyrnIniWindowSizeTest, TheWindowsModeOrTheFallback) {
  EXPECT_EQ(IniWindowSizeFrom(nullptr).width, 1280);
  EXPECT_EQ(IniWindowSizeFrom(nullptr).height, 720);
  EXPECT_EQ(IniWindowSizeFrom(NoMode).width, 1280);
  EXPECT_EQ(IniWindowSizeFrom(FullHdWindow).height, 1080);
  EXPECT_EQ(std::u16string(GetIniSectionName(9)), u"KeyConfigMenuCtrl");
  EXPECT_EQ(GetIniSectionName(10), nullptr);
  EXPECT_EQ(GetIniSectionName(-1), nullptr);
}

} // namespace
