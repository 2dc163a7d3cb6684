// This file implements the content file names, additional-content rewrites
// and content switches.
#include "game/sys/ContentPaths.h"

#include <algorithm>

namespace NS_PYRN {

namespace {

constexpr uint8_t kDlcArea = 12;

// The map whose files the additional-content mount holds for the path, or
// kInvalidMapId when the path stays.
MapId DlcMapOf(const KSTX::KSWString& path) {
  const PyrnTempFileName stem(std::u16string_view(path.data(), path.size()));
  const MapId id = MapNameToMapId(stem.c_str());
  if (id == kInvalidMapId || MapIdArea(id) != kDlcArea) return kInvalidMapId;
  if (MapIdBlock(id) == 1) return id;
  if (MapIdBlock(id) == 0) return (id & 0xFFFFFF00u) | 1u;
  return kInvalidMapId;
}

// The pattern takes the map name once or twice.
void Rewrite(KSTX::KSWString& path, const char16_t* pattern, bool nameTwice) {
  const MapId id = DlcMapOf(path);
  if (id == kInvalidMapId) return;
  KSTX::KSWString name(path.GetAllocator());
  MakeMapName(id, name);
  if (nameTwice)
    path.Format(pattern, name.c_str(), name.c_str());
  else
    path.Format(pattern, name.c_str());
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

} // namespace

KSTX::KSWString& MakeDrawParamPath(KSTX::KSWString& out, int32_t area) {
  return out.Format(u"param:/DrawParam/a%02d_DrawParam.parambnd", area);
}

KSTX::KSWString& MakeCutscenePath(KSTX::KSWString& out, int32_t cutscene) {
  return out.Format(u"remo:/scn%06d.remobnd", cutscene);
}

void RewriteMsbPathForDlc(KSTX::KSWString& path) { Rewrite(path, u"map_dlc:/MapStudio/%s.msb", false); }
void RewriteMcgPathForDlc(KSTX::KSWString& path) { Rewrite(path, u"map_dlc:/%s/%s.mcg", true); }
void RewriteMcpPathForDlc(KSTX::KSWString& path) { Rewrite(path, u"map_dlc:/%s/%s.mcp", true); }
void RewriteNvmPathForDlc(KSTX::KSWString& path) { Rewrite(path, u"map_dlc:/%s/%s.nvmbnd", true); }
void RewriteBreakObjPathForDlc(KSTX::KSWString& path) { Rewrite(path, u"breakobj_dlc:/%s.breakobj", false); }

void RewriteAnimPathForDlc(KSTX::KSWString& path) {
  if (EqualsIgnoringAsciiCase(std::u16string_view(path.data(), path.size()), u"chranibnd:/c4510_c4510.anibnd"))
    path.assign(u"chranibnd_dlc:/c4510_c4510.anibnd");
}

bool ReturnFalsePatchSwitch() { return false; }
bool UseMapPatch(MapId) { return false; }
bool UseParamSmallVariant() { return false; }
bool UseMapTexturePatch(int32_t) { return false; }
bool SkipSceneRenderPass() { return false; }
bool UseFlatDepthOfField() { return false; }
bool UseCameraBlurVariant() { return false; }

bool UseTalkScriptPatch(MapId id) {
  const uint8_t block = MapIdBlock(id);
  switch (MapIdArea(id)) {
  case 10:
  case 13:
    return block <= 2;
  case 12:
    return block <= 1;
  case 14:
  case 16:
  case 18:
    return block == 0;
  case 15:
    return block == 1;
  default:
    return false;
  }
}

bool UseLuaScriptPatch(MapId id) {
  const uint8_t block = MapIdBlock(id);
  switch (MapIdArea(id)) {
  case 12:
    return block == 1;
  case 15:
    return block <= 1;
  case 16:
  case 17:
  case 18:
    return block == 0;
  default:
    return false;
  }
}

bool IsDlcSoundArea(int32_t area) { return area == kDlcArea; }

bool IsDlcCharacterSound(int32_t character) {
  static constexpr int32_t kCharacters[] = {3471, 3472, 4090, 4091, 4095, 4099, 4100, 4110, 4115, 4119,
                                            4120, 4130, 4140, 4145, 4149, 4150, 4160, 4170, 4171, 4172,
                                            4180, 4190, 4500, 4510, 4511, 4520, 4530, 4531};
  return std::binary_search(std::begin(kCharacters), std::end(kCharacters), character);
}

bool IsDlcCutsceneSound(int32_t cutscene) {
  static constexpr int32_t kCutscenes[] = {120002, 120003, 120100, 120110, 120120, 120130, 120140};
  return std::binary_search(std::begin(kCutscenes), std::end(kCutscenes), cutscene);
}

} // namespace NS_PYRN
