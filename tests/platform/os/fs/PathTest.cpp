#include "platform/os/fs/Path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/user/UserAccount.h"

namespace {

TEST(PathTest, ResolvesByTextAgainstTheWorkingDirectory) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* path;
    std::string expected;
  } cases[] = {
      {"a/b", cwd + "/a/b"},
      {"/x/./y/../z", "/x/z"},
      {"/../..", "/"},
      {"/a//b/", "/a/b/"},
      {"/a/b/..", "/a/"},
      {".", cwd},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    std::string full;
    ASSERT_TRUE(platform::os::ResolveFullPath(c.path, full)) << c.path;
    EXPECT_EQ(full, c.expected) << c.path;
  }
  std::string full;
  EXPECT_FALSE(platform::os::ResolveFullPath("", full));
}

TEST(PathTest, TemporaryFolderFollowsTmpdir) {
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  ::setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(platform::os::GetTemporaryFolder(), "/var/tmp/x/");
  ::setenv("TMPDIR", "relative", 1);
  EXPECT_EQ(platform::os::GetTemporaryFolder(), "/tmp/");
  if (previous)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

TEST(PathTest, TemporaryFilesAreNewPrivateAndEmpty) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("morvath_path_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::string a, b;
  ASSERT_TRUE(platform::os::CreateTemporaryFile(folder.string(), "KS2", a));
  ASSERT_TRUE(platform::os::CreateTemporaryFile(folder.string(), "KS2", b));
  EXPECT_NE(a, b);
  struct stat info {};
  ASSERT_EQ(::stat(a.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("KS2", 0), 0u);
  std::string missing;
  EXPECT_FALSE(platform::os::CreateTemporaryFile((folder / "absent").string(), "KS2", missing));
  std::filesystem::remove_all(folder);
}

TEST(PathTest, CurrentUserHasAName) {
  std::string name;
  ASSERT_TRUE(platform::os::GetCurrentUserName(name));
  EXPECT_FALSE(name.empty());
}

} // namespace
