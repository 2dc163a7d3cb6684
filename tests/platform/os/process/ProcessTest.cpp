#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/debug/Debug.h"
#include "platform/os/fs/FileContents.h"
#include "platform/os/debug/MessageBox.h"
#include "platform/os/process/Process.h"

namespace fs = std::filesystem;

TEST(Process, ArgumentsStartWithTheProgramPath) {
  std::vector<std::string> arguments;
  ASSERT_TRUE(platform::os::GetProcessArguments(arguments));
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("test_platform_os"), std::string::npos);
}

TEST(Process, WorkingDirectoryFollowsChanges) {
  const fs::path previous = fs::current_path();
  const fs::path folder = fs::temp_directory_path() / ("morvath_cwd_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::current_path(folder);
  std::string path;
  EXPECT_TRUE(platform::os::GetWorkingDirectory(path));
  fs::current_path(previous);
  EXPECT_EQ(fs::path(path), fs::canonical(folder));
  fs::remove_all(folder);
}

TEST(FileContents, ReadsRegularFilesOnlyAndWithinTheLimit) {
  const fs::path folder = fs::temp_directory_path() / ("morvath_file_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "data.bin";
  {
    std::ofstream out(file, std::ios::binary);
    out.write("ab\0cd", 5);
  }
  std::string bytes;
  EXPECT_TRUE(platform::os::ReadFileContents(file.c_str(), 5, bytes));
  EXPECT_EQ(bytes, std::string("ab\0cd", 5));
  EXPECT_FALSE(platform::os::ReadFileContents(file.c_str(), 4, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(platform::os::ReadFileContents(folder.c_str(), 100, bytes));
  EXPECT_FALSE(platform::os::ReadFileContents((folder / "absent").c_str(), 100, bytes));
  const fs::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(platform::os::ReadFileContents(fifo.c_str(), 100, bytes)); // and does not hang
  EXPECT_FALSE(platform::os::ReadFileContents(nullptr, 100, bytes));
  fs::remove_all(folder);
}

TEST(MessageBox, ResponderAnswersElseTheDefaultButton) {
  using platform::os::MessageBoxAnswer;
  std::string report;
  platform::os::SetDebugOutputSink([](const char* text, void* context) { *static_cast<std::string*>(context) += text; },
                                   &report);
  struct Case {
    uint32_t style;
    MessageBoxAnswer answer;
  } cases[] = {
      {0x12, MessageBoxAnswer::Abort}, {0x112, MessageBoxAnswer::Retry},  {0x212, MessageBoxAnswer::Ignore},
      {0x204, MessageBoxAnswer::Yes},  {0x101, MessageBoxAnswer::Cancel}, {0x0F, MessageBoxAnswer::Failed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::os::ShowMessageBox("text", "caption", c.style), c.answer) << c.style;

  std::string seen;
  platform::os::SetMessageBoxResponder(
      [](const char* text, const char* caption, uint32_t, void* context) {
        *static_cast<std::string*>(context) = std::string(caption) + "|" + text;
        return MessageBoxAnswer::Ignore;
      },
      &seen);
  EXPECT_EQ(platform::os::ShowMessageBox("body", "title", 0x12), MessageBoxAnswer::Ignore);
  EXPECT_EQ(seen, "title|body");
  platform::os::SetMessageBoxResponder(nullptr, nullptr);
  EXPECT_EQ(platform::os::ShowMessageBox("body", "title", 0x12), MessageBoxAnswer::Abort);
  platform::os::SetDebugOutputSink(nullptr, nullptr);
  // With no display, the text still reaches the debug output.
  EXPECT_NE(report.find("[MessageBox] title\nbody\n"), std::string::npos);
}
