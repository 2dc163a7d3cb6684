#pragma once
// Where content comes from: the mount roots the additional-content mounts
// are aliased to, the draw-parameter and cutscene file names, the rewrites
// that send area-12 map files to the additional-content mount, and the fixed
// content switches. Pure functions; any thread.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"
#include "game/sys/MapName.h"

namespace NS_PYRN {

// An additional-content mount and the base mount root it is an alias of.
struct DlcMountAlias {
  const char16_t* name;
  const char16_t* root;
};

// In the order the default settings write them.
inline constexpr DlcMountAlias kDlcMountAliases[] = {
    {u"fmod_dlc", u"fmod:/"},
    {u"sound_dlc", u"sound:/"},
    {u"sndmap_dlc", u"sndmap:/"},
    {u"sndchr_dlc", u"sndchr:/"},
    {u"sndremo_dlc", u"sndremo:/"},
    {u"maptpf_dlc", u"maptpf:/"},
    {u"map_dlc", u"map:/"},
    {u"mtd_dlc", u"mtd:/"},
    {u"remobnd_dlc", u"remo:/"},
    {u"menu", u"dvdbnd1:/menu"},
    {u"menutex_dlc", u"menutexture:/"},
    {u"menuesd_dlc", u"menuesd:/"},
    {u"other_dlc", u"other:/"},
    {u"chranibnd_dlc", u"chranibnd:/"},
    {u"breakobj_dlc", u"breakobj:/"},
};

// "param:/DrawParam/a%02d_DrawParam.parambnd".
KSTX::KSWString& MakeDrawParamPath(KSTX::KSWString& out, int32_t area);
// "remo:/scn%06d.remobnd".
KSTX::KSWString& MakeCutscenePath(KSTX::KSWString& out, int32_t cutscene);

// Each takes the engine path of a map file whose stem is its map name. Maps
// of area 12, block 1 go to the additional-content mount; block 0 goes there
// as the map with the last number 1 (m12_00_CC_DD reads m12_00_CC_01); every
// other path, and a path whose stem is no map name, stays as it is.
void RewriteMsbPathForDlc(KSTX::KSWString& path);
void RewriteMcgPathForDlc(KSTX::KSWString& path);
void RewriteMcpPathForDlc(KSTX::KSWString& path);
void RewriteNvmPathForDlc(KSTX::KSWString& path);
void RewriteBreakObjPathForDlc(KSTX::KSWString& path);
// Only "chranibnd:/c4510_c4510.anibnd", in any case, is rewritten.
void RewriteAnimPathForDlc(KSTX::KSWString& path);

// Patch and extra-content files are not used.
bool ReturnFalsePatchSwitch();
bool UseMapPatch(MapId id);
bool UseParamSmallVariant();
bool UseMapTexturePatch(int32_t value);
bool SkipSceneRenderPass();
bool UseFlatDepthOfField();
bool UseCameraBlurVariant();
// Whether the map's talk scripts come from "talkscriptpatch:" rather than
// "talkscript:".
bool UseTalkScriptPatch(MapId id);
// Whether the map's Lua scripts come from "luascriptpatch:".
bool UseLuaScriptPatch(MapId id);
// Area 12 also loads its additional-content map sound banks.
bool IsDlcSoundArea(int32_t area);
// Characters whose sound bank is on "sndchr_dlc".
bool IsDlcCharacterSound(int32_t character);
// Cutscenes whose sound bank is on "sndremo_dlc".
bool IsDlcCutsceneSound(int32_t cutscene);

} // namespace NS_PYRN
