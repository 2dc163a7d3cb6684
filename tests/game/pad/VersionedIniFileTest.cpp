#include "game/pad/VersionedIniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "game/pad/BindingInfoMgr.h"
#include "tests/game/pad/KeyBindingTestSupport.h"

namespace NS_PYRN {
namespace versioned_ini_file_test {

namespace {

class VersionedIniFileTest : public test::UserRootTest {
protected:
  std::string KeysPath() const { return folder_ + "/home/.local/share/Brasswick/ZARN/Morvath/MorvathKeys.ini"; }
};

size_t CountKeys(const std::string& text, const std::string& section) {
  const size_t start = text.find("[" + section + "]");
  if (start == std::string::npos) return 0;
  size_t end = text.find("\n[", start + 1);
  if (end == std::string::npos) end = text.size();
  size_t count = 0;
  for (size_t at = start; at < end; at = text.find('\n', at + 1)) {
    if (text.find('=', at) < text.find('\n', at + 1)) ++count;
    if (text.find('\n', at + 1) == std::string::npos) break;
  }
  return count;
}

TEST_F(VersionedIniFileTest, PathsFollowTheRegion) {
  EXPECT_EQ(KeyBindingFileRelativePath(0), "Brasswick/JP/Morvath/MorvathKeys.ini");
  EXPECT_EQ(KeyBindingFileRelativePath(2), "Brasswick/ZARN/Morvath/MorvathKeys.ini");
  EXPECT_EQ(NetworkOptionFileRelativePath(0), "Brasswick/JP/Morvath/MorvathNetwork.ini");
  EXPECT_EQ(NetworkOptionFileRelativePath(-1), "Brasswick/ZARN/Morvath/MorvathNetwork.ini");
}

TEST_F(VersionedIniFileTest, AFreshStartWritesTheVersionFirstThenEveryKeyOnce) {
  const std::string path = MakeUserDataPath(KeyBindingFileRelativePath(1));
  ASSERT_EQ(path, KeysPath());
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/home/.local/share/Brasswick/ZARN/Morvath"));
  VersionedIniFile file(path, kKeyBindingFileVersion);
  EXPECT_EQ(file.Load(), IniLoadResult::Rewritten);
  const std::string fresh = ReadText(path);
  EXPECT_EQ(fresh.rfind("[META]", 0), 0u) << fresh;
  EXPECT_NE(fresh.find("FILE_VERSION = 18"), std::string::npos) << fresh;
  QBindingInfoMgr manager(&file);
  manager.Initialize();
  const std::string text = ReadText(path);
  EXPECT_EQ(text.rfind("[META]", 0), 0u);
  EXPECT_EQ(CountKeys(text, "KEYBOARD_AND_MOUSE"), 88u);
  EXPECT_EQ(CountKeys(text, "KEYBOARD_AND_MOUSE_ALT"), 88u);
  EXPECT_NE(text.find("ACTION_Move_Forward = 17\n"), std::string::npos);
  EXPECT_NE(text.find("ACTION_Action_RightSubAction_mod = 42\n"), std::string::npos);
  EXPECT_EQ(text.find('\xEF'), std::string::npos) << "no byte-order mark";
  // One replacement for the version, one for both keyboard sets.
  EXPECT_EQ(file.GetWriteCount(), 2u);
}

TEST_F(VersionedIniFileTest, AnotherVersionIsRewrittenAndItsBindingsLost) {
  WriteText(KeysPath(), "[META]\nFILE_VERSION = 17\n[KEYBOARD_AND_MOUSE]\nACTION_Move_Forward = 30\n");
  VersionedIniFile file(MakeUserDataPath(KeyBindingFileRelativePath(1)), kKeyBindingFileVersion);
  EXPECT_EQ(file.Load(), IniLoadResult::Rewritten);
  EXPECT_EQ(ReadText(KeysPath()), "[META]\nFILE_VERSION = 18\n");
  EXPECT_EQ(file.GetInt("KEYBOARD_AND_MOUSE", "ACTION_Move_Forward", 17), 17);
}

TEST_F(VersionedIniFileTest, ValuesReadByTheirTextForms) {
  WriteText(KeysPath(), "[META]\r\nFILE_VERSION=18\r\n[S]\r\nempty=\r\nletters=abc\r\nprefix=  -12xyz\r\n"
                        "plus=+7\r\nbig=99999999999\r\nsmall=-99999999999\r\non=on\r\noff=off\r\ntwo=2\r\n"
                        "zero=0\r\ntrue=true\r\nfloat=1.5e1junk\r\nnofloat=x\r\n[S]\r\nlate=5\r\nCase=1\r\n");
  VersionedIniFile file(KeysPath(), kKeyBindingFileVersion);
  ASSERT_EQ(file.Load(), IniLoadResult::Loaded);
  struct IntCase {
    const char* key;
    int32_t expected;
  };
  for (const IntCase& c : {IntCase{"empty", 9},
                           {"letters", 0},
                           {"prefix", -12},
                           {"plus", 7},
                           {"big", INT32_MAX},
                           {"small", INT32_MIN},
                           {"missing", 9},
                           {"late", 5},
                           {"case", 9},
                           {"Case", 1}})
    EXPECT_EQ(file.GetInt("S", c.key, 9), c.expected) << c.key;
  EXPECT_EQ(file.GetInt("s", "late", 9), 9) << "sections match with case";
  EXPECT_TRUE(file.GetBool("S", "on", false));
  EXPECT_FALSE(file.GetBool("S", "off", true));
  EXPECT_TRUE(file.GetBool("S", "two", false));
  EXPECT_FALSE(file.GetBool("S", "zero", true));
  EXPECT_TRUE(file.GetBool("S", "true", false));
  EXPECT_TRUE(file.GetBool("S", "empty", true));
  EXPECT_DOUBLE_EQ(file.GetFloat("S", "float", 0), 15.0);
  EXPECT_DOUBLE_EQ(file.GetFloat("S", "nofloat", 3), 0.0);
  EXPECT_DOUBLE_EQ(file.GetFloat("S", "empty", 3), 3.0);
}

TEST_F(VersionedIniFileTest, WrittenValuesKeepUnknownSectionsAndReadBack) {
  WriteText(KeysPath(), "[META]\nFILE_VERSION=18\n[{AAAAAAAA-0000-0000-0000-504944564944}]\nACTION_Move_Forward=3\n");
  {
    VersionedIniFile file(KeysPath(), kKeyBindingFileVersion);
    ASSERT_EQ(file.Load(), IniLoadResult::Loaded);
    file.SetFloat("N", "rate", 2.5);
    file.SetBool("N", "flag", false);
    file.SetString("N", "text", "one\ntwo");
  }
  const std::string text = ReadText(KeysPath());
  EXPECT_NE(text.find("rate = 2.500000"), std::string::npos) << text;
  EXPECT_NE(text.find("flag = off"), std::string::npos);
  VersionedIniFile again(KeysPath(), kKeyBindingFileVersion);
  ASSERT_EQ(again.Load(), IniLoadResult::Loaded);
  EXPECT_EQ(again.GetInt("{AAAAAAAA-0000-0000-0000-504944564944}", "ACTION_Move_Forward", 0), 3);
  EXPECT_EQ(again.GetString("N", "text", ""), "one");
  EXPECT_FALSE(again.GetBool("N", "flag", true));
}

TEST_F(VersionedIniFileTest, AnUnreadableFileIsKeptAndNothingIsSaved) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"a folder", [](const std::string& path) { std::filesystem::create_directories(path); }},
      {"5 MB", [](const std::string& path) { WriteText(path, std::string(5u << 20, 'x')); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(KeysPath());
    c.make(KeysPath());
    const std::string before = std::filesystem::is_directory(KeysPath()) ? "" : ReadText(KeysPath());
    VersionedIniFile file(MakeUserDataPath(KeyBindingFileRelativePath(1)), kKeyBindingFileVersion);
    EXPECT_EQ(file.Load(), IniLoadResult::Unreadable) << c.name;
    EXPECT_FALSE(file.IsSavingEnabled());
    QBindingInfoMgr manager(&file);
    manager.Initialize();
    manager.Save();
    EXPECT_EQ(manager.GetBindingInfo(0).bindings[0].primary, 'W') << c.name;
    if (!before.empty()) {
      EXPECT_EQ(ReadText(KeysPath()), before) << c.name;
    }
    EXPECT_EQ(file.GetWriteCount(), 0u);
  }
}

TEST_F(VersionedIniFileTest, AFileWithoutAccessIsKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  WriteText(KeysPath(), "[META]\nFILE_VERSION=18\n[KEYBOARD_AND_MOUSE]\nACTION_Move_Forward=30\n");
  std::filesystem::permissions(KeysPath(), std::filesystem::perms::none);
  VersionedIniFile file(KeysPath(), kKeyBindingFileVersion);
  EXPECT_EQ(file.Load(), IniLoadResult::Unreadable);
  std::filesystem::permissions(KeysPath(), std::filesystem::perms::owner_read);
  EXPECT_NE(ReadText(KeysPath()).find("ACTION_Move_Forward=30"), std::string::npos);
}

TEST_F(VersionedIniFileTest, AFailedSaveKeepsTheStoredFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string stored = "[META]\nFILE_VERSION = 18\n[XINPUT]\nACTION_Move_Forward = 5\n";
  WriteText(KeysPath(), stored);
  VersionedIniFile file(KeysPath(), kKeyBindingFileVersion);
  ASSERT_EQ(file.Load(), IniLoadResult::Loaded);
  // No new file can be made in the folder, as on a full disk.
  const auto folder = std::filesystem::path(KeysPath()).parent_path();
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  file.SetInt("XINPUT", "ACTION_Move_Forward", 9);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadText(KeysPath()), stored);
  EXPECT_EQ(file.GetInt("XINPUT", "ACTION_Move_Forward", 0), 9);
}

TEST_F(VersionedIniFileTest, ANonAsciiHomeWorks) {
  UseRoot(folder_ + "/H\xC3\xA9l\xC3\xA8ne \xE6\x97\xA5");
  const std::string path = MakeUserDataPath(KeyBindingFileRelativePath(0));
  ASSERT_FALSE(path.empty());
  VersionedIniFile file(path, kKeyBindingFileVersion);
  EXPECT_EQ(file.Load(), IniLoadResult::Rewritten);
  EXPECT_EQ(ReadText(path), "[META]\nFILE_VERSION = 18\n");
}

TEST_F(VersionedIniFileTest, WithoutAFolderBindingsStayInMemory) {
  EXPECT_EQ(MakeUserDataPath("Brasswick/\xFF/x.ini"), "");
  EXPECT_EQ(MakeUserDataPath("../x.ini"), "");
  UseRoot(folder_ + "/bad\xC0\xAF");
  EXPECT_EQ(MakeUserDataPath(KeyBindingFileRelativePath(1)), "");
  VersionedIniFile file("", kKeyBindingFileVersion);
  EXPECT_EQ(file.Load(), IniLoadResult::NoPath);
  QBindingInfoMgr manager(&file);
  manager.Initialize();
  EXPECT_EQ(manager.GetBindingInfo(0).bindings[3].primary, 'A');
  EXPECT_EQ(file.GetInt("KEYBOARD_AND_MOUSE", "ACTION_Move_Left", 0), 30);
  EXPECT_EQ(file.GetWriteCount(), 0u);
}

TEST(IniNumberTest, IntegersFollowAtoiSaturated) {
  EXPECT_EQ(ParseIniInt("2147483647"), INT32_MAX);
  EXPECT_EQ(ParseIniInt("2147483648"), INT32_MAX);
  EXPECT_EQ(ParseIniInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseIniInt("-2147483649"), INT32_MIN);
  EXPECT_EQ(ParseIniInt("\t 42 7"), 42);
  EXPECT_EQ(ParseIniInt("--1"), 0);
  EXPECT_EQ(ParseIniInt(""), 0);
  EXPECT_EQ(ParseIniInt("00000000000000000000000000012"), 12);
}

} // namespace

} // namespace versioned_ini_file_test
} // namespace NS_PYRN
