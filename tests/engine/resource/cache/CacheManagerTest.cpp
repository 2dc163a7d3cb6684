#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "engine/kernel/KSMD5.h"
#include "platform/os/fs/Directory.h"
#include "engine/resource/cache/CacheManager.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using KSRSD::CacheManager;

// The digest of the path's UTF-16 units, low byte first.
std::vector<uint8_t> Digest(const std::u16string& path) {
  std::vector<uint8_t> units;
  for (const char16_t c : path) {
    units.push_back(static_cast<uint8_t>(c & 0xFF));
    units.push_back(static_cast<uint8_t>(c >> 8));
  }
  std::vector<uint8_t> digest(16);
  KSComputeMD5(digest.data(), units.data(), static_cast<int32_t>(units.size()));
  return digest;
}

std::string Expected(const std::u16string& path, char letter, int32_t count) {
  const std::vector<uint8_t> d = Digest(path);
  char text[64];
  int at = std::snprintf(text, sizeof text, "temp:/%02x/%c", d[0] % count, letter);
  for (const uint8_t byte : d)
    at += std::snprintf(text + at, sizeof text - at, "%02x", byte);
  return text;
}

std::string NameOf(const CacheManager& manager, const char16_t* path, bool patch) {
  KSTX::KSWString name(KSGetRuntimeHeapAllocator());
  manager.GetCacheFileName(path, patch, name);
  return iotest::U8(std::u16string(name.data(), name.size()));
}

class CacheManagerTest : public iotest::IoTest {};

TEST_F(CacheManagerTest, NamesComeFromTheDigestAndTheRoute) {
  for (const int32_t count : {16, 3, 1, 0, -4}) {
    CacheManager manager;
    manager.Initialize(false, count);
    const int32_t folders = count > 1 ? count : 1;
    for (const std::u16string path : {u"data:/chr/c1000.chrbnd.dcx", u"data:/\u30C6.bin", u""}) {
      const std::string plain = NameOf(manager, path.c_str(), false);
      const std::string patched = NameOf(manager, path.c_str(), true);
      EXPECT_EQ(plain, Expected(path, 'a', folders));
      EXPECT_EQ(patched, Expected(path, 'p', folders));
      EXPECT_EQ(plain.size(), 42u);
      if (folders == 1) {
        EXPECT_EQ(plain.substr(0, 9), "temp:/00/");
      }
    }
  }
}

TEST_F(CacheManagerTest, SoundBanksAreNeverCached) {
  CacheManager manager;
  EXPECT_FALSE(manager.IsCacheable(u"data:/a.bin"));
  manager.Initialize(true, 0);
  const struct {
    const char16_t* path;
    bool cacheable;
  } cases[] = {
      {u"sound:/bgm.snwb", false},  {u"sound:/bgm.SNWB", true}, {u"sound:/bgm", true}, {u"sound:/dir.x\\bgm", true},
      {u"sound:/a.snwb.dcx", true}, {u"sound:/a.snwbx", true},  {u".snwb", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(manager.IsCacheable(c.path), c.cacheable) << iotest::U8(c.path);
}

TEST_F(CacheManagerTest, InitializeMakesTheSubfoldersOnlyWhenEnabled) {
  {
    CacheManager off;
    off.Initialize(false, 4);
    EXPECT_FALSE(iotest::HostExists(Folder() + "tmp/00"));
  }
  {
    CacheManager none;
    none.Initialize(true, 0);
    EXPECT_EQ(none.GetSubdirectoryCount(), 1);
    EXPECT_FALSE(iotest::HostExists(Folder() + "tmp/00"));
  }
  MakeFolder("tmp/01");
  CacheManager manager;
  manager.Initialize(true, 12);
  for (const char* folder : {"00", "01", "09", "0a", "0b"})
    EXPECT_TRUE(iotest::HostExists(Folder() + "tmp/" + folder)) << folder;
  EXPECT_FALSE(iotest::HostExists(Folder() + "tmp/0c"));
}

TEST_F(CacheManagerTest, AFolderThatCannotBeMadeStops) {
  MakeFile("blocker", "a file where the temporary folder should be");
  platform::os::HostFolders folders = platform::os::GetHostFolderOverrides();
  folders.temp = Folder() + "blocker/";
  platform::os::SetHostFolderOverrides(folders);
  CacheManager manager;
  EXPECT_EQ(PanicMessageOf([&] { manager.Initialize(true, 2); }), "Create System Cache Directory Faild...");
}

TEST_F(CacheManagerTest, PurgeRemovesAGroupsCopiesAndKeepsWhatItCannotRemove) {
  CacheManager manager;
  manager.Initialize(true, 4);
  std::vector<std::string> resolved;
  for (const char16_t* path : {u"data:/one.bin", u"data:/two.bin", u"data:/three.bin"}) {
    KSIO::KSFile file(KSGetRuntimeHeapAllocator());
    ASSERT_TRUE(manager.OpenCacheFile(path, false, false, &file));
    KSIO::KSFileOutputStream stream;
    ASSERT_TRUE(stream.Open(&file, false, false, false, false));
    stream.Write("copy", 4);
    stream.Close();
    resolved.push_back(iotest::U8(iotest::PathOf(file)));
    EXPECT_EQ(iotest::ReadHostFile(resolved.back()), "copy");
  }
  EXPECT_FALSE(manager.OpenCacheFile(nullptr, false, false, nullptr));
  manager.RecordCacheFile(7, iotest::U16(resolved[0]).c_str());
  manager.RecordCacheFile(7, iotest::U16(resolved[1]).c_str());
  manager.RecordCacheFile(8, iotest::U16(resolved[2]).c_str());
  // The second copy was already deleted by hand: its record survives.
  ASSERT_EQ(platform::os::RemoveFile(resolved[1].c_str()), platform::os::FileError::None);

  manager.PurgeGroup(7);
  EXPECT_FALSE(iotest::HostExists(resolved[0]));
  EXPECT_TRUE(iotest::HostExists(resolved[2]));
  EXPECT_EQ(manager.GetRecordCount(7), 1u);
  EXPECT_EQ(manager.GetRecordCount(8), 1u);
  manager.PurgeGroup(8);
  EXPECT_FALSE(iotest::HostExists(resolved[2]));
  EXPECT_EQ(manager.GetRecordCount(8), 0u);
}

} // namespace
