#include <gtest/gtest.h>

#include <string>

#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "tests/engine/io/IoTestSupport.h"

namespace {

using iotest::MemoryFileDevice;
using KSIO::KSFile;
using KSIO::KSFileSystem;

class KSFileTest : public iotest::IoTest {
protected:
  void SetGameChain() {
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"system", Folder16().c_str()));
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"game", u"system:/"));
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"dvdbnd0", u"game:/"));
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"dvdbnd0:/chr"));
  }
};

TEST_F(KSFileTest, ReadsAGameFileThroughTheAliasChain) {
  SetGameChain();
  MakeFolder("chr");
  const std::string bytes = "DCX\0body of c0000" + std::string(70000, 'z');
  MakeFile("chr/c0000.chrbnd.dcx", bytes);
  KSFile file(u"chr:/c0000.chrbnd.dcx", nullptr);
  ASSERT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsFile());
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_EQ(file.GetSize(), bytes.size());
  EXPECT_EQ(iotest::PathOf(file), Folder16() + u"chr/c0000.chrbnd.dcx");
  EXPECT_EQ(iotest::ReadThroughStream(file), bytes);
  EXPECT_EQ(std::u16string_view(file.GetFileName()), u"c0000.chrbnd.dcx");
  EXPECT_EQ(std::u16string_view(file.GetExtension()), u".dcx");
  // The narrow form reads the same file.
  KSFile narrow("chr:/c0000.chrbnd.dcx", nullptr);
  EXPECT_EQ(iotest::PathOf(narrow), iotest::PathOf(file));
}

TEST_F(KSFileTest, AColonInTheWorkingFolderDoesNotLookLikeAMount) {
  MakeFolder("a:b");
  MakeFolder("a:b/chr");
  MakeFile("a:b/chr/c0000.chrbnd.dcx", "colon");
  const std::u16string working = Folder16() + u"a:b";
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"system", working.c_str()));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"system:/chr"));
  KSFile file(u"chr:/c0000.chrbnd.dcx", nullptr);
  EXPECT_EQ(iotest::ReadThroughStream(file), "colon");
  EXPECT_EQ(iotest::PathOf(file), working + u"/chr/c0000.chrbnd.dcx");
}

TEST_F(KSFileTest, FindsDataNamedInAnotherCase) {
  SetGameChain();
  MakeFolder("Chr");
  MakeFile("Chr/C0000.ChrBnd.DCX", "upper");
  KSFile file(u"chr:/c0000.chrbnd.dcx", nullptr);
  ASSERT_TRUE(file.Exists());
  EXPECT_EQ(iotest::ReadThroughStream(file), "upper");
  // A new file lands in the existing folder under the name it was given.
  KSFile created(u"chr:/new.txt", nullptr);
  KSIO::KSFileOutputStream out(&created, false, false, false, false);
  ASSERT_TRUE(out.IsOpen());
  out.Write("n", 1);
  out.Close();
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "Chr/new.txt"), "n");
}

TEST_F(KSFileTest, APathNoDeviceServesBindsToNothing) {
  KSFile file(u"nomount:/a", nullptr);
  EXPECT_EQ(file.GetActiveOperator(), nullptr);
  EXPECT_FALSE(file.Exists());
  EXPECT_FALSE(file.IsFile());
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_TRUE(file.GetPath().empty());
  EXPECT_EQ(file.GetFileName(), nullptr);
  EXPECT_EQ(file.GetStatus(), KSIO::KS_IO_OK);
  EXPECT_FALSE(file.Delete());
  EXPECT_FALSE(file.CreateDirectory());
  KSIO::KSFileInputStream stream(&file, false);
  EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_NOT_OPEN);
  char byte;
  EXPECT_EQ(stream.Read(&byte, 1), -1);
  KSIO::KSFileOutputStream out(&file, false, false, false, false);
  EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_NOT_OPEN);
  EXPECT_EQ(out.Write("x", 1), 0u);
}

TEST_F(KSFileTest, OpenIsRefusedWhileAnOperatorIsOpen) {
  MakeFile("a", "a");
  MakeFile("b", "b");
  const std::u16string a = Folder16() + u"a";
  const std::u16string b = Folder16() + u"b";
  KSFile file(a.c_str(), nullptr);
  KSIO::KSFileInputStream stream(&file, false);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_FALSE(file.Open(b.c_str(), 0, false, false));
  EXPECT_EQ(iotest::PathOf(file), a);
  stream.Close();
  EXPECT_TRUE(file.Open(b.c_str(), 0, false, false));
  EXPECT_EQ(iotest::PathOf(file), b);
}

TEST_F(KSFileTest, APatchTargetThatExistsOverridesTheAliasTarget) {
  SetGameChain();
  MakeFolder("chr");
  MakeFolder("patch");
  MakeFile("chr/a.bin", "base");
  MakeFile("patch/a.bin", "patched");
  MakeFile("chr/b.bin", "base only");
  ASSERT_TRUE(KSFileSystem::SetPatchRule(u"chr", u"system:/patch"));

  KSFile file(u"chr:/a.bin", nullptr);
  EXPECT_TRUE(file.IsOverrideActive());
  EXPECT_TRUE(file.IsUsingOverride());
  EXPECT_EQ(iotest::ReadThroughStream(file), "patched");
  file.SetUseOverride(false);
  EXPECT_FALSE(file.IsUsingOverride());
  EXPECT_EQ(iotest::ReadThroughStream(file), "base");
  file.SetForceOverride(true);
  EXPECT_TRUE(file.GetForceOverride());
  EXPECT_TRUE(file.IsUsingOverride());
  EXPECT_FALSE(file.IsOverrideActive());
  EXPECT_EQ(iotest::ReadThroughStream(file), "patched");

  KSFile missing(u"chr:/b.bin", nullptr);
  EXPECT_NE(missing.GetOverrideOperator(), nullptr);
  EXPECT_FALSE(missing.IsOverrideActive());
  EXPECT_EQ(iotest::ReadThroughStream(missing), "base only");

  KSFileSystem::SetPatchSystemEnabled(false);
  KSFile off(u"chr:/a.bin", nullptr);
  EXPECT_EQ(off.GetOverrideOperator(), nullptr);
  EXPECT_EQ(iotest::ReadThroughStream(off), "base");
}

TEST_F(KSFileTest, TheParentKeepsItsSeparator) {
  MemoryFileDevice device(u"dvdbnd0");
  ASSERT_TRUE(KSFileSystem::Mount(u"dvdbnd0", &device, false));
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"dvdbnd0:/chr/c0000.bnd", u"dvdbnd0:/chr/"},
      {u"dvdbnd0:/chr/", u"dvdbnd0:/"},
      {u"dvdbnd0:\\chr\\x", u"dvdbnd0:\\chr\\"},
  };
  for (const auto& [path, parent] : cases) {
    KSFile file(path, nullptr);
    KSFile out;
    EXPECT_EQ(iotest::PathOf(file.GetParentDirectory(out)), parent);
  }
  // A path without a separator has "." as its parent.
  MemoryFileDevice loose(u"", true);
  KSFileSystem::InsertDevice(&loose, 0);
  KSFile plain(u"loose", nullptr);
  KSFile out;
  EXPECT_EQ(iotest::PathOf(plain.GetParentDirectory(out)), u".");
  KSFileSystem::RemoveDevice(&loose);
  KSFileSystem::Unmount(u"dvdbnd0");
}

TEST_F(KSFileTest, WritabilityOfAMissingFileAsksItsFolder) {
  MakeFolder("there");
  const std::u16string inFolder = Folder16() + u"there/new";
  const std::u16string inMissing = Folder16() + u"gone/new";
  EXPECT_TRUE(KSFile(inFolder.c_str(), nullptr).IsWritable(true));
  EXPECT_FALSE(KSFile(inMissing.c_str(), nullptr).IsWritable(true));
  EXPECT_TRUE(KSFile(inMissing.c_str(), nullptr).IsWritable(false));
  const std::u16string folder = Folder16() + u"there";
  EXPECT_FALSE(KSFile(folder.c_str(), nullptr).IsWritable(false));
}

TEST_F(KSFileTest, DuplicatesShareTheOpenFile) {
  MakeFile("d", "0123456789");
  const std::u16string path = Folder16() + u"d";
  KSFile file(path.c_str(), nullptr);
  KSFile copy;
  EXPECT_FALSE(file.Duplicate(&copy));
  KSIO::KSFileInputStream stream(&file, false);
  ASSERT_TRUE(file.Duplicate(&copy));
  EXPECT_FALSE(file.Duplicate(nullptr));
  char bytes[4] = {};
  KSIO::KSFileOperator* view = copy.GetActiveOperator();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsOpen());
  EXPECT_EQ(view->Read(bytes, 3), 3);
  EXPECT_STREQ(bytes, "012");
  EXPECT_EQ(stream.Read(bytes, 3), 3);
  EXPECT_STREQ(bytes, "345");
  // Closing the duplicate leaves the original open.
  copy.Close();
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Read(bytes, 3), 3);
  EXPECT_STREQ(bytes, "678");
}

TEST_F(KSFileTest, ACopyBindsTheResolvedPathAgain) {
  SetGameChain();
  MakeFolder("chr");
  MakeFile("chr/x", "x");
  KSFile file(u"chr:/x", nullptr);
  KSFile copy(file);
  EXPECT_EQ(iotest::PathOf(copy), iotest::PathOf(file));
  EXPECT_NE(copy.GetActiveOperator(), file.GetActiveOperator());
  KSFile assigned;
  assigned = file;
  EXPECT_TRUE(assigned.Exists());
  assigned = assigned;
  EXPECT_TRUE(assigned.Exists());
}

TEST_F(KSFileTest, DeletesRenamesAndCreatesFolders) {
  MakeFile("old", "o");
  MakeFile("taken", "t");
  const std::u16string old = Folder16() + u"old";
  KSFile file(old.c_str(), nullptr);
  EXPECT_FALSE(file.Rename(u"taken"));
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "taken"), "t");
  EXPECT_TRUE(file.Rename("renamed"));
  EXPECT_EQ(iotest::PathOf(file), Folder16() + u"renamed");
  EXPECT_TRUE(iotest::HostExists(Folder() + "renamed"));
  EXPECT_TRUE(file.Delete());
  EXPECT_FALSE(iotest::HostExists(Folder() + "renamed"));
  EXPECT_FALSE(file.Delete());

  const std::u16string folder = Folder16() + u"made";
  KSFile made(folder.c_str(), nullptr);
  EXPECT_TRUE(made.CreateDirectory());
  EXPECT_TRUE(made.IsDirectory());
}

TEST_F(KSFileTest, ATemporaryFileIsMadeInTheTemporaryFolder) {
  KSFile file;
  ASSERT_TRUE(file.OpenTemporary());
  const std::string path = iotest::U8(iotest::PathOf(file));
  EXPECT_EQ(path.rfind(Folder() + "tmp/KS2", 0), 0u) << path;
  EXPECT_TRUE(file.Exists());
  EXPECT_EQ(file.GetSize(), 0u);
  KSIO::KSFileOutputStream out(&file, false, false, false, false);
  EXPECT_EQ(out.Write("tmp", 3), 3u);
  out.Close();
  EXPECT_EQ(iotest::ReadHostFile(path), "tmp");
}

TEST_F(KSFileTest, TheCacheRouteIsUsedOnlyWhenInstalledAndAsked) {
  static MemoryFileDevice* cache = nullptr;
  MemoryFileDevice device;
  device.AddFile(u"c", "cached");
  cache = &device;
  const auto factory = [](KSTX::KSWString& path, const char16_t* unexpanded, KSFile* owner,
                          KSKR::KSAllocator* allocator) -> KSIO::KSFileOperator* {
    return cache->CreateOperator(path, unexpanded, owner, allocator, false);
  };
  EXPECT_EQ(KSIO::KSSetCacheFileOperatorFactory(factory), nullptr);
  {
    KSFile cached(u"cache:/c", nullptr, false, true);
    EXPECT_TRUE(cached.GetActiveOperator()->IsCached());
    EXPECT_EQ(iotest::ReadThroughStream(cached), "cached");
    KSFile plain(u"cache:/c", nullptr, false, false);
    EXPECT_FALSE(plain.Exists());
  }
  KSIO::KSSetCacheFileOperatorFactory(nullptr);
  KSFile after(u"cache:/c", nullptr, false, true);
  EXPECT_FALSE(after.Exists());
}

} // namespace
