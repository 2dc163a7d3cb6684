#include <gtest/gtest.h>

#include <string>

#include "engine/io/archive/bnd5/PyrnMultiMountBinder5FileDevice.h"
#include "tests/engine/io/archive/bnd5/Bnd5TestSupport.h"

namespace {

using namespace bnd5test;

class Bnd5MultiMountTest : public Bnd5Test {
protected:
  void SetUp() override {
    Bnd5Test::SetUp();
    first_ = Write("first", Bhd5ImageBuilder(2).Add(u"/a", "a from first").Add(u"/b", "b from first").Build());
    third_ = Write("third", Bhd5ImageBuilder(5).Add(u"/b", "b from third").Add(u"/c", "c from third").Build());
  }

  bool Add(NS_PYRN::PyrnMultiMountBinder5FileDevice* device, int32_t slot, const Paths& paths) {
    return NS_PYRN::AddBinder5Archive(device, slot, paths.header.c_str(), paths.data.c_str(), nullptr);
  }

  static std::string Read(const char16_t* path) {
    KSIO::KSFile file(path, nullptr);
    return file.Exists() ? iotest::ReadThroughStream(file) : "<missing>";
  }

  Paths first_;
  Paths third_;
};

TEST_F(Bnd5MultiMountTest, SlotsAreAskedInOrder) {
  NS_PYRN::PyrnMultiMountBinder5FileDevice* device = NS_PYRN::CreateMultiMountBinder5Device(u"dvd", nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(Read(u"dvd:/a"), "<missing>");
  ASSERT_TRUE(Add(device, 2, third_));
  EXPECT_EQ(Read(u"dvd:/b"), "b from third");
  ASSERT_TRUE(Add(device, 0, first_));
  EXPECT_EQ(Read(u"dvd:/a"), "a from first");
  EXPECT_EQ(Read(u"dvd:/B"), "b from first");
  EXPECT_EQ(Read(u"dvd:/c"), "c from third");
  EXPECT_EQ(Read(u"dvd:/d"), "<missing>");
  EXPECT_EQ(device->GetMediaType(u"dvd:/d", false), KSIO::KS_MEDIA_OPTICAL_DISC);
  // A path an archive holds takes the media of that archive's data file.
  const int32_t dataMedia = KSIO::KSFileSystem::GetMediaType(third_.data.c_str(), false);
  EXPECT_EQ(device->GetMediaType(u"dvd:/c", false), dataMedia);
}

TEST_F(Bnd5MultiMountTest, ATakenOrUnknownSlotRefusesTheArchive) {
  NS_PYRN::PyrnMultiMountBinder5FileDevice* device = NS_PYRN::CreateMultiMountBinder5Device(u"dvd", nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(Add(device, 1, first_));
  EXPECT_FALSE(Add(device, 1, third_));
  EXPECT_FALSE(Add(device, 3, third_));
  EXPECT_FALSE(Add(device, -1, third_));
  // The slot still holds the first archive, and no other slot took the third.
  EXPECT_EQ(Read(u"dvd:/b"), "b from first");
  EXPECT_EQ(Read(u"dvd:/c"), "<missing>");
  // An archive that does not load leaves its slot free.
  const Paths broken{Folder16() + u"none.bhd5", third_.data};
  EXPECT_FALSE(Add(device, 0, broken));
  EXPECT_FALSE(device->IsSlotUsed(0));
  EXPECT_TRUE(Add(device, 0, third_));
}

TEST_F(Bnd5MultiMountTest, AnOpenFileOutlivesTheUnmountedMultiMount) {
  NS_PYRN::PyrnMultiMountBinder5FileDevice* device = NS_PYRN::CreateMultiMountBinder5Device(u"dvd", nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(Add(device, 0, first_));
  KSIO::KSFile file(u"dvd:/a", nullptr);
  KSIO::KSFileInputStream stream(&file, false);
  ASSERT_TRUE(stream.IsOpen());
  // The multi-mount goes with its mount; the archive stays while the file
  // is read.
  EXPECT_EQ(KSIO::KSFileSystem::Unmount(u"dvd"), nullptr);
  char buffer[32];
  ASSERT_EQ(stream.Read(buffer, sizeof buffer), 12);
  EXPECT_EQ(std::string(buffer, 12), "a from first");
}

TEST(Bnd5MultiMountNameTest, KeepsAtMostSixteenCharactersOfTheName) {
  NS_PYRN::PyrnMultiMountBinder5FileDevice device(u"abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(std::u16string(device.GetMountName()), u"abcdefghijklmnop");
}

} // namespace
