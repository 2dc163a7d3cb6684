#include "game/sys/DefaultProperties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/file/KSFile.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "game/sys/ContentPaths.h"
#include "platform/os/debug/Debug.h"
#include "tests/engine/runtime/RuntimeFixture.h"

namespace default_properties_test {

namespace {

using NS_PYRN::InitializeDefaultProperties;

std::u16string Text(const KSTX::KSWString& s) { return std::u16string(s.data(), s.size()); }

TEST(DefaultPropertiesTest, WritesEveryRowOnceAndAnswersComplete) {
  KSSY::KSPropertyTable table(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(InitializeDefaultProperties(&table, nullptr), 1);
  EXPECT_EQ(table.GetCount(), 131u);
  EXPECT_EQ(NS_PYRN::kDefaultPropertyRowCount, 131u);
  struct Row {
    const char16_t* key;
    const char16_t* value;
  } rows[] = {
      {u"Core.System.KSTrace.Enabled", u"false"},
      {u"Core.IO.Alias.game", u"system:/"},
      {u"Core.IO.Alias.capture", u"../CAPTURE"},
      {u"Core.IO.Alias.interroot", u"../INTERROOT_x64"},
      {u"Core.IO.Alias.navimesh", u"dvdbnd0:/map"},
      {u"Core.IO.Alias.cap_EnvLightMap", u"capture:/EnvLightMap"},
      {u"Core.IO.Alias.cap_event", u"capture:/event"},
      {u"Core.IO.Alias.config", u"dvdroot:/"},
      {u"Core.IO.Alias.menu", u"dvdbnd1:/menu"},
      {u"Core.IO.Alias.remobnd_dlc", u"remo:/"},
      {u"Core.IO.Alias.breakobj_dlc", u"breakobj:/"},
      {u"PS3.Title.Version", u"1.01"},
      {u"PS3.Title.Name", u"MORVATH"},
      {u"Core.Resource.CacheType", u"1"},
      {u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", u"true"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Text(table.GetString(row.key, u"(absent)")), row.value);
  EXPECT_EQ(Text(table.GetString(u"PS3.Title.ID", u"")).size(), 9u);
  // The save key: 32 upper-case hexadecimal digits, the same on every run.
  const KSTX::KSWString key = table.GetString(u"SaveLoad2.Title.EncryptionKey", u"");
  ASSERT_EQ(key.size(), 32u);
  for (char16_t c : key)
    EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
  KSSY::KSPropertyTable again(KSGetRuntimeHeapAllocator());
  InitializeDefaultProperties(&again, nullptr);
  EXPECT_EQ(Text(again.GetString(u"SaveLoad2.Title.EncryptionKey", u"")), Text(key));
  // Not a row: its readers' fallback stays in force.
  EXPECT_FALSE(table.Contains(u"Core.Resource.OnceReadSize"));
}

TEST(DefaultPropertiesTest, RowsComeInWritingOrder) {
  std::vector<std::u16string> keys;
  NS_PYRN::VisitDefaultProperties(
      [](const char16_t* key, const char16_t*, void* context) {
        static_cast<std::vector<std::u16string>*>(context)->push_back(key);
      },
      &keys);
  ASSERT_EQ(keys.size(), 131u);
  struct Position {
    size_t index;
    const char16_t* key;
  } positions[] = {
      {0, u"Core.System.KSTrace.Enabled"},
      {2, u"Core.Logging.Enabled"},
      {3, u"Core.IO.Alias.game"},
      {4, u"Core.IO.Alias.debug"},
      {5, u"Core.IO.Alias.capture"},
      {63, u"Core.IO.Alias.navimesh"},
      {86, u"Core.IO.Alias.cap_event"},
      {87, u"Core.IO.Alias.fmod_dlc"},
      {96, u"Core.IO.Alias.menu"},
      {101, u"Core.IO.Alias.breakobj_dlc"},
      {102, u"Core.IO.Cache.AutoMount"},
      {123, u"SaveLoad2.Title.EncryptionKey"},
      {124, u"Core.Resource.MaxFileLoadNum"},
      {130, u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard"},
  };
  for (const Position& p : positions)
    EXPECT_EQ(keys[p.index], p.key) << p.index;
}

TEST(DefaultPropertiesTest, TheGameProgramsHookIsTheDefaultsTable) {
  const KSSY::KSApplicationPropertiesHook previous = KSSY::KSSetApplicationPropertiesHook(nullptr);
  KSSY::KSPropertyTable table(KSGetRuntimeHeapAllocator());
  const int32_t answer = KSSY::KSCallApplicationPropertiesHook(&table, nullptr);
  KSSY::KSSetApplicationPropertiesHook(previous);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(table.GetCount(), 131u);
}

// The runtime's real start-up with the game's hook, through the real file
// system, in a working folder of the test's own.
class DefaultPropertiesStartupTest : public RuntimeFixture {
protected:
  void SetUp() override {
    KSIO::KSFileSystem::Shutdown();
    RuntimeFixture::SetUp();
    KSSY::KSSetApplicationPropertiesHook(InitializeDefaultProperties);
  }
  void TearDown() override {
    RuntimeFixture::TearDown();
    KSIO::KSFileSystem::Shutdown();
  }
};

std::vector<std::string> g_debugOutput;
void RecordDebugOutput(const char* text, void*) { g_debugOutput.push_back(text); }

TEST_F(DefaultPropertiesStartupTest, NoPropertySourceChangesTheDefaults) {
  WriteFile("system.properties",
            "Core.Resource.MaxFileLoadNum = 16\nFrom.File = 1\nCore.System.KSTrace.Enabled = true\n");
  g_debugOutput.clear();
  platform::os::SetDebugOutputSink(RecordDebugOutput, nullptr);
  Start({u"--KSsysprop_add_entry", u"Core.IO.PatchSystem.Enabled=true", u"--KSsysprop_add_entry", u"Cmd.Line=1"});
  platform::os::SetDebugOutputSink(nullptr, nullptr);

  // The runtime's three rows and the 131 defaults, nothing else.
  EXPECT_EQ(table->GetCount(), 134u);
  EXPECT_FALSE(table->Contains(u"From.File"));
  EXPECT_FALSE(table->Contains(u"Cmd.Line"));
  EXPECT_EQ(table->GetFloat(u"Core.Resource.MaxFileLoadNum", 16.0f), 128.0f);
  EXPECT_FALSE(table->GetBool(u"Core.IO.PatchSystem.Enabled", true));
  EXPECT_FALSE(KSIO::KSFileSystem::IsPatchSystemEnabled());
  EXPECT_FALSE(KSIsTraceEnabled());
  EXPECT_TRUE(runtime->IsCacheMounted());
  // The save key is a setting, never output.
  const KSTX::KSWString key = table->GetString(u"SaveLoad2.Title.EncryptionKey", u"");
  const std::string narrow(key.begin(), key.end());
  for (const std::string& piece : g_debugOutput)
    EXPECT_EQ(piece.find(narrow), std::string::npos);
}

TEST_F(DefaultPropertiesStartupTest, MountAliasesLeadToTheWorkingFolder) {
  std::filesystem::create_directories(folder / "work" / "chr");
  WriteFile("chr/c0000.chrbnd", "bytes");
  Start();
  KSIO::KSFile file(u"chr:/c0000.chrbnd", KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(file.Exists());
  EXPECT_EQ(file.GetSize(), 5u);
  const std::string resolved(file.GetPath().begin(), file.GetPath().end());
  EXPECT_EQ(std::filesystem::path(resolved), folder / "work" / "chr" / "c0000.chrbnd");

  // Every additional-content mount is its base mount.
  for (const NS_PYRN::DlcMountAlias& alias : NS_PYRN::kDlcMountAliases) {
    KSTX::KSWString dlc(alias.name, KSGetRuntimeHeapAllocator());
    dlc.append(u":/x/y.bin");
    KSTX::KSWString base(alias.root, KSGetRuntimeHeapAllocator());
    if (base.back() != u'/') base.push_back(u'/');
    base.append(u"x/y.bin");
    ASSERT_TRUE(KSIO::KSFileSystem::ExpandPath(dlc, false));
    KSIO::KSFileSystem::ExpandPath(base, false);
    EXPECT_EQ(Text(dlc), Text(base));
  }
  KSTX::KSWString map(u"map_dlc:/m12_01_00_00/a.flver", KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(KSIO::KSFileSystem::ExpandPath(map, false));
  const std::string mapPath(map.begin(), map.end());
  EXPECT_EQ(std::filesystem::path(mapPath), folder / "work" / "map" / "m12_01_00_00" / "a.flver");
}

} // namespace

} // namespace default_properties_test
