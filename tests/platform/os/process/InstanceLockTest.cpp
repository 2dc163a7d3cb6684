// Tests of the single-instance lock: two handles exclude each other as two
// processes would, closing frees it, folders keep runs apart, and a lock
// that cannot be made is no handle.
#include "platform/os/process/InstanceLock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/fs/Directory.h"

namespace instance_lock_test {

namespace {

using namespace platform::os;

constexpr const char* kName = "0a1b2c3d-0000-4000-8000-00000000abcd";

class InstanceLockTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CreateTemporaryFolder("lock", root_));
    Use(root_ + "/runs/a");
  }
  void TearDown() override {
    SetInstanceLockConfig(InstanceLockConfig());
    ::chmod(root_.c_str(), 0700);
    RemoveTree(root_.c_str());
  }
  void Use(const std::string& folder) {
    InstanceLockConfig config;
    config.folder = folder;
    SetInstanceLockConfig(config);
  }
  std::string root_;
};

TEST_F(InstanceLockTest, TheFirstOwnerKeepsItUntilItsHandleCloses) {
  NamedMutex* first = CreateNamedMutex(kName);
  NamedMutex* second = CreateNamedMutex(kName);
  ASSERT_NE(first, nullptr) << "missing folders are made";
  ASSERT_NE(second, nullptr) << "opening does not take ownership";
  EXPECT_EQ(WaitForNamedMutex(first), kWaitObject0);
  EXPECT_EQ(WaitForNamedMutex(first), kWaitObject0) << "an owner waits again without blocking itself";
  EXPECT_EQ(WaitForNamedMutex(second), kWaitTimeout);
  CloseNamedMutex(first);
  EXPECT_EQ(WaitForNamedMutex(second), kWaitObject0);
  CloseNamedMutex(second);
}

TEST_F(InstanceLockTest, AnotherProcessSeesTheLockAndTheKernelDropsItWhenTheHolderExits) {
  NamedMutex* mine = CreateNamedMutex(kName);
  ASSERT_EQ(WaitForNamedMutex(mine), kWaitObject0);
  const pid_t child = ::fork();
  if (child == 0) {
    NamedMutex* theirs = CreateNamedMutex(kName);
    ::_exit(WaitForNamedMutex(theirs) == kWaitTimeout ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseNamedMutex(mine);

  // A holder that exits without closing frees it too.
  const pid_t holder = ::fork();
  if (holder == 0) {
    NamedMutex* theirs = CreateNamedMutex(kName);
    ::_exit(WaitForNamedMutex(theirs) == kWaitObject0 ? 0 : 1);
  }
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  NamedMutex* after = CreateNamedMutex(kName);
  EXPECT_EQ(WaitForNamedMutex(after), kWaitObject0);
  CloseNamedMutex(after);
}

TEST_F(InstanceLockTest, RunsWithDifferentFoldersNeverCollide) {
  NamedMutex* a = CreateNamedMutex(kName);
  ASSERT_EQ(WaitForNamedMutex(a), kWaitObject0);
  Use(root_ + "/runs/b");
  NamedMutex* b = CreateNamedMutex(kName);
  EXPECT_EQ(WaitForNamedMutex(b), kWaitObject0);
  CloseNamedMutex(b);
  CloseNamedMutex(a);
}

TEST_F(InstanceLockTest, ALockThatCannotBeMadeIsNoHandleAndCountsAsTaken) {
  EXPECT_EQ(CreateNamedMutex(""), nullptr);
  EXPECT_EQ(CreateNamedMutex("a/b"), nullptr);
  EXPECT_EQ(CreateNamedMutex(nullptr), nullptr);
  EXPECT_EQ(WaitForNamedMutex(nullptr), kWaitFailed);
  CloseNamedMutex(nullptr);
  if (::geteuid() != 0) { // root writes anywhere
    ASSERT_EQ(::chmod(root_.c_str(), 0500), 0);
    Use(root_ + "/unwritable");
    EXPECT_EQ(CreateNamedMutex(kName), nullptr);
  }
  Use(root_ + "/file");
  std::ofstream(root_ + "/file") << "x";
  EXPECT_EQ(CreateNamedMutex(kName), nullptr) << "the folder is a file";
}

TEST_F(InstanceLockTest, OnlyAnAbsoluteFolderIsTaken) {
  EXPECT_TRUE(ApplyInstanceLockSetting("Platform.Lock.Folder", "/tmp/x"));
  EXPECT_EQ(GetInstanceLockConfig().folder, "/tmp/x");
  for (const char* value : {"", "relative/x"})
    EXPECT_FALSE(ApplyInstanceLockSetting("Platform.Lock.Folder", value)) << value;
  EXPECT_FALSE(ApplyInstanceLockSetting("Platform.Lock.Other", "/tmp/y"));
  EXPECT_EQ(GetInstanceLockConfig().folder, "/tmp/x");
}

} // namespace

} // namespace instance_lock_test
