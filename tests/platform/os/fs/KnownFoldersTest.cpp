#include "platform/os/fs/KnownFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/os/fs/Directory.h"

namespace {

using platform::os::GetKnownFolderPath;

// Points every variable the lookup reads at the test's own folder and puts
// the environment and the config back afterwards.
class KnownFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(platform::os::CreateTemporaryFolder("morvath-home-", folder_));
    savedConfig_ = platform::os::GetKnownFolderConfig();
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    platform::os::SetKnownFolderConfig({});
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i])
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kVariables[i]);
    }
    platform::os::SetKnownFolderConfig(savedConfig_);
    platform::os::RemoveTree(folder_.c_str());
  }
  static bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  static constexpr const char* kVariables[] = {"HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME"};
  std::string folder_;
  std::vector<std::optional<std::string>> saved_;
  platform::os::KnownFolderConfig savedConfig_;
};

TEST_F(KnownFoldersTest, FollowTheHomeAndTheXdgVariables) {
  const std::string home = folder_ + "/h\xC3\xA9llo";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ::setenv("HOME", (home + "/").c_str(), 1);
  std::string path;
  ASSERT_TRUE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
  EXPECT_EQ(path, home + "/Documents");
  EXPECT_TRUE(IsFolder(path));
  ASSERT_TRUE(GetKnownFolderPath(platform::os::kKnownFolderLocalAppData, path));
  EXPECT_EQ(path, home + "/.local/share");
  EXPECT_TRUE(IsFolder(path));

  ::setenv("XDG_DOCUMENTS_DIR", (folder_ + "/docs").c_str(), 1);
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ASSERT_TRUE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
  EXPECT_EQ(path, folder_ + "/docs");
  ASSERT_TRUE(GetKnownFolderPath(platform::os::kKnownFolderLocalAppData, path));
  EXPECT_EQ(path, home + "/.local/share");
}

TEST_F(KnownFoldersTest, TheUserRootReplacesTheEnvironment) {
  ::setenv("HOME", "/nonexistent-home", 1);
  ::setenv("XDG_DOCUMENTS_DIR", "/nonexistent-docs", 1);
  ASSERT_TRUE(platform::os::ApplyKnownFolderConfigEntry("Platform.UserRoot", folder_ + "/root"));
  EXPECT_FALSE(platform::os::ApplyKnownFolderConfigEntry("Platform.UserRootX", "/x"));
  EXPECT_EQ(platform::os::GetKnownFolderConfig().userRoot, folder_ + "/root");
  std::string path;
  ASSERT_TRUE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
  EXPECT_EQ(path, folder_ + "/root/Documents");
  ASSERT_TRUE(GetKnownFolderPath(platform::os::kKnownFolderLocalAppData, path));
  EXPECT_EQ(path, folder_ + "/root/.local/share");
  platform::os::SetKnownFolderConfig({"relative/root"});
  EXPECT_FALSE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
}

TEST_F(KnownFoldersTest, FailWithoutAHomeOrForAnUnknownFolder) {
  std::string path = "stale";
  EXPECT_FALSE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
  EXPECT_EQ(path, "");
  ::setenv("HOME", "", 1);
  EXPECT_FALSE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
  ::setenv("HOME", (folder_ + "/missing").c_str(), 1);
  EXPECT_FALSE(GetKnownFolderPath(platform::os::kKnownFolderLocalAppData, path));
  EXPECT_FALSE(IsFolder(folder_ + "/missing"));
  ::setenv("HOME", folder_.c_str(), 1);
  EXPECT_FALSE(GetKnownFolderPath(2, path));
  EXPECT_FALSE(GetKnownFolderPath(-1, path));
  // A file where the folder should be.
  platform::os::SetKnownFolderConfig({folder_});
  platform::os::KnownFolderConfig config;
  ASSERT_TRUE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
  ASSERT_TRUE(platform::os::RemoveDirectory(path.c_str()) == platform::os::FileError::None);
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_FALSE(GetKnownFolderPath(platform::os::kKnownFolderDocuments, path));
}

} // namespace
