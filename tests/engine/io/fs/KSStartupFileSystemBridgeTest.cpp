#include <gtest/gtest.h>

#include <string>

#include "engine/io/fs/KSStartupFileSystemBridge.h"
#include "tests/engine/io/IoTestSupport.h"

namespace {

using KSIO::KSFileSystem;

class KSStartupFileSystemBridgeTest : public iotest::IoTest {};

TEST_F(KSStartupFileSystemBridgeTest, StartUpSetsItsRulesOnTheFileSystem) {
  KSSY::KSStartupFileSystem* startup = KSSY::KSGetStartupFileSystem();
  ASSERT_NE(dynamic_cast<KSIO::KSStartupFileSystemBridge*>(startup), nullptr);
  std::u16string working = Folder16();
  working.pop_back();
  EXPECT_TRUE(startup->SetAliasRule(u"system", working));
  EXPECT_TRUE(startup->SetAliasRule(u"config", u"system:/cfg"));
  EXPECT_FALSE(startup->SetAliasRule(u"system", u"config:/x"));
  EXPECT_TRUE(startup->SetPatchRule(u"config", u"system:/patch"));
  startup->SetPatchSystemEnabled(false);
  EXPECT_FALSE(KSFileSystem::IsPatchSystemEnabled());
  KSIO::KSFileSystemRule rule;
  ASSERT_TRUE(KSFileSystem::FindAliasRule(u"system", &rule));
  EXPECT_EQ(std::u16string(rule.target.data(), rule.target.size()), Folder16());

  MakeFolder("cfg");
  MakeFile("cfg/a.properties", "Key = Value\n");
  KSUT::KSVector<uint8_t> bytes(KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(startup->ReadFile(u"config:/a.properties", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Key = Value\n");
  EXPECT_FALSE(startup->ReadFile(u"config:/missing", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(startup->ReadFile(u"config:/", bytes));
  EXPECT_FALSE(startup->ReadFile(u"", bytes));
}

} // namespace
