#pragma once
// Region and language: one system language code, read once from the Steam
// client's game language (or, without its apps interface, from the user's
// locale), decides the region, the game language and with it the message,
// font and menu-texture files, the age rating and the folder names. Also the
// build's fixed identity (version, boot and build texts).
//
// The three cached values are computed on first use under thread-safe
// one-time initialisation (concurrent first callers wait for the one that
// computes) and never change afterwards. The pure decision functions below
// them are what the caches run, exposed so each rule can be checked alone.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace NS_PYRN {

// System language codes (19 is not produced).
constexpr int32_t kLangEnglish = 0;
constexpr int32_t kLangJapanese = 1;
constexpr int32_t kLangGerman = 2;
constexpr int32_t kLangFrench = 3;
constexpr int32_t kLangSpanish = 4;
constexpr int32_t kLangItalian = 5;
constexpr int32_t kLangKorean = 6;
constexpr int32_t kLangTraditionalChinese = 7;
constexpr int32_t kLangSimplifiedChinese = 8;
constexpr int32_t kLangPortuguese = 9;
constexpr int32_t kLangPolish = 10;
constexpr int32_t kLangRussian = 11;
constexpr int32_t kLangDutch = 12;
constexpr int32_t kLangFinnish = 13;
constexpr int32_t kLangSwedish = 14;
constexpr int32_t kLangDanish = 15;
constexpr int32_t kLangNorwegian = 16;
constexpr int32_t kLangBrazilianPortuguese = 17;
constexpr int32_t kLangBritishEnglish = 18;
constexpr int32_t kLangLatinAmericanSpanish = 20;

constexpr int32_t kRegionUnknown = -1;
constexpr int32_t kRegionJP = 0;
constexpr int32_t kRegionNA = 1;
constexpr int32_t kRegionEU = 2;
constexpr int32_t kRegionUK = 3;
constexpr int32_t kRegionAS = 4;

// Game languages.
constexpr int32_t kGameLangJapanese = 0;
constexpr int32_t kGameLangNaEnglish = 1;
constexpr int32_t kGameLangNaFrench = 2;
constexpr int32_t kGameLangNaSpanish = 3;
constexpr int32_t kGameLangNaPortugueseBr = 4;
constexpr int32_t kGameLangEuEnglish = 5;
constexpr int32_t kGameLangEuFrench = 6;
constexpr int32_t kGameLangEuSpanish = 7;
constexpr int32_t kGameLangGerman = 8;
constexpr int32_t kGameLangItalian = 9;
constexpr int32_t kGameLangPolish = 10;
constexpr int32_t kGameLangRussian = 11;
constexpr int32_t kGameLangUkEnglish = 12;
constexpr int32_t kGameLangAsEnglish = 13;
constexpr int32_t kGameLangKorean = 14;
constexpr int32_t kGameLangTChinese = 15;
constexpr int32_t kGameLangSChinese = 16;

constexpr int32_t kVersionNumber = 101;

int32_t GetSystemLanguage();
int32_t GetRegionFromLanguage();
int32_t GetGameLanguage();
// 18 for EU and AS, 16 for UK, 17 otherwise.
int32_t GetPlayerAgeRating();

// The language's files, null where the language has none.
const char16_t* GetMessageArchivePath();
const char16_t* GetItemMessagePath();
const char16_t* GetMenuMessagePath();
const char16_t* GetMenuFontPath();
const char16_t* GetMenuFontGlyphPath();
const char16_t* GetTalkFontPath();
const char16_t* GetTalkFontGlyphPath();
const char16_t* GetMenuLocalTexturePath();
// Always null: menu-texture patches are not used.
const char16_t* GetMenuPatchTexturePath();

const char16_t* GetMovieRoot();
const char16_t* GetVersionText();
int32_t GetVersionNumber();
const char16_t* GetSaveProductCode();
bool IsWin32Build();

// "BOOT:REGION_%s LANG_%s PLAge.%d ver.%s".
KSTX::KSWString& MakeBootInfoText(KSTX::KSWString& out);
// "BUILD:PLAT_%s REGION_%s compiled at: %s %s P4 cl:[%lu]".
KSTX::KSWString& MakeBuildInfoText(KSTX::KSWString& out);

// -1 "Unknown", 0..4 "JP", "NA", "EU", "UK", "AS", anything else "WD".
const char16_t* GetRegionName(int32_t region);
// The game language's name; "unknown" outside 0..16.
const char16_t* GetGameLanguageName(int32_t gameLanguage);

// The decision rules. A language identifier has its primary language in the
// low ten bits and its sub-language in the top six.
int32_t SystemLanguageFromSteamLanguage(const char* steamLanguage, uint16_t languageId);
int32_t SystemLanguageFromLanguageId(uint16_t languageId);
int32_t RegionFromSystemLanguage(int32_t code);
int32_t GameLanguageFromSystemLanguage(int32_t code);
int32_t PlayerAgeRatingForRegion(int32_t region);
// What GetSystemLanguage caches, read from the Steam client and the locale
// now.
int32_t ReadSystemLanguage();

struct LanguageFiles {
  const char16_t* messageArchive;
  const char16_t* itemMessage;
  const char16_t* menuMessage;
  const char16_t* menuFont;
  const char16_t* menuFontGlyph;
  const char16_t* talkFont;
  const char16_t* talkFontGlyph;
  const char16_t* menuLocalTexture;
};
// Every member null for a game language without files.
const LanguageFiles& GetLanguageFiles(int32_t gameLanguage);

} // namespace NS_PYRN
