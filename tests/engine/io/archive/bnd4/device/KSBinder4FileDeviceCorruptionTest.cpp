#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/io/archive/bnd4/device/Bnd4DeviceSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace binder4_file_device_corruption_test {

namespace {

using bnd4device::Archive;
using bnd4device::ArchiveFile;
using bnd4device::Bnd4Entry;
using bnd4device::Bytes;
using bnd4device::DevicePtr;
using bnd4device::MakeDevice;
using bnd4device::OperatorHolder;
using bnd4device::ReadEntry;
using KSIO::KSBinderDeviceOptions;

Bnd4Entry RawEntry(std::u16string name, std::string stored, uint8_t flags, uint64_t uncompressedSize = 0) {
  Bnd4Entry entry;
  entry.name = std::move(name);
  entry.data.assign(stored.begin(), stored.end());
  entry.flags = static_cast<uint8_t>(flags | 0x40);
  entry.uncompressedSize = uncompressedSize;
  return entry;
}

class KSBinder4FileDeviceCorruptionTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    MakeFolder("data");
  }

  std::u16string Host(const std::string& relative) const { return Folder16() + iotest::U16(relative); }

  // Every kind of device over the archive; the data is cut to dataSize bytes
  // (the whole image when 0).
  std::vector<DevicePtr> Devices(const Archive& archive, uint64_t dataSize = 0) {
    const Bytes data(archive.image.begin(),
                     archive.image.begin() + static_cast<long>(dataSize ? dataSize : archive.image.size()));
    data_ = data;
    header_ = archive.Header();
    MakeFile("data/arc.bhd", bnd4device::ToString(header_));
    MakeFile("data/arc.bdt", bnd4device::ToString(data));
    MakeFile("data/single.bnd", bnd4device::ToString(data));
    std::vector<DevicePtr> devices;
    for (uint32_t flags : {0u, KSIO::KS_BINDER_DEVICE_SHARED_DATA}) {
      options_ = bnd4device::Options(flags);
      devices.push_back(MakeDevice(Host("data/arc.bhd").c_str(), &options_));
      devices.push_back(MakeDevice(Host("data/single.bnd").c_str(), &options_));
      devices.push_back(MakeDevice(static_cast<const void*>(header_.data()), static_cast<uint64_t>(header_.size()),
                                   Host("data/arc.bdt").c_str(), &options_));
    }
    devices.push_back(
        MakeDevice(static_cast<const void*>(data_.data()), static_cast<uint64_t>(data_.size()), &options_));
    devices.push_back(MakeDevice(static_cast<const void*>(header_.data()), static_cast<uint64_t>(header_.size()),
                                 static_cast<const void*>(data_.data()), static_cast<uint64_t>(data_.size()),
                                 &options_));
    return devices;
  }

  Bytes data_;
  Bytes header_;
  KSBinderDeviceOptions options_;
};

// Offsets and sizes come from the header: an entry that runs past the data,
// or whose end wraps around, is refused when opened, never read.
TEST_F(KSBinder4FileDeviceCorruptionTest, EntriesOutsideTheDataAreRefused) {
  bnd4test::Bnd4Options options;
  options.longOffsets = true;
  Archive archive = bnd4device::BuildArchive({{u"a.bin", bnd4device::Pattern(3000, 1), 0x00},
                                              {u"b.bin", bnd4device::Pattern(3000, 2), 0x00},
                                              {u"c.bin", bnd4device::Pattern(3000, 3), 0x80},
                                              {u"d.bin", bnd4device::Pattern(3000, 4), 0x00}},
                                             options);
  const uint64_t offsetField = archive.layout.dataOffsetField;
  // b: one byte too long for the data; c: an offset near the top of the
  // range, so offset + size wraps.
  archive.Store64(archive.Record(1) + 8, archive.image.size() - archive.layout.dataOffsets[1] + 1);
  archive.Store64(archive.Record(2) + offsetField, UINT64_MAX - 100);
  // d: the data file ends inside it.
  const uint64_t cut = archive.layout.dataOffsets[3] + 1000;
  for (DevicePtr& device : Devices(archive, cut)) {
    SCOPED_TRACE(device->GetMode());
    EXPECT_TRUE(ReadEntry(*device, u"bnd:/a.bin") == archive.files[0].plain);
    for (const char16_t* bad : {u"bnd:/b.bin", u"bnd:/c.bin", u"bnd:/d.bin"}) {
      const std::string got = ReadEntry(*device, bad);
      EXPECT_TRUE(got == "<open failed>" || got == "<no operator>") << iotest::U8(bad) << ": " << got.size();
    }
  }
}

// Entries whose layers cannot be what their flags say end in an error,
// never in a panic or in bytes that are not the entry's.
TEST_F(KSBinder4FileDeviceCorruptionTest, DamagedLayersFailTheOpenOrTheRead) {
  const Bytes plain = bnd4device::ToBytes(bnd4device::Pattern(5000, 7));
  const Bytes deflated = bnd4test::DeflateBytes(plain);
  Bytes garbage = deflated;
  for (size_t i = 2; i < garbage.size(); i += 3)
    garbage[i] = static_cast<uint8_t>(garbage[i] ^ 0x5A);
  struct Case {
    const char* what;
    Bnd4Entry entry;
    bool openFails;
  };
  const std::string deflatedText = bnd4device::ToString(deflated);
  std::vector<Case> cases = {
      {"digest entry of 0 bytes", RawEntry(u"x", "", 0x10), true},
      {"digest entry of 15 bytes", RawEntry(u"x", std::string(15, 'd'), 0x10), true},
      {"digest entry of 16 bytes", RawEntry(u"x", std::string(16, 'd'), 0x10), true},
      {"ciphertext not whole blocks", RawEntry(u"x", std::string(16 + 33, 'c'), 0x20), true},
      {"corrupt deflate", RawEntry(u"x", bnd4device::ToString(garbage), 0x80, plain.size()), false},
      {"inflates past the declared size", RawEntry(u"x", deflatedText, 0x80, plain.size() - 1), false},
      {"inflates short of the declared size", RawEntry(u"x", deflatedText, 0x80, plain.size() + 1), false},
      {"compressed without stored bytes", RawEntry(u"x", "", 0x80, 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Archive archive = bnd4device::BuildArchive({{u"ok.bin", "fine", 0x00}}, {}, {c.entry});
    for (DevicePtr& device : Devices(archive)) {
      SCOPED_TRACE(device->GetMode());
      std::string got;
      const std::string message = PanicMessageOf([&] { got = ReadEntry(*device, u"bnd:/x"); });
      EXPECT_EQ(message, "");
      EXPECT_EQ(got, c.openFails ? "<open failed>" : "<read failed>");
      EXPECT_EQ(ReadEntry(*device, u"bnd:/ok.bin"), "fine");
      if (c.entry.flags & 0x10) {
        OperatorHolder op(*device, u"bnd:/x");
        EXPECT_TRUE(op->IsInaccessible());
      }
    }
  }
}

TEST_F(KSBinder4FileDeviceCorruptionTest, AFailingAsynchronousReadEndsWithAnError) {
  const Bytes plain = bnd4device::ToBytes(bnd4device::Pattern(80000, 8));
  Bytes garbage = bnd4test::DeflateBytes(plain);
  for (size_t i = garbage.size() / 2; i < garbage.size(); ++i)
    garbage[i] = static_cast<uint8_t>(i * 13);
  const Archive archive =
      bnd4device::BuildArchive({}, {}, {RawEntry(u"x", bnd4device::ToString(garbage), 0x80, plain.size())});
  for (DevicePtr& device : Devices(archive)) {
    SCOPED_TRACE(device->GetMode());
    OperatorHolder op(*device, u"bnd:/x");
    ASSERT_TRUE(op->Open(1 | KSIO::KS_FILE_OPEN_ASYNC));
    std::string buffer(plain.size(), '\0');
    ASSERT_TRUE(op->ReadAsync(buffer.data(), buffer.size()));
    uint64_t transferred = 0;
    EXPECT_FALSE(bnd4device::WaitForAsync(*op.op, &transferred));
    EXPECT_EQ(device->GetTaskManager()->GetHeldCount(), 0u);
  }
}

TEST_F(KSBinder4FileDeviceCorruptionTest, AHeaderBlockTheFileCannotHoldLeavesTheDeviceEmpty) {
  Archive archive = bnd4device::BuildArchive(bnd4device::StandardFiles());
  struct Case {
    const char* what;
    uint64_t declared;
  };
  const Case cases[] = {{"past the file", archive.image.size() + 1},
                        {"negative", 0x80000000u},
                        {"shorter than the fixed header", 63},
                        {"cuts the entry table", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = archive.image;
    for (int i = 0; i < 8; ++i)
      image[0x28 + i] = static_cast<uint8_t>(c.declared >> (8 * i));
    MakeFile("data/single.bnd", bnd4device::ToString(image));
    const KSBinderDeviceOptions options = bnd4device::Options(KSIO::KS_BINDER_DEVICE_NAME_TABLE);
    DevicePtr device = MakeDevice(Host("data/single.bnd").c_str(), &options);
    EXPECT_FALSE(device->GetReader().IsOpen());
    OperatorHolder op(*device, u"bnd:/chr/c0000.chr");
    EXPECT_EQ(op.op, nullptr);
    KSTX::KSWString folder(u"bnd:/chr/", KSGetRuntimeHeapAllocator());
    KSTX::KSWString name(KSGetRuntimeHeapAllocator());
    uintptr_t handle = 0;
    EXPECT_FALSE(device->GetEnumeratorSPI()->FindFirst(folder, &handle, &name));
  }
  // A header file of a split pair that is no header at all.
  MakeFile("data/arc.bhd", std::string(40, 'h'));
  MakeFile("data/arc.bdt", bnd4device::ToString(archive.image));
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  DevicePtr device = MakeDevice(Host("data/arc.bhd").c_str(), &options);
  EXPECT_FALSE(device->GetReader().IsOpen());
  EXPECT_FALSE(KSIO::KSBinder4FileDevice::TestHeader(Host("data/arc.bhd").c_str()));
}

} // namespace

} // namespace binder4_file_device_corruption_test
