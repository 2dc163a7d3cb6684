#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/KSRecordingFileSystem.h"

using KSSY::KSRecordingFileSystem;

namespace {

std::u16string Rule(KSRecordingFileSystem& files, const char16_t* mount) {
  KSTX::KSWString target;
  return files.GetAliasRule(mount, &target) ? std::u16string(target) : u"(none)";
}

} // namespace

TEST(RecordingFileSystem, AliasRulesFollowTheFileSystemsConventions) {
  KSRecordingFileSystem files;
  EXPECT_TRUE(files.SetAliasRule(u"chr", u"dvdbnd0:/chr"));
  EXPECT_EQ(Rule(files, u"chr"), u"dvdbnd0:/chr/");
  EXPECT_TRUE(files.SetAliasRule(u"chr", u"dvdbnd1:\\chr\\"));
  EXPECT_EQ(Rule(files, u"chr"), u"dvdbnd1:\\chr\\");
  // The mount's own root removes the rule.
  EXPECT_TRUE(files.SetAliasRule(u"chr", u"chr:/"));
  EXPECT_EQ(Rule(files, u"chr"), u"(none)");
  EXPECT_FALSE(files.SetAliasRule(u"", u"x:/"));
  EXPECT_FALSE(files.SetAliasRule(u"map", u""));
  EXPECT_EQ(files.GetAliasRuleCount(), 0u);
  EXPECT_TRUE(files.SetPatchRule(u"map", u"patch:/map"));
  EXPECT_EQ(files.GetPatchRuleCount(), 1u);
  files.SetPatchSystemEnabled(false);
  files.Reset();
  EXPECT_EQ(files.GetPatchRuleCount(), 0u);
  EXPECT_TRUE(files.IsPatchSystemEnabled());
}

TEST(RecordingFileSystem, ReadsOnlySystemFilesBelowAnAbsoluteFolder) {
  KSRecordingFileSystem files;
  KSUT::KSVector<uint8_t> bytes;
  // No alias yet: nothing is readable.
  EXPECT_FALSE(files.ReadFile(u"system:/etc/hostname", bytes));
  // A target that is not a host folder is not followed.
  files.SetAliasRule(u"system", u"dvdbnd0:/");
  EXPECT_FALSE(files.ReadFile(u"system:/etc/hostname", bytes));
  files.SetAliasRule(u"system", u"/");
  for (const char16_t* path : {u"system:/proc/self/../self/status", u"system:proc/self/status",
                               u"other:/proc/self/status", u"system:/", u"system:/proc/self"})
    EXPECT_FALSE(files.ReadFile(path, bytes)) << std::u16string(path).size();
  EXPECT_TRUE(bytes.empty());
}
