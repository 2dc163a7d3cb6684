#include "platform/os/fs/ProfileFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <string>

#include "platform/os/fs/Directory.h"
#include "platform/os/fs/FileContents.h"
#include "platform/os/fs/ReplaceFile.h"

namespace {

using platform::os::ParseProfileInt;
using platform::os::ReplaceProfileSection;

std::string Block(std::initializer_list<const char*> entries) {
  std::string block;
  for (const char* entry : entries) {
    block += entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

TEST(ProfileFileTest, ReadsIntegersWithWindowsRules) {
  const std::string text = "\xEF\xBB\xBF"
                           "top = 5\n"
                           "[Display]\r\n"
                           "  Width = 1920  \r\n"
                           "Height=-1080\n"
                           "Huge = 99999999999\n"
                           "Tiny = -99999999999\n"
                           "Word = abc\n"
                           "Trail = 12px\n"
                           "Plus = +7\n"
                           "Quoted = \"33\"\n"
                           "Empty =\n"
                           "NoEquals\n"
                           "; Comment = 9\n"
                           "width = 1\n"
                           "[ display ]\n"
                           "Other = 4\n"
                           "[Next]\n"
                           "Width = 640";
  struct Case {
    const char* section;
    const char* key;
    int32_t expected;
  } cases[] = {
      {"Display", "Width", 1920},   {"DISPLAY", "width", 1920},   {"Display", "Height", -1080},
      {"Display", "Huge", INT_MAX}, {"Display", "Tiny", INT_MIN}, {"Display", "Word", 0},
      {"Display", "Trail", 12},     {"Display", "Plus", 7},       {"Display", "Quoted", 33},
      {"Display", "Empty", 0},      {"Display", "NoEquals", -5},  {"Display", "; Comment", -5},
      {"Display", "Other", -5},     {"Next", "Width", 640},       {"Missing", "Width", -5},
      {"Display", "top", -5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseProfileInt(text, c.section, c.key, -5), c.expected) << c.section << "." << c.key;
}

TEST(ProfileFileTest, SurvivesHostileText) {
  std::string text = "[A]\n";
  text += std::string(1 << 20, 'x');
  text += "\n";
  text += std::string("K\0ey = 3\n", 9);
  text += "\x01\xFF\xFE = 2\nKey = 4\n[A]\nKey = 5\n[B";
  EXPECT_EQ(ParseProfileInt(text, "A", "Key", -1), 4);
  EXPECT_EQ(ParseProfileInt(text, "B", "Key", -1), -1);
  EXPECT_EQ(ParseProfileInt("", "A", "Key", 8), 8);
  EXPECT_EQ(ParseProfileInt("[", "", "Key", 8), 8);
}

TEST(ProfileFileTest, ReplacesOnlyTheFirstSectionOfTheName) {
  const std::string before = "; top comment\n[Keys]\nUp = 1\nGone = 2\n\n[Other]\nX = 1\n[keys]\nUp = 9\n";
  const std::string after = ReplaceProfileSection(before, "KEYS", Block({"Up = 38", "Down = 40"}));
  EXPECT_EQ(after, "; top comment\n[Keys]\nUp = 38\r\nDown = 40\r\n[Other]\nX = 1\n[keys]\nUp = 9\n");
  EXPECT_EQ(ParseProfileInt(after, "Keys", "Gone", -1), -1);
  EXPECT_EQ(ParseProfileInt(after, "keys", "Up", -1), 38);
}

TEST(ProfileFileTest, AppendsAMissingSectionAfterALastLineWithoutBreak) {
  EXPECT_EQ(ReplaceProfileSection("[A]\nX = 1", "B", Block({"Y = 2"})), "[A]\nX = 1\r\n[B]\r\nY = 2\r\n");
  EXPECT_EQ(ReplaceProfileSection("", "B", Block({})), "[B]\r\n");
  // A header on the last line gets its line break before the entries.
  EXPECT_EQ(ReplaceProfileSection("[B]", "B", Block({"Y = 2"})), "[B]\r\nY = 2\r\n");
  // An entry cannot smuggle in a line of its own.
  const std::string injected = ReplaceProfileSection("", "B", Block({"Y = 2\n[C]\nZ = 3"}));
  EXPECT_EQ(injected, "[B]\r\nY = 2\r\n");
  EXPECT_EQ(ParseProfileInt(injected, "C", "Z", -1), -1);
  EXPECT_EQ(ReplaceProfileSection("", "B", Block({" [C]", "Z = 3"})), "[B]\r\nZ = 3\r\n");
  // A lone CR at the end only needs its LF.
  EXPECT_EQ(ReplaceProfileSection("[A]\nX = \"3\"\r", "B", Block({})), "[A]\nX = \"3\"\r\n[B]\r\n");
}

class ProfileFileOnDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(platform::os::CreateTemporaryFolder("morvath-profile-", folder_));
    path_ = folder_ + "/Settings.ini";
  }
  void TearDown() override {
    ::chmod(folder_.c_str(), 0700);
    platform::os::RemoveTree(folder_.c_str());
  }
  std::string Read() {
    std::string bytes;
    platform::os::ReadFileContents(path_.c_str(), 1 << 20, bytes);
    return bytes;
  }
  std::string folder_;
  std::string path_;
};

TEST_F(ProfileFileOnDiskTest, WritesSectionsAndReadsThemBack) {
  EXPECT_EQ(platform::os::GetProfileInt(path_.c_str(), "A", "X", 77), 77);
  ASSERT_TRUE(platform::os::WriteProfileSection(path_.c_str(), "A", Block({"X = 1", "Y = 2"})));
  ASSERT_TRUE(platform::os::WriteProfileSection(path_.c_str(), "B", Block({"X = 3"})));
  ASSERT_TRUE(platform::os::WriteProfileSection(path_.c_str(), "a", Block({"X = 4"})));
  EXPECT_EQ(Read(), "[A]\r\nX = 4\r\n[B]\r\nX = 3\r\n");
  EXPECT_EQ(platform::os::GetProfileInt(path_.c_str(), "b", "x", 0), 3);
  EXPECT_FALSE(platform::os::WriteProfileSection(path_.c_str(), "bad]name", Block({"X = 1"})));
  EXPECT_FALSE(platform::os::WriteProfileSection(path_.c_str(), "", Block({"X = 1"})));
  // No temporary files are left behind.
  platform::os::DirectoryListing* listing = nullptr;
  ASSERT_EQ(platform::os::OpenDirectoryListing(folder_.c_str(), &listing), platform::os::FileError::None);
  platform::os::DirectoryEntry entry;
  int32_t count = 0;
  while (platform::os::NextDirectoryEntry(listing, &entry))
    ++count;
  platform::os::CloseDirectoryListing(listing);
  EXPECT_EQ(count, 1);
}

TEST_F(ProfileFileOnDiskTest, SeveralSectionsAreWrittenTogetherOrNotAtAll) {
  ASSERT_TRUE(platform::os::WriteProfileSection(path_.c_str(), "B", Block({"X = 1"})));
  const std::string a = Block({"Y = 2"});
  const std::string b = Block({"X = 3"});
  const platform::os::ProfileSectionBlock both[] = {{"A", a}, {"b", b}};
  ASSERT_TRUE(platform::os::WriteProfileSections(path_.c_str(), both, 2));
  EXPECT_EQ(Read(), "[B]\r\nX = 3\r\n[A]\r\nY = 2\r\n");
  EXPECT_EQ(platform::os::ReadProfileText(path_.c_str()), Read());
  const platform::os::ProfileSectionBlock oneBad[] = {{"C", a}, {"", b}};
  EXPECT_FALSE(platform::os::WriteProfileSections(path_.c_str(), oneBad, 2));
  EXPECT_EQ(Read(), "[B]\r\nX = 3\r\n[A]\r\nY = 2\r\n");
  EXPECT_EQ(platform::os::ReadProfileText((folder_ + "/missing.ini").c_str()), "");
}

TEST_F(ProfileFileOnDiskTest, AFailedWriteLeavesTheOldFileWhole) {
  ASSERT_TRUE(platform::os::WriteProfileSection(path_.c_str(), "A", Block({"X = 1"})));
  // A file-size limit makes the write of the new text fail halfway, even
  // for the superuser.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string large = "Y = " + std::string(200, '7');
  const bool written = platform::os::WriteProfileSection(path_.c_str(), "A", Block({large.c_str()}));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(Read(), "[A]\r\nX = 1\r\n");
  // The folder does not exist: nothing is created, the caller hears it.
  EXPECT_FALSE(platform::os::WriteProfileSection((folder_ + "/none/x.ini").c_str(), "A", Block({"X = 1"})));

  if (::geteuid() == 0) return; // permissions do not bind the superuser
  ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
  EXPECT_FALSE(platform::os::WriteProfileSection(path_.c_str(), "A", Block({"X = 2"})));
  EXPECT_EQ(Read(), "[A]\r\nX = 1\r\n");
}

TEST_F(ProfileFileOnDiskTest, AFileTooLargeToReadIsNotReplaced) {
  const std::string big(platform::os::kMaxProfileFileSize + 1, '\n');
  ASSERT_EQ(platform::os::ReplaceFileContents(path_.c_str(), big.data(), big.size()), platform::os::FileError::None);
  EXPECT_FALSE(platform::os::WriteProfileSection(path_.c_str(), "A", Block({"X = 1"})));
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(static_cast<uint64_t>(info.st_size), big.size());
}

} // namespace
