#include "game/sys/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/sys/RegionLanguage.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/steam/SteamClient.h"

namespace {

using namespace NS_PYRN;

std::string Host(const KSTX::KSWString& text) {
  std::string host;
  EXPECT_TRUE(KSIOD::ToHostText(std::u16string_view(text.data(), text.size()), host));
  return host;
}

KSTX::KSWString Wide(const std::string& host) {
  KSTX::KSWString wide(KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(KSIOD::FromHostText(host, wide));
  return wide;
}

bool IsFolder(const std::string& path) { return std::filesystem::is_directory(path); }

class UserFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    KSIO::KSFileSystem::Shutdown();
    ASSERT_TRUE(platform::os::CreateTemporaryFolder("morvath-user-", folder_));
    // A documents folder whose name is not ASCII.
    documents_ = folder_ + "/Dokum\xC3\xA9nte";
    local_ = folder_ + "/local";
    std::filesystem::create_directories(documents_);
    std::filesystem::create_directories(local_);
    SetDocumentsPath(Wide(documents_).c_str());
    SetLocalAppDataPath(Wide(local_).c_str());
  }
  void TearDown() override {
    SetDocumentsPath(nullptr);
    SetLocalAppDataPath(nullptr);
    KSIO::KSFileSystem::Shutdown();
    platform::os::RemoveTree(folder_.c_str());
  }
  std::string folder_;
  std::string documents_;
  std::string local_;
};

TEST_F(UserFoldersTest, SaveFoldersByRegionAndAccount) {
  struct Case {
    int32_t region;
    uint64_t steamId;
    const char* expected;
  } cases[] = {
      {kRegionJP, 0x0110000100000005ull, "/Brasswick/MORVATH RENEWED/5/"},
      {kRegionNA, 0x0110000100000005ull, "/ZARN/MORVATH RENEWED/5/"},
      {kRegionEU, 0x01100001FFFFFFFEull, "/ZARN/MORVATH RENEWED/-2/"},
      {kRegionJP, platform::steam::kEmptySteamId, "/Brasswick/Morvath/"},
      {kRegionAS, platform::steam::kEmptySteamId, "/ZARN/Morvath/"},
  };
  for (const Case& c : cases) {
    KSTX::KSWString out(KSGetRuntimeHeapAllocator());
    const std::string path = Host(MakeSaveDataFolderFor(c.region, c.steamId, out));
    EXPECT_EQ(path, documents_ + c.expected);
    EXPECT_TRUE(IsFolder(path)) << path;
  }
}

TEST_F(UserFoldersTest, SettingsFoldersByRegion) {
  KSTX::KSWString out(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(Host(MakeSettingsFolderFor(kRegionJP, out)), local_ + "/Brasswick/JP/Morvath/");
  EXPECT_TRUE(IsFolder(local_ + "/Brasswick/JP/Morvath"));
  for (int32_t region : {kRegionNA, kRegionEU, kRegionUK, kRegionAS}) {
    EXPECT_EQ(Host(MakeSettingsFolderFor(region, out)), local_ + "/Brasswick/ZARN/Morvath/");
    EXPECT_TRUE(IsFolder(local_ + "/Brasswick/ZARN/Morvath"));
  }
}

TEST_F(UserFoldersTest, TheProcessAnswersUseTheCachedRegionAndTheSteamUser) {
  // This binary's region is NA (see RegionLanguageTest) and its Steam client
  // runs with the stand-in's default user, account 1.
  ASSERT_EQ(GetRegionFromLanguage(), kRegionNA);
  ASSERT_NE(platform::steam::GetSteamUser(), nullptr);
  const platform::steam::SteamConfig saved = platform::steam::GetSteamConfig();
  KSTX::KSWString out(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(Host(MakeSaveDataFolder(out)), documents_ + "/ZARN/MORVATH RENEWED/1/");
  EXPECT_EQ(Host(MakeSettingsFolder(out)), local_ + "/Brasswick/ZARN/Morvath/");
  platform::steam::SteamConfig noUser = saved;
  noUser.steamId = platform::steam::kEmptySteamId;
  platform::steam::SetSteamConfig(noUser);
  EXPECT_EQ(Host(MakeSaveDataFolder(out)), documents_ + "/ZARN/Morvath/");
  platform::steam::SetSteamConfig(saved);
}

TEST_F(UserFoldersTest, WithoutUserFoldersTheCaptureFolderIsUsedAndNotMade) {
  SetDocumentsPath(nullptr);
  SetLocalAppDataPath(u"");
  KSTX::KSWString out(KSGetRuntimeHeapAllocator());
  // Nothing serves the mount yet: the engine path itself.
  EXPECT_EQ(std::u16string(MakeSaveDataFolder(out).c_str()), u"capture:/win32savedata/");
  // With the game's alias the full path the file system resolves.
  ASSERT_TRUE(KSIO::KSFileSystem::SetAliasRule(u"capture", Wide(folder_ + "/cwd/../CAPTURE").c_str()));
  EXPECT_EQ(Host(MakeSaveDataFolder(out)), folder_ + "/CAPTURE/win32savedata/");
  EXPECT_EQ(Host(MakeSettingsFolder(out)), folder_ + "/CAPTURE/win32savedata/");
  EXPECT_FALSE(IsFolder(folder_ + "/CAPTURE"));
}

TEST_F(UserFoldersTest, AFolderThatCannotBeMadeIsStillAnswered) {
  std::ofstream(documents_ + "/Brasswick") << "a file in the way";
  KSTX::KSWString out(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(Host(MakeSaveDataFolderFor(kRegionJP, platform::steam::kEmptySteamId, out)),
            documents_ + "/Brasswick/Morvath/");
  EXPECT_FALSE(IsFolder(documents_ + "/Brasswick/Morvath"));
}

TEST_F(UserFoldersTest, KnownFoldersAreStoredBelowTheUserRoot) {
  const platform::os::KnownFolderConfig saved = platform::os::GetKnownFolderConfig();
  const char* const variables[] = {"HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME"};
  std::optional<std::string> savedVariables[3];
  for (size_t i = 0; i < 3; ++i)
    if (const char* value = std::getenv(variables[i])) savedVariables[i] = value;
  ASSERT_TRUE(platform::os::ApplyKnownFolderConfigEntry("Platform.UserRoot", folder_ + "/root"));
  StoreKnownUserFolders();
  EXPECT_EQ(Host(GetDocumentsPath()), folder_ + "/root/Documents");
  EXPECT_EQ(Host(GetLocalAppDataPath()), folder_ + "/root/.local/share");

  // No root and no home: both stay empty.
  platform::os::SetKnownFolderConfig({});
  for (const char* variable : variables)
    ::unsetenv(variable);
  StoreKnownUserFolders();
  EXPECT_TRUE(GetDocumentsPath().empty());
  EXPECT_TRUE(GetLocalAppDataPath().empty());
  for (size_t i = 0; i < 3; ++i)
    if (savedVariables[i]) ::setenv(variables[i], savedVariables[i]->c_str(), 1);
  platform::os::SetKnownFolderConfig(saved);
}

TEST(AssignWideTextTest, CopiesOrEmpties) {
  KSTX::KSWString out(u"old", KSGetRuntimeHeapAllocator());
  EXPECT_EQ(std::u16string(AssignWideText(u"new", out).c_str()), u"new");
  EXPECT_TRUE(AssignWideText(u"", out).empty());
  AssignWideText(u"x", out);
  EXPECT_TRUE(AssignWideText(nullptr, out).empty());
}

} // namespace
