// Tests of the installed-memory source: memory blocks read from a sysfs-like
// folder, the fallbacks, the config keys and the "Win32_PhysicalMemory"
// instances it lists.
#include "platform/os/sysinfo/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/os/fs/Directory.h"
#include "platform/os/sysinfo/SystemInfo.h"

namespace physical_memory_test {

namespace {

using namespace platform::os;

class PhysicalMemoryTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateTemporaryFolder("memory", root_)); }
  void TearDown() override {
    SetPhysicalMemoryConfig(PhysicalMemoryConfig());
    UnregisterPhysicalMemorySource();
    SetWmiFailure(WmiStep::None);
    RemoveTree(root_.c_str());
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(root_ + "/" + name) << text; }
  void Folder(const std::string& name) { ASSERT_EQ(::mkdir((root_ + "/" + name).c_str(), 0700), 0); }

  std::string root_;
};

TEST_F(PhysicalMemoryTest, BlocksAreCountedTimesTheHexadecimalBlockSize) {
  Write("block_size_bytes", "8000000\n");
  for (const char* name : {"memory0", "memory1", "memory7", "memory", "memoryX", "power", "memory12a"})
    Folder(name);
  Write("memory9", "a file, not a block folder");
  uint64_t bytes = 0;
  ASSERT_TRUE(ReadSysfsMemoryBytes(root_, &bytes));
  // memory9 is a file but its name is a block's; readdir cannot tell without
  // another call, and sysfs never holds such a file.
  EXPECT_EQ(bytes, 4ull * 0x8000000);
}

TEST_F(PhysicalMemoryTest, AnUnreadableOrOddSysfsIsNoAnswer) {
  uint64_t bytes = 7;
  EXPECT_FALSE(ReadSysfsMemoryBytes(root_ + "/absent", &bytes));
  EXPECT_FALSE(ReadSysfsMemoryBytes(root_, &bytes)) << "no block size";
  for (const char* size : {"", "zz\n", "0\n", "8000000 junk"}) {
    Write("block_size_bytes", size);
    Folder("memory0");
    EXPECT_FALSE(ReadSysfsMemoryBytes(root_, &bytes)) << size;
    RemoveTree((root_ + "/memory0").c_str());
  }
  Write("block_size_bytes", "8000000");
  EXPECT_FALSE(ReadSysfsMemoryBytes(root_, &bytes)) << "no block";
  Write("block_size_bytes", "ffffffffffffffff");
  Folder("memory0");
  Folder("memory1");
  EXPECT_FALSE(ReadSysfsMemoryBytes(root_, &bytes)) << "the product overflows";
  EXPECT_EQ(bytes, 7u);
}

TEST_F(PhysicalMemoryTest, ModulesComeFromTheRecordThenSysfsThenThePageCount) {
  Write("block_size_bytes", "40000000");
  Folder("memory0");
  Folder("memory1");
  PhysicalMemoryConfig config;
  config.sysfsRoot = root_;
  SetPhysicalMemoryConfig(config);
  EXPECT_EQ(ListPhysicalMemoryModules(), (std::vector<uint64_t>{2ull << 30}));

  config.modules = {1, 2};
  SetPhysicalMemoryConfig(config);
  EXPECT_EQ(ListPhysicalMemoryModules(), (std::vector<uint64_t>{1, 2}));

  config.modules.clear();
  config.sysfsRoot = root_ + "/absent";
  SetPhysicalMemoryConfig(config);
  const std::vector<uint64_t> fallback = ListPhysicalMemoryModules();
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_GT(fallback[0], 0u);

  config.pageCountFallback = false;
  SetPhysicalMemoryConfig(config);
  EXPECT_TRUE(ListPhysicalMemoryModules().empty());
}

TEST_F(PhysicalMemoryTest, SettingKeysAreReadOrRefusedWithoutChange) {
  struct Case {
    const char* key;
    const char* value;
    bool taken;
  };
  const Case cases[] = {
      {"Platform.Memory.Modules", "6442450944", true},
      {"Platform.Memory.Modules", "1,2,3", true},
      {"Platform.Memory.Modules", "", false},
      {"Platform.Memory.Modules", "1,,2", false},
      {"Platform.Memory.Modules", "0", false},
      {"Platform.Memory.Modules", "-1", false},
      {"Platform.Memory.Modules", "6GiB", false},
      {"Platform.Memory.Modules", "18446744073709551616", false},
      {"Platform.Memory.SysfsRoot", "/sys/x", true},
      {"Platform.Memory.SysfsRoot", "relative", false},
      {"Platform.Memory.PageCountFallback", "0", true},
      {"Platform.Memory.PageCountFallback", "maybe", false},
      {"Platform.Memory.Other", "1", false},
  };
  for (const Case& c : cases) {
    SetPhysicalMemoryConfig(PhysicalMemoryConfig());
    const PhysicalMemoryConfig before = GetPhysicalMemoryConfig();
    EXPECT_EQ(ApplyPhysicalMemorySetting(c.key, c.value), c.taken) << c.key << "=" << c.value;
    const PhysicalMemoryConfig after = GetPhysicalMemoryConfig();
    if (!c.taken) {
      EXPECT_EQ(after.modules, before.modules) << c.value;
      EXPECT_EQ(after.sysfsRoot, before.sysfsRoot) << c.value;
      EXPECT_EQ(after.pageCountFallback, before.pageCountFallback) << c.value;
    }
  }
  SetPhysicalMemoryConfig(PhysicalMemoryConfig());
  ASSERT_TRUE(ApplyPhysicalMemorySetting("Platform.Memory.Modules", "4294967296,2147483648"));
  EXPECT_EQ(GetPhysicalMemoryConfig().modules, (std::vector<uint64_t>{4294967296ull, 2147483648ull}));
}

TEST_F(PhysicalMemoryTest, TheClassListsOneInstancePerModuleWithDecimalCapacity) {
  PhysicalMemoryConfig config;
  config.modules = {4294967296ull, 123};
  SetPhysicalMemoryConfig(config);
  RegisterPhysicalMemorySource();
  RegisterPhysicalMemorySource(); // still one source
  ASSERT_EQ(ComInitialize(ComMode::Multithreaded), kComOk);
  WmiLocator* locator = nullptr;
  WmiServices* services = nullptr;
  WmiEnumerator* enumerator = nullptr;
  ASSERT_EQ(WmiCreateLocator(&locator), kComOk);
  ASSERT_EQ(WmiConnectServer(locator, u"ROOT\\CIMV2", &services), kComOk);
  ASSERT_EQ(WmiExecQuery(services, u"Win32_PhysicalMemory", &enumerator), kComOk);
  std::vector<std::u16string> capacities;
  WmiObject* object = nullptr;
  uint32_t returned = 0;
  while (WmiNext(enumerator, -1, 1, &object, &returned) == kComOk && returned == 1) {
    WmiValue value;
    ASSERT_EQ(WmiGet(object, u"Capacity", &value), kComOk);
    ASSERT_EQ(value.kind, WmiValueKind::String);
    capacities.emplace_back(value.text);
    WmiRelease(object);
  }
  EXPECT_EQ(capacities, (std::vector<std::u16string>{u"4294967296", u"123"}));
  WmiRelease(enumerator);
  WmiRelease(services);
  WmiRelease(locator);
  ComUninitialize();
  EXPECT_EQ(WmiLiveObjectCount(), 0u);
  EXPECT_TRUE(UnregisterPhysicalMemorySource());
  EXPECT_FALSE(UnregisterPhysicalMemorySource());
}

} // namespace

} // namespace physical_memory_test
