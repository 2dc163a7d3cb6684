#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/archive/bnd3/KSBinderDeviceOptions.h"
#include "engine/io/file/KSFileDeviceImageSPI.h"
#include "engine/io/file/KSFileInputStream.h"
#include "tests/engine/io/IoTestSupport.h"

namespace {

using iotest::MemoryFileDevice;
using KSIO::KSFile;
using KSIO::KSFileSystem;

class KSFileSystemMountTest : public iotest::IoTest {
protected:
  void SetUp() override {
    IoTest::SetUp();
    live_ = MemoryFileDevice::LiveCount();
  }
  // Devices made by the test that are still alive.
  int32_t Alive() const { return MemoryFileDevice::LiveCount() - live_; }

private:
  int32_t live_ = 0;
};

TEST_F(KSFileSystemMountTest, ANamedMountServesItsPathsAndIsSkippedOnTheUnnamedRoute) {
  MemoryFileDevice named(u"");
  named.AddFile(u"a.bin", "named");
  ASSERT_TRUE(KSFileSystem::Mount(u"mem", &named, false));
  KSFile file(u"mem:/a.bin", nullptr);
  ASSERT_TRUE(file.Exists());
  EXPECT_EQ(file.GetActiveOperator()->GetDevice(), &named);
  EXPECT_EQ(iotest::ReadThroughStream(file), "named");
  EXPECT_EQ(named.lastUnexpanded, u"mem:/a.bin");
  // Serving any mount, it still does not answer other mounts' paths.
  const int32_t created = named.created;
  KSFile other(u"other:/a.bin", nullptr);
  EXPECT_FALSE(other.Exists());
  EXPECT_EQ(named.created, created);
  EXPECT_EQ(KSFileSystem::FindMountedDevice(KSTX::KSWString(u"mem:/x", KSGetRuntimeHeapAllocator())), &named);
  EXPECT_EQ(KSFileSystem::GetMountedDeviceIndex(u"mem"), KSFileSystem::GetDeviceIndex(&named));
  EXPECT_EQ(KSFileSystem::GetMountedDeviceIndex(u"Mem"), -1);
  file.Close();
  EXPECT_EQ(KSFileSystem::Unmount(u"mem"), &named);
}

TEST_F(KSFileSystemMountTest, AnAliasRuleHidesADeviceMountedUnderTheSameName) {
  MemoryFileDevice device(u"mem");
  device.AddFile(u"a", "x");
  ASSERT_TRUE(KSFileSystem::Mount(u"mem", &device, false));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"mem", u"nowhere:/"));
  EXPECT_FALSE(KSFile(u"mem:/a", nullptr).Exists());
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"mem", u"mem:/"));
  EXPECT_TRUE(KSFile(u"mem:/a", nullptr).Exists());
  KSFileSystem::Unmount(u"mem");
}

TEST_F(KSFileSystemMountTest, UnnamedDevicesAnswerInListOrder) {
  MemoryFileDevice first(u"", true);
  MemoryFileDevice second(u"", true);
  first.AddFile(u"x", "first");
  second.AddFile(u"x", "second");
  KSFileSystem::InsertDevice(&second, 0);
  KSFileSystem::InsertDevice(&first, 0);
  EXPECT_EQ(KSFileSystem::GetDeviceIndex(&first), 0);
  EXPECT_EQ(KSFileSystem::GetDeviceIndex(KSFileSystem::GetDefaultDevice()), 2);
  {
    KSFile file(u"x", nullptr);
    EXPECT_EQ(iotest::ReadThroughStream(file), "first");
  }
  ASSERT_TRUE(KSFileSystem::SetDeviceOrder(&second, 0));
  EXPECT_EQ(KSFileSystem::GetDeviceIndex(&first), 1);
  {
    KSFile file(u"x", nullptr);
    EXPECT_EQ(iotest::ReadThroughStream(file), "second");
  }
  EXPECT_FALSE(KSFileSystem::SetDeviceOrder(&second, 3));
  EXPECT_TRUE(KSFileSystem::RemoveDevice(&first));
  EXPECT_FALSE(KSFileSystem::RemoveDevice(&first));
  EXPECT_TRUE(KSFileSystem::RemoveDevice(&second));
  KSFileSystem::InsertDevice(&first, -2);
  EXPECT_FALSE(KSFileSystem::IsDeviceRegistered(&first));
}

TEST_F(KSFileSystemMountTest, UnmountOfAnOwnedMountReleasesItAndOfAnotherHandsItBack) {
  MemoryFileDevice* owned = MemoryFileDevice::Make();
  ASSERT_TRUE(KSFileSystem::Mount(u"owned", owned, true));
  EXPECT_TRUE(owned->IsCounted());
  EXPECT_EQ(owned->GetReferenceCount(), 1);
  EXPECT_EQ(KSFileSystem::Unmount(u"owned"), nullptr);
  EXPECT_EQ(Alive(), 0);

  MemoryFileDevice kept;
  ASSERT_TRUE(KSFileSystem::Mount(u"kept", &kept, false));
  EXPECT_EQ(KSFileSystem::Unmount(u"kept"), &kept);
  EXPECT_FALSE(KSFileSystem::IsDeviceRegistered(&kept));
  EXPECT_FALSE(KSFileSystem::IsMounted(&kept));
  EXPECT_EQ(KSFileSystem::Unmount(u"kept"), nullptr);
  EXPECT_FALSE(KSFileSystem::Mount(u"x", nullptr, false));
  EXPECT_FALSE(KSFileSystem::Mount(nullptr, &kept, false));
}

TEST_F(KSFileSystemMountTest, MountingAgainUnderANameReplacesTheOldDeviceForGood) {
  MemoryFileDevice* old = MemoryFileDevice::Make(u"", true);
  old->AddFile(u"x", "old");
  old->AddFile(u"loose", "old");
  ASSERT_TRUE(KSFileSystem::Mount(u"slot", old, true));
  MemoryFileDevice* replacement = MemoryFileDevice::Make(u"", true);
  replacement->AddFile(u"x", "new");
  ASSERT_TRUE(KSFileSystem::Mount(u"slot", replacement, true));
  // The displaced device lost the mount's reference and left the list, so
  // it answers neither its old name nor paths of other mounts.
  EXPECT_EQ(Alive(), 1);
  KSFile file(u"slot:/x", nullptr);
  EXPECT_EQ(iotest::ReadThroughStream(file), "new");
  EXPECT_FALSE(KSFile(u"loose", nullptr).Exists());
  file.Close();
  KSFileSystem::Unmount(u"slot");
  EXPECT_EQ(Alive(), 0);
}

TEST_F(KSFileSystemMountTest, TheSameDeviceMountedTwiceOwnedUnderOneNameKeepsOneReference) {
  MemoryFileDevice* device = MemoryFileDevice::Make();
  ASSERT_TRUE(KSFileSystem::Mount(u"twice", device, true));
  ASSERT_TRUE(KSFileSystem::Mount(u"twice", device, true));
  EXPECT_EQ(KSFileSystem::GetDeviceCount(), 2);
  EXPECT_EQ(device->GetReferenceCount(), 1);
  // Mounting it again as not owned keeps the mount's reference.
  ASSERT_TRUE(KSFileSystem::Mount(u"twice", device, false));
  EXPECT_EQ(Alive(), 1);
  EXPECT_EQ(device->GetReferenceCount(), 1);
  EXPECT_EQ(KSFileSystem::Unmount(u"twice"), nullptr);
  EXPECT_EQ(Alive(), 0);
}

TEST_F(KSFileSystemMountTest, ADeviceUnmountedWhileAFileIsOpenGoesWithItsLastOperator) {
  MemoryFileDevice* device = MemoryFileDevice::Make(u"arc");
  device->AddFile(u"a", "abc");
  ASSERT_TRUE(KSFileSystem::Mount(u"arc", device, true));
  KSFile file(u"arc:/a", nullptr);
  KSIO::KSFileInputStream stream(&file, false);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_EQ(KSFileSystem::Unmount(u"arc"), nullptr);
  EXPECT_EQ(Alive(), 1);
  char bytes[4] = {};
  EXPECT_EQ(stream.Read(bytes, 3), 3);
  EXPECT_STREQ(bytes, "abc");
  stream.Close();
  EXPECT_EQ(Alive(), 0);
  EXPECT_FALSE(KSFile(u"arc:/a", nullptr).Exists());
}

TEST_F(KSFileSystemMountTest, ShutdownReleasesOwnedMountsAndStartsOverOnNextUse) {
  MemoryFileDevice* device = MemoryFileDevice::Make();
  ASSERT_TRUE(KSFileSystem::Mount(u"m", device, true));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"a", u"b:/"));
  KSFileSystem::Shutdown();
  EXPECT_EQ(Alive(), 0);
  EXPECT_FALSE(KSFileSystem::FindAliasRule(u"a", nullptr));
  EXPECT_EQ(KSFileSystem::GetDeviceCount(), 1);
  EXPECT_NE(KSFileSystem::GetDefaultDevice(), nullptr);
}

// Makes a device of any ".arc" file, handing the options through.
class ArchiveProvider : public KSIO::KSFileDeviceImageSPI {
public:
  bool Probe(const char16_t*) override { return true; }
  KSIO::KSFileDevice* CreateDevice(const char16_t* path, const KSIO::KSBinderDeviceOptions* options) override {
    lastOptions = options;
    const std::u16string_view text(path);
    if (text.size() < 4 || text.substr(text.size() - 4) != u".arc") return nullptr;
    MemoryFileDevice* device = MemoryFileDevice::Make();
    device->AddFile(u"inside", "archived");
    return device;
  }
  const KSIO::KSBinderDeviceOptions* lastOptions = nullptr;
};

TEST_F(KSFileSystemMountTest, MountsAnImageThroughTheFirstProviderThatTakesIt) {
  // Start-up registers the archive providers; this test wants only its own.
  KSFileSystem::ClearImageProviders();
  ArchiveProvider provider;
  EXPECT_FALSE(KSFileSystem::MountImage(u"img", u"data.arc", true, nullptr));
  KSFileSystem::AddImageProvider(&provider, -1);
  EXPECT_EQ(KSFileSystem::GetImageProviderCount(), 1);
  EXPECT_EQ(KSFileSystem::GetImageProvider(0), &provider);
  const KSIO::KSBinderDeviceOptions optionsRecord{};
  const KSIO::KSBinderDeviceOptions* options = &optionsRecord;
  EXPECT_FALSE(KSFileSystem::MountImage(u"img", u"data.txt", true, options));
  EXPECT_EQ(provider.lastOptions, options);
  ASSERT_TRUE(KSFileSystem::MountImage(u"img", u"data.arc", true, nullptr));
  {
    KSFile file(u"img:/inside", nullptr);
    EXPECT_EQ(iotest::ReadThroughStream(file), "archived");
  }
  EXPECT_EQ(KSFileSystem::Unmount(u"img"), nullptr);
  EXPECT_EQ(Alive(), 0);
  KSFileSystem::ClearImageProviders();
  EXPECT_EQ(KSFileSystem::GetImageProviderCount(), 0);
}

TEST_F(KSFileSystemMountTest, ReportsTheMediaOfTheDeviceThatServesThePath) {
  MemoryFileDevice device;
  ASSERT_TRUE(KSFileSystem::Mount(u"disc", &device, false));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"movie", u"disc:/mov"));
  EXPECT_EQ(KSFileSystem::GetMediaType(u"movie:/a.bk2", false), KSIO::KS_MEDIA_OPTICAL_DISC);
  EXPECT_EQ(KSFileSystem::GetMediaType(u"debug:/x", false), KSIO::KS_MEDIA_OTHER);
  KSFile file(u"disc:/x", nullptr);
  EXPECT_EQ(file.GetMediaType(), KSIO::KS_MEDIA_OPTICAL_DISC);
  EXPECT_EQ(KSFile(u"nothing:/x", nullptr).GetMediaType(), KSIO::KS_MEDIA_OTHER);
  file.Close();
  KSFileSystem::Unmount(u"disc");
}

TEST_F(KSFileSystemMountTest, ResolvesWhileOtherThreadsMountAndUnmount) {
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"system", Folder16().c_str()));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"data", u"system:/"));
  MakeFile("f", "payload");
  std::atomic<bool> stop{false};
  std::thread mounter([&] {
    MemoryFileDevice device(u"");
    while (!stop.load()) {
      KSFileSystem::Mount(u"busy", &device, false);
      KSFileSystem::Unmount(u"busy");
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int32_t> good{0};
  for (int32_t t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      for (int32_t i = 0; i < 200; ++i) {
        KSFile file(u"data:/f", nullptr);
        if (iotest::ReadThroughStream(file) == "payload") ++good;
      }
    });
  }
  for (std::thread& reader : readers)
    reader.join();
  stop = true;
  mounter.join();
  EXPECT_EQ(good.load(), 600);
}

} // namespace
