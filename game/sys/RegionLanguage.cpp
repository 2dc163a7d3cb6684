// This file implements the language and region decisions, the language files
// and the build identity.
#include "game/sys/RegionLanguage.h"

#include <cstring>
#include <string>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "platform/os/user/Locale.h"
#include "platform/steam/SteamClient.h"

namespace NS_PYRN {

namespace {

// Primary language numbers of a language identifier.
constexpr uint16_t kPrimaryChinese = 4;
constexpr uint16_t kPrimaryDanish = 6;
constexpr uint16_t kPrimaryGerman = 7;
constexpr uint16_t kPrimaryEnglish = 9;
constexpr uint16_t kPrimarySpanish = 10;
constexpr uint16_t kPrimaryFinnish = 11;
constexpr uint16_t kPrimaryFrench = 12;
constexpr uint16_t kPrimaryItalian = 16;
constexpr uint16_t kPrimaryJapanese = 17;
constexpr uint16_t kPrimaryKorean = 18;
constexpr uint16_t kPrimaryDutch = 19;
constexpr uint16_t kPrimaryNorwegian = 20;
constexpr uint16_t kPrimaryPolish = 21;
constexpr uint16_t kPrimaryPortuguese = 22;
constexpr uint16_t kPrimaryRussian = 25;
constexpr uint16_t kPrimarySwedish = 29;

uint16_t PrimaryLanguage(uint16_t id) { return id & 0x3FF; }
uint16_t SubLanguage(uint16_t id) { return id >> 10; }

struct SteamLanguage {
  const char* name;
  int32_t code;
};
// In the order they are compared; "spanish" is decided by the locale.
constexpr SteamLanguage kSteamLanguages[] = {
    {"english", kLangEnglish},
    {"french", kLangFrench},
    {"italian", kLangItalian},
    {"german", kLangGerman},
    {"spanish", kLangSpanish},
    {"koreana", kLangKorean},
    {"tchinese", kLangTraditionalChinese},
    {"schinese", kLangSimplifiedChinese},
    {"brazilian", kLangBrazilianPortuguese},
    {"polish", kLangPolish},
    {"russian", kLangRussian},
    {"japanese", kLangJapanese},
};

constexpr const char16_t* kGameLanguageNames[] = {
    u"JAPANESE",   u"NA_ENGLISH", u"NA_FRENCH", u"NA_SPANISH", u"NA_PORTUGESE_BR", u"EU_ENGLISH",
    u"EU_FRENCH",  u"EU_SPANISH", u"GERMAN",    u"ITALIAN",    u"POLISH",          u"RUSSIAN",
    u"UK_ENGLISH", u"AS_ENGLISH", u"KOREAN",    u"TCHINESE",   u"SCHINESE",
};

struct LanguageFolders {
  const char16_t* message;
  const char16_t* menuFont;
  const char16_t* talkFont;
  const char16_t* texture; // the lower-case folder of the menu texture
};

// By game language; null folders mean no files.
const LanguageFolders& FoldersOf(int32_t gameLanguage) {
  static constexpr LanguageFolders kNone{};
  static constexpr LanguageFolders kJapanese{u"JAPANESE", u"JAPANESE", u"JAPANESE", nullptr};
  static constexpr LanguageFolders kEnglish{u"ENGLISH", u"JAPANESE", u"ENGLISH", u"english"};
  static constexpr LanguageFolders kFrench{u"FRENCH", u"ENGLISH", u"ENGLISH", u"french"};
  static constexpr LanguageFolders kNSpanish{u"NSPANISH", u"ENGLISH", u"ENGLISH", u"nspanish"};
  static constexpr LanguageFolders kPortuguese{u"PORTUGUESE", u"ENGLISH", u"ENGLISH", u"portuguese"};
  static constexpr LanguageFolders kSpanish{u"SPANISH", u"ENGLISH", u"ENGLISH", u"spanish"};
  static constexpr LanguageFolders kGerman{u"GERMAN", u"ENGLISH", u"ENGLISH", u"german"};
  static constexpr LanguageFolders kItalian{u"ITALIAN", u"ENGLISH", u"ENGLISH", u"italian"};
  static constexpr LanguageFolders kPolish{u"POLISH", u"POLISH", u"POLISH", u"polish"};
  static constexpr LanguageFolders kRussian{u"RUSSIAN", u"RUSSIAN", u"RUSSIAN", u"russian"};
  static constexpr LanguageFolders kKorean{u"KOREAN", u"KOREAN", u"KOREAN", u"korean"};
  static constexpr LanguageFolders kTChinese{u"TCHINESE", u"TCHINESE", u"TCHINESE", u"tchinese"};
  static constexpr LanguageFolders kSChinese{u"SCHINESE", u"SCHINESE", u"SCHINESE", u"schinese"};
  switch (gameLanguage) {
  case kGameLangJapanese:
    return kJapanese;
  case kGameLangNaEnglish:
  case kGameLangEuEnglish:
  case kGameLangUkEnglish:
  case kGameLangAsEnglish:
    return kEnglish;
  case kGameLangNaFrench:
  case kGameLangEuFrench:
    return kFrench;
  case kGameLangNaSpanish:
    return kNSpanish;
  case kGameLangNaPortugueseBr:
    return kPortuguese;
  case kGameLangEuSpanish:
    return kSpanish;
  case kGameLangGerman:
    return kGerman;
  case kGameLangItalian:
    return kItalian;
  case kGameLangPolish:
    return kPolish;
  case kGameLangRussian:
    return kRussian;
  case kGameLangKorean:
    return kKorean;
  case kGameLangTChinese:
    return kTChinese;
  case kGameLangSChinese:
    return kSChinese;
  default:
    return kNone;
  }
}

// The paths of one game language, built once and kept for the process.
struct LanguagePaths {
  std::u16string text[8];
  LanguageFiles files{};
};

LanguagePaths MakePaths(int32_t gameLanguage) {
  LanguagePaths paths;
  const LanguageFolders& folders = FoldersOf(gameLanguage);
  if (!folders.message) return paths;
  const std::u16string message = folders.message;
  const std::u16string menuFont = folders.menuFont;
  const std::u16string talkFont = folders.talkFont;
  paths.text[0] = u"msgpatch:/" + message + u"/patch.msgbnd";
  paths.text[1] = u"msg:/" + message + u"/item.msgbnd";
  paths.text[2] = u"msg:/" + message + u"/menu.msgbnd";
  paths.text[3] = u"font:/" + menuFont + u"/MHFont24.tpf";
  paths.text[4] = u"font:/" + menuFont + u"/MHFont24.ccm";
  paths.text[5] = u"font:/" + talkFont + u"/TalkFont24.tpf";
  paths.text[6] = u"font:/" + talkFont + u"/TalkFont24.ccm";
  if (folders.texture) paths.text[7] = u"menutexture:/" + std::u16string(folders.texture) + u"/menu_local.tpf";
  paths.files = LanguageFiles{paths.text[0].c_str(), paths.text[1].c_str(),
                              paths.text[2].c_str(), paths.text[3].c_str(),
                              paths.text[4].c_str(), paths.text[5].c_str(),
                              paths.text[6].c_str(), folders.texture ? paths.text[7].c_str() : nullptr};
  return paths;
}

constexpr int32_t kGameLanguageCount = 17;

const LanguageFiles& CurrentFiles() { return GetLanguageFiles(GetGameLanguage()); }

// Fixed identity of this build.
constexpr const char16_t* kBuildPlatform = u"W32";
constexpr const char16_t* kBuildConfiguration = u"DV";
constexpr uint32_t kBuildChangeList = 0;

} // namespace

int32_t SystemLanguageFromSteamLanguage(const char* steamLanguage, uint16_t languageId) {
  if (!steamLanguage) return kLangEnglish;
  for (const SteamLanguage& entry : kSteamLanguages) {
    if (std::strcmp(steamLanguage, entry.name) != 0) continue;
    if (entry.code != kLangSpanish) return entry.code;
    const uint16_t sub = SubLanguage(languageId);
    return sub == 2 || (sub >= 4 && sub <= 21) ? kLangLatinAmericanSpanish : kLangSpanish;
  }
  return kLangEnglish;
}

int32_t SystemLanguageFromLanguageId(uint16_t languageId) {
  const uint16_t sub = SubLanguage(languageId);
  switch (PrimaryLanguage(languageId)) {
  case kPrimaryChinese:
    return sub == 2 || sub == 4 ? kLangSimplifiedChinese : kLangTraditionalChinese;
  case kPrimaryDanish:
    return kLangDanish;
  case kPrimaryGerman:
    return kLangGerman;
  case kPrimaryEnglish:
    return sub == 2 ? kLangBritishEnglish : kLangEnglish;
  case kPrimarySpanish:
    return kLangSpanish;
  case kPrimaryFinnish:
    return kLangFinnish;
  case kPrimaryFrench:
    return kLangFrench;
  case kPrimaryItalian:
    return kLangItalian;
  case kPrimaryJapanese:
    return kLangJapanese;
  case kPrimaryKorean:
    return kLangKorean;
  case kPrimaryDutch:
    return kLangDutch;
  case kPrimaryNorwegian:
    return kLangNorwegian;
  case kPrimaryPolish:
    return kLangPolish;
  case kPrimaryPortuguese:
    return sub == 1 ? kLangBrazilianPortuguese : kLangPortuguese;
  case kPrimaryRussian:
    return kLangRussian;
  case kPrimarySwedish:
    return kLangSwedish;
  default:
    return kLangEnglish;
  }
}

int32_t RegionFromSystemLanguage(int32_t code) {
  switch (code) {
  case kLangJapanese:
    return kRegionJP;
  case kLangEnglish:
  case kLangBrazilianPortuguese:
  case kLangLatinAmericanSpanish:
    return kRegionNA;
  case kLangKorean:
  case kLangTraditionalChinese:
  case kLangSimplifiedChinese:
    return kRegionAS;
  default:
    return kRegionEU;
  }
}

int32_t GameLanguageFromSystemLanguage(int32_t code) {
  switch (RegionFromSystemLanguage(code)) {
  case kRegionJP:
    return kGameLangJapanese;
  case kRegionNA:
    switch (code) {
    case kLangFrench:
      return kGameLangNaFrench;
    case kLangSpanish:
    case kLangLatinAmericanSpanish:
      return kGameLangNaSpanish;
    case kLangBrazilianPortuguese:
      return kGameLangNaPortugueseBr;
    default:
      return kGameLangNaEnglish;
    }
  case kRegionEU:
    switch (code) {
    case kLangGerman:
      return kGameLangGerman;
    case kLangFrench:
      return kGameLangEuFrench;
    case kLangSpanish:
      return kGameLangEuSpanish;
    case kLangItalian:
      return kGameLangItalian;
    case kLangPolish:
      return kGameLangPolish;
    case kLangRussian:
      return kGameLangRussian;
    default:
      return kGameLangEuEnglish;
    }
  case kRegionUK:
    return kGameLangUkEnglish;
  case kRegionAS:
    switch (code) {
    case kLangKorean:
      return kGameLangKorean;
    case kLangTraditionalChinese:
      return kGameLangTChinese;
    case kLangSimplifiedChinese:
      return kGameLangSChinese;
    default:
      return kGameLangAsEnglish;
    }
  default:
    return kGameLangJapanese;
  }
}

int32_t ReadSystemLanguage() {
  if (platform::steam::SteamApps* apps = platform::steam::GetSteamApps())
    return SystemLanguageFromSteamLanguage(apps->GetCurrentGameLanguage(), platform::os::GetSystemLanguageId());
  return SystemLanguageFromLanguageId(platform::os::GetSystemLanguageId());
}

int32_t GetSystemLanguage() {
  static const int32_t code = ReadSystemLanguage();
  return code;
}

int32_t GetRegionFromLanguage() { return RegionFromSystemLanguage(GetSystemLanguage()); }

int32_t GetGameLanguage() {
  static const int32_t language = GameLanguageFromSystemLanguage(GetSystemLanguage());
  return language;
}

int32_t GetPlayerAgeRating() { return PlayerAgeRatingForRegion(GetRegionFromLanguage()); }

int32_t PlayerAgeRatingForRegion(int32_t region) {
  switch (region) {
  case kRegionEU:
  case kRegionAS:
    return 18;
  case kRegionUK:
    return 16;
  default:
    return 17;
  }
}

const LanguageFiles& GetLanguageFiles(int32_t gameLanguage) {
  static const LanguagePaths* const table = [] {
    // Immortal: the paths are handed out as plain pointers.
    auto* paths = new LanguagePaths[kGameLanguageCount + 1];
    for (int32_t i = 0; i < kGameLanguageCount; ++i)
      paths[i] = MakePaths(i);
    return paths;
  }();
  if (gameLanguage < 0 || gameLanguage >= kGameLanguageCount) return table[kGameLanguageCount].files;
  return table[gameLanguage].files;
}

const char16_t* GetMessageArchivePath() { return CurrentFiles().messageArchive; }
const char16_t* GetItemMessagePath() { return CurrentFiles().itemMessage; }
const char16_t* GetMenuMessagePath() { return CurrentFiles().menuMessage; }
const char16_t* GetMenuFontPath() { return CurrentFiles().menuFont; }
const char16_t* GetMenuFontGlyphPath() { return CurrentFiles().menuFontGlyph; }
const char16_t* GetTalkFontPath() { return CurrentFiles().talkFont; }
const char16_t* GetTalkFontGlyphPath() { return CurrentFiles().talkFontGlyph; }
const char16_t* GetMenuLocalTexturePath() { return CurrentFiles().menuLocalTexture; }
const char16_t* GetMenuPatchTexturePath() { return nullptr; }

const char16_t* GetMovieRoot() { return u"movww:"; }
const char16_t* GetVersionText() { return u"1.01"; }
int32_t GetVersionNumber() { return kVersionNumber; }
const char16_t* GetSaveProductCode() { return u"MRVT00101"; }
bool IsWin32Build() { return true; }

const char16_t* GetRegionName(int32_t region) {
  switch (region) {
  case kRegionUnknown:
    return u"Unknown";
  case kRegionJP:
    return u"JP";
  case kRegionNA:
    return u"NA";
  case kRegionEU:
    return u"EU";
  case kRegionUK:
    return u"UK";
  case kRegionAS:
    return u"AS";
  default:
    return u"WD";
  }
}

const char16_t* GetGameLanguageName(int32_t gameLanguage) {
  if (gameLanguage < 0 || gameLanguage >= kGameLanguageCount) return u"unknown";
  return kGameLanguageNames[gameLanguage];
}

KSTX::KSWString& MakeBootInfoText(KSTX::KSWString& out) {
  KSTX::KSTemporaryWString text;
  text.Format(u"BOOT:REGION_%s LANG_%s PLAge.%d ver.%s", GetRegionName(GetRegionFromLanguage()),
              GetGameLanguageName(GetGameLanguage()), GetPlayerAgeRating(), GetVersionText());
  out.assign(text.data(), text.size());
  return out;
}

KSTX::KSWString& MakeBuildInfoText(KSTX::KSWString& out) {
  KSTX::KSTemporaryWString date;
  date.FormatNarrow("%s", __DATE__);
  KSTX::KSTemporaryWString time;
  time.FormatNarrow("%s", __TIME__);
  KSTX::KSTemporaryWString text;
  text.Format(u"BUILD:PLAT_%s REGION_%s compiled at: %s %s P4 cl:[%lu]", kBuildPlatform, kBuildConfiguration,
              date.c_str(), time.c_str(), kBuildChangeList);
  out.assign(text.data(), text.size());
  return out;
}

} // namespace NS_PYRN
