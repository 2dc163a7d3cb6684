#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/KSPathUtil.h"
#include "tests/engine/io/IoTestSupport.h"

namespace {

using KSIO::KSFileSystem;
using KSUT::KSPathUtil;

class KSPathUtilFileTest : public iotest::IoTest {};

TEST_F(KSPathUtilFileTest, TellsFilesFromFoldersThroughTheFileSystem) {
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"system", Folder16().c_str()));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"data", u"system:/data"));
  MakeFolder("data");
  MakeFolder("data/sub");
  MakeFile("data/a.bin", "bytes");
  MakeFile("data/empty.bin", "");

  struct Case {
    std::u16string path;
    bool file;
    bool directory;
  };
  const Case cases[] = {
      {u"data:/a.bin", true, false},
      {u"data:/empty.bin", true, false},
      {u"data:\\sub", false, true},
      {u"data:/sub/", false, true},
      {u"system:/data", false, true},
      {u"data:/missing.bin", false, false},
      {u"data:/a.bin/inner", false, false},
      {u"nomount:/a.bin", false, false},
      {Folder16() + u"data/a.bin", true, false},
      {Folder16() + u"data/sub", false, true},
      {u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(iotest::U8(c.path));
    EXPECT_EQ(KSPathUtil::IsFile(c.path.c_str()), c.file);
    EXPECT_EQ(KSPathUtil::IsDirectory(c.path.c_str()), c.directory);
  }
  EXPECT_FALSE(KSPathUtil::IsFile(nullptr));
  EXPECT_FALSE(KSPathUtil::IsDirectory(nullptr));
}

TEST_F(KSPathUtilFileTest, AnswersForFilesOfAnyDevice) {
  iotest::MemoryFileDevice* device = iotest::MemoryFileDevice::Make(u"mem");
  device->AddFile(u"inside.txt", "x");
  ASSERT_TRUE(KSFileSystem::Mount(u"mem", device, true));
  EXPECT_TRUE(KSPathUtil::IsFile(u"mem:/inside.txt"));
  EXPECT_FALSE(KSPathUtil::IsDirectory(u"mem:/inside.txt"));
  EXPECT_FALSE(KSPathUtil::IsFile(u"mem:/absent.txt"));
}

} // namespace
