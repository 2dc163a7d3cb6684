#include <gtest/gtest.h>

#include <string>

#include "tests/engine/io/IoTestSupport.h"

namespace {

using KSIO::KSFileSystem;
using KSIO::KSFileSystemRule;

class KSFileSystemRulesTest : public iotest::IoTest {
protected:
  static std::u16string AliasTarget(const char16_t* name) {
    KSFileSystemRule rule;
    if (!KSFileSystem::FindAliasRule(name, &rule)) return u"<none>";
    return std::u16string(rule.target.data(), rule.target.size());
  }
  static std::u16string Expand(const char16_t* path, bool usePatch = false, bool* applied = nullptr) {
    KSTX::KSWString text(path, KSGetRuntimeHeapAllocator());
    const bool result = KSFileSystem::ExpandPath(text, usePatch);
    if (applied) *applied = result;
    return std::u16string(text.data(), text.size());
  }
  // The game's defaults that lead from "chr" to the working folder.
  void SetGameChain(const std::u16string& system) {
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"system", system.c_str()));
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"game", u"system:/"));
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"dvdbnd0", u"game:/"));
    ASSERT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"dvdbnd0:/chr"));
  }
};

TEST_F(KSFileSystemRulesTest, StoresTargetsWithASeparatorAndRemovesRulesOntoTheirOwnMount) {
  EXPECT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"dvdbnd0:/chr"));
  EXPECT_EQ(AliasTarget(u"chr"), u"dvdbnd0:/chr/");
  EXPECT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"chr:/"));
  EXPECT_EQ(AliasTarget(u"chr"), u"<none>");

  EXPECT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"dvdbnd0:\\chr\\"));
  EXPECT_EQ(AliasTarget(u"chr"), u"dvdbnd0:\\chr\\");
  // "chr:" gets its "/" before the comparison.
  EXPECT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"chr:"));
  EXPECT_EQ(AliasTarget(u"chr"), u"<none>");

  EXPECT_FALSE(KSFileSystem::SetAliasRule(nullptr, u"x:/"));
  EXPECT_FALSE(KSFileSystem::SetAliasRule(u"", u"x:/"));
}

TEST_F(KSFileSystemRulesTest, RefusesRulesThatCloseALoop) {
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"alpha", u"beta:/x"));
  EXPECT_FALSE(KSFileSystem::SetAliasRule(u"beta", u"alpha:/y"));
  EXPECT_EQ(AliasTarget(u"beta"), u"<none>");
  EXPECT_TRUE(KSFileSystem::SetAliasRule(u"beta", u"gamma:/y"));
  // A longer loop, and replacing an existing rule by a looping one.
  EXPECT_FALSE(KSFileSystem::SetAliasRule(u"gamma", u"alpha:/"));
  EXPECT_FALSE(KSFileSystem::SetAliasRule(u"beta", u"alpha:/z"));
  EXPECT_EQ(AliasTarget(u"beta"), u"gamma:/y/");
  // A patch rule whose target leads through alias rules back to its mount.
  EXPECT_FALSE(KSFileSystem::SetPatchRule(u"gamma", u"alpha:/p"));
  EXPECT_TRUE(KSFileSystem::SetPatchRule(u"alpha", u"delta:/p"));
}

TEST_F(KSFileSystemRulesTest, RewritesOnlyPathsWithAMountAndASeparator) {
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"dvdbnd0:/chr"));
  bool applied = true;
  EXPECT_EQ(Expand(u"chr:", false, &applied), u"chr:");
  EXPECT_FALSE(applied);
  EXPECT_EQ(Expand(u"chr:/", false, &applied), u"dvdbnd0:/chr/");
  EXPECT_TRUE(applied);
  // Without the separator a rule would swallow the first character.
  EXPECT_EQ(Expand(u"chr:c0000", false, &applied), u"chr:c0000");
  EXPECT_FALSE(applied);
  EXPECT_EQ(Expand(u"Chr:/a"), u"Chr:/a");
  EXPECT_EQ(Expand(u"/tmp/chr:/a"), u"/tmp/chr:/a");
}

TEST_F(KSFileSystemRulesTest, FollowsTheGameChainToTheWorkingFolder) {
  SetGameChain(u"/data/here");
  EXPECT_EQ(Expand(u"chr:/c0000.chrbnd.dcx"), u"/data/here/chr/c0000.chrbnd.dcx");
  // A mount without a rule ends the chain.
  EXPECT_EQ(Expand(u"map:/m10.msb"), u"map:/m10.msb");
}

TEST_F(KSFileSystemRulesTest, StopsAtATitleRule) {
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"base", u"elsewhere:/"));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"title", u"base:/t"));
  bool applied = true;
  EXPECT_EQ(Expand(u"title:/a", false, &applied), u"base:/t/a");
  EXPECT_FALSE(applied);
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"dvd", u"title:/d"));
  EXPECT_EQ(Expand(u"dvd:/x"), u"base:/t/d/x");
}

TEST_F(KSFileSystemRulesTest, FindsPatchRulesWithoutCaseButAppliesThemExactly) {
  ASSERT_TRUE(KSFileSystem::SetPatchRule(u"chr", u"patch:/chr"));
  ASSERT_TRUE(KSFileSystem::SetPatchRule(u"Chr", u"patch:/Chr"));
  KSUT::KSVector<KSFileSystemRule> rules(KSGetRuntimeHeapAllocator());
  KSFileSystem::GetPatchRules(rules);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].name, u"Chr");
  EXPECT_TRUE(KSFileSystem::HasPatch(u"Chr:/a"));
  EXPECT_FALSE(KSFileSystem::HasPatch(u"chr:/a"));
  EXPECT_EQ(Expand(u"Chr:/a", true), u"patch:/Chr/a");
  // Alias rules keep exact names.
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"map", u"a:/"));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"Map", u"b:/"));
  KSFileSystem::GetAliasRules(rules);
  EXPECT_EQ(rules.size(), 2u);
}

TEST_F(KSFileSystemRulesTest, ThePatchSwitchTurnsTheOverrideRouteOff) {
  ASSERT_TRUE(KSFileSystem::SetPatchRule(u"chr", u"patch:/chr"));
  EXPECT_TRUE(KSFileSystem::HasPatch(u"chr:/a"));
  KSFileSystem::SetPatchSystemEnabled(false);
  EXPECT_FALSE(KSFileSystem::IsPatchSystemEnabled());
  EXPECT_FALSE(KSFileSystem::HasPatch(u"chr:/a"));
  EXPECT_EQ(Expand(u"chr:/a", true), u"chr:/a");
  KSTX::KSWString path(u"chr:/a", KSGetRuntimeHeapAllocator());
  EXPECT_EQ(KSFileSystem::OpenOverrideOperator(path, nullptr, nullptr), nullptr);
}

TEST_F(KSFileSystemRulesTest, PatchRulesThatLeadToEachOtherFailThePathInsteadOfLooping) {
  // Patch rules are checked only against the alias rules, so these pass.
  ASSERT_TRUE(KSFileSystem::SetPatchRule(u"a", u"b:/"));
  ASSERT_TRUE(KSFileSystem::SetPatchRule(u"b", u"a:/"));
  bool applied = true;
  EXPECT_EQ(Expand(u"a:/file", true, &applied), u"a:/file");
  EXPECT_FALSE(applied);
  EXPECT_FALSE(KSFileSystem::HasPatch(u"a:/file"));
  KSIO::KSFile file(u"a:/file", nullptr);
  EXPECT_FALSE(file.Exists());
  EXPECT_EQ(file.GetOverrideOperator(), nullptr);
  // The alias route alone is unaffected.
  EXPECT_EQ(Expand(u"a:/file", false), u"a:/file");
}

TEST_F(KSFileSystemRulesTest, ChainsLongerThanTheBoundFail) {
  // m0 -> m1 -> ... -> mN, each rule legal on its own.
  const int32_t length = KSFileSystem::kMaxRuleSteps + 1;
  for (int32_t i = 0; i < length; ++i) {
    const std::u16string name = u"m" + iotest::U16(std::to_string(i));
    const std::u16string target = u"m" + iotest::U16(std::to_string(i + 1)) + u":/";
    ASSERT_TRUE(KSFileSystem::SetAliasRule(name.c_str(), target.c_str()));
  }
  bool applied = true;
  EXPECT_EQ(Expand(u"m0:/x", false, &applied), u"m0:/x");
  EXPECT_FALSE(applied);
  EXPECT_EQ(Expand(u"m10:/x"), u"m" + iotest::U16(std::to_string(length)) + u":/x");
}

TEST_F(KSFileSystemRulesTest, ARestThatClimbsAboveItsMountFailsThePath) {
  SetGameChain(Folder16());
  MakeFolder("chr");
  MakeFile("secret", "outside");
  const char16_t* escapes[] = {u"chr:/../secret", u"chr:/a/../../secret", u"game:/..\\x", u"chr:/./../secret"};
  for (const char16_t* path : escapes) {
    bool applied = true;
    EXPECT_EQ(Expand(path, false, &applied), path);
    EXPECT_FALSE(applied);
    KSIO::KSFile file(path, nullptr);
    EXPECT_FALSE(file.Exists());
  }
  EXPECT_EQ(Expand(u"chr:/a/../b"), Folder16() + u"chr/a/../b");
}

TEST_F(KSFileSystemRulesTest, RewriteMountNameReplacesOnlyTheName) {
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"chr", u"dvdbnd0:/chr"));
  ASSERT_TRUE(KSFileSystem::SetAliasRule(u"title", u"other:/"));
  KSTX::KSWString path(u"chr:/c0000.bnd", KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(KSFileSystem::RewriteMountName(path));
  EXPECT_EQ(path, u"dvdbnd0:/c0000.bnd");
  path = u"title:/x";
  EXPECT_FALSE(KSFileSystem::RewriteMountName(path));
  path = u"none:/x";
  EXPECT_FALSE(KSFileSystem::RewriteMountName(path));
  EXPECT_EQ(path, u"none:/x");
}

TEST_F(KSFileSystemRulesTest, NamesTheReservedMounts) {
  for (const char16_t* name : {u"content_info", u"debug", u"install", u"temp", u"title"})
    EXPECT_TRUE(KSFileSystem::IsReservedMountName(name));
  for (const char16_t* name : {u"Title", u"chr", u"", u"titles"})
    EXPECT_FALSE(KSFileSystem::IsReservedMountName(name));
  EXPECT_FALSE(KSFileSystem::IsReservedMountName(nullptr));
}

} // namespace
