#include <gtest/gtest.h>

#include <string>

#include "tests/engine/io/IoTestSupport.h"

namespace {

class HostFoldersTest : public iotest::IoTest {};

TEST_F(HostFoldersTest, ThePrivateFolderIsReusedOnlyWhenItIsARealFolder) {
  MakeFolder("root");
  std::string first;
  std::string second;
  ASSERT_TRUE(platform::os::MakePrivateFolderIn(Folder() + "root", first));
  ASSERT_TRUE(platform::os::MakePrivateFolderIn(Folder() + "root/", second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.rfind(Folder() + "root/morvath-", 0), 0u) << first;
  EXPECT_EQ(first.back(), '/');
  platform::os::FileInfo info;
  ASSERT_EQ(platform::os::GetPathInfo(first.c_str(), &info), platform::os::FileError::None);
  EXPECT_TRUE(info.isDirectory);

  // The same name taken by a file: the process gets a fresh folder instead
  // and leaves the file alone.
  MakeFolder("taken");
  const std::string name = first.substr(Folder().size() + 5, first.size() - Folder().size() - 6);
  MakeFile("taken/" + name, "not a folder");
  std::string fresh;
  ASSERT_TRUE(platform::os::MakePrivateFolderIn(Folder() + "taken", fresh));
  EXPECT_EQ(fresh.rfind(Folder() + "taken/" + name + "-", 0), 0u) << fresh;
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "taken/" + name), "not a folder");
}

TEST_F(HostFoldersTest, OverridesNameTheMountFolders) {
  KSTX::KSWString path(u"temp:/x", KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(KSIOD::MicrosoftDiskFileDevice::ToNativePath(path));
  EXPECT_EQ(std::u16string(path.data(), path.size()), Folder16() + u"tmp/x");
  platform::os::HostFolders folders = platform::os::GetHostFolderOverrides();
  folders.install = Folder() + "install";
  platform::os::SetHostFolderOverrides(folders);
  path = u"install:/data/a.bin";
  ASSERT_TRUE(KSIOD::MicrosoftDiskFileDevice::ToNativePath(path));
  EXPECT_EQ(std::u16string(path.data(), path.size()), Folder16() + u"install/data/a.bin");
  std::string program;
  ASSERT_TRUE(platform::os::GetProgramFolder(program));
  EXPECT_TRUE(iotest::HostExists(program + "test_io"));
}

} // namespace
