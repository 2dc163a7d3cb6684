#include "game/sys/ContentPaths.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

using namespace NS_PYRN;

std::u16string Text(const KSTX::KSWString& s) { return std::u16string(s.data(), s.size()); }

std::u16string Rewritten(void (*rewrite)(KSTX::KSWString&), const char16_t* path) {
  KSTX::KSWString text(path, KSGetRuntimeHeapAllocator());
  rewrite(text);
  return Text(text);
}

TEST(ContentPathsTest, AreaTwelveMapsMoveToTheAdditionalContentMount) {
  struct Case {
    void (*rewrite)(KSTX::KSWString&);
    const char16_t* path;
    const char16_t* expected;
  } cases[] = {
      {RewriteMsbPathForDlc, u"map:/MapStudio/m12_01_00_00.msb", u"map_dlc:/MapStudio/m12_01_00_00.msb"},
      {RewriteMsbPathForDlc, u"map:/MapStudio/m12_00_00_00.msb", u"map_dlc:/MapStudio/m12_00_00_01.msb"},
      {RewriteMsbPathForDlc, u"map:/MapStudio/m12_00_03_07.msb", u"map_dlc:/MapStudio/m12_00_03_01.msb"},
      {RewriteMsbPathForDlc, u"map:/MapStudio/m12_02_00_00.msb", u"map:/MapStudio/m12_02_00_00.msb"},
      {RewriteMsbPathForDlc, u"map:/MapStudio/m10_01_00_00.msb", u"map:/MapStudio/m10_01_00_00.msb"},
      {RewriteMsbPathForDlc, u"map:/MapStudio/m12.msb", u"map:/MapStudio/m12.msb"},
      {RewriteMsbPathForDlc, u"map:/MapStudio/m1x_01_00_00.msb", u"map:/MapStudio/m1x_01_00_00.msb"},
      {RewriteMcgPathForDlc, u"map:/m12_01_00_00/m12_01_00_00.mcg", u"map_dlc:/m12_01_00_00/m12_01_00_00.mcg"},
      {RewriteMcpPathForDlc, u"map:/m12_00_00_00/m12_00_00_00.mcp", u"map_dlc:/m12_00_00_01/m12_00_00_01.mcp"},
      {RewriteNvmPathForDlc, u"navimesh:/m12_01_00_00.nvmbnd", u"map_dlc:/m12_01_00_00/m12_01_00_00.nvmbnd"},
      {RewriteBreakObjPathForDlc, u"breakobj:/m12_01_00_00.breakobj", u"breakobj_dlc:/m12_01_00_00.breakobj"},
      {RewriteAnimPathForDlc, u"chranibnd:/c4510_c4510.anibnd", u"chranibnd_dlc:/c4510_c4510.anibnd"},
      {RewriteAnimPathForDlc, u"CHRANIBND:/C4510_C4510.ANIBND", u"chranibnd_dlc:/c4510_c4510.anibnd"},
      {RewriteAnimPathForDlc, u"chranibnd:/c4510_c4510.anibnd.dcx", u"chranibnd:/c4510_c4510.anibnd.dcx"},
      {RewriteAnimPathForDlc, u"chranibnd:/c4511_c4511.anibnd", u"chranibnd:/c4511_c4511.anibnd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rewritten(c.rewrite, c.path), c.expected) << std::string(c.path, c.path + 8);
}

TEST(ContentPathsTest, FileNameBuilders) {
  KSTX::KSWString text(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(Text(MakeDrawParamPath(text, 7)), u"param:/DrawParam/a07_DrawParam.parambnd");
  EXPECT_EQ(Text(MakeDrawParamPath(text, 123)), u"param:/DrawParam/a123_DrawParam.parambnd");
  EXPECT_EQ(Text(MakeCutscenePath(text, 120002)), u"remo:/scn120002.remobnd");
  EXPECT_EQ(Text(MakeCutscenePath(text, 42)), u"remo:/scn000042.remobnd");
}

TEST(ContentPathsTest, ScriptPatchesByArea) {
  struct Case {
    uint32_t area;
    uint32_t block;
    bool talk;
    bool lua;
  } cases[] = {
      {10, 0, true, false},  {10, 2, true, false},  {10, 3, false, false}, {13, 1, true, false},  {12, 0, true, false},
      {12, 1, true, true},   {12, 2, false, false}, {14, 0, true, false},  {14, 1, false, false}, {15, 0, false, true},
      {15, 1, true, true},   {15, 2, false, false}, {16, 0, true, true},   {17, 0, false, true},  {18, 0, true, true},
      {18, 1, false, false}, {11, 0, false, false},
  };
  for (const Case& c : cases) {
    const MapId id = (c.area << 24) | (c.block << 16) | 0x0102;
    EXPECT_EQ(UseTalkScriptPatch(id), c.talk) << c.area << "_" << c.block;
    EXPECT_EQ(UseLuaScriptPatch(id), c.lua) << c.area << "_" << c.block;
  }
  EXPECT_FALSE(UseTalkScriptPatch(kInvalidMapId));
}

TEST(ContentPathsTest, AdditionalContentSoundsAndFixedSwitches) {
  EXPECT_TRUE(IsDlcSoundArea(12));
  EXPECT_FALSE(IsDlcSoundArea(11));
  for (int32_t c : {3471, 4090, 4531, 4100, 4172})
    EXPECT_TRUE(IsDlcCharacterSound(c)) << c;
  for (int32_t c : {3470, 4092, 4532, 0, -1})
    EXPECT_FALSE(IsDlcCharacterSound(c)) << c;
  for (int32_t c : {120002, 120003, 120140})
    EXPECT_TRUE(IsDlcCutsceneSound(c)) << c;
  for (int32_t c : {120001, 120004, 120150})
    EXPECT_FALSE(IsDlcCutsceneSound(c)) << c;
  EXPECT_FALSE(ReturnFalsePatchSwitch() || UseMapPatch(0x0C010000u) || UseParamSmallVariant() ||
               UseMapTexturePatch(1) || SkipSceneRenderPass() || UseFlatDepthOfField() || UseCameraBlurVariant());
}

} // namespace
