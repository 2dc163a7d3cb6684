#include "game/sys/RegionLanguage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "platform/os/user/Locale.h"
#include "platform/steam/SteamClient.h"

namespace region_language_test {

namespace {

using namespace NS_PYRN;

// Language identifiers: primary language in the low ten bits, sub-language
// above.
constexpr uint16_t kEnUS = 0x0409;
constexpr uint16_t kEnGB = 0x0809;
constexpr uint16_t kEsES = 0x040A;
constexpr uint16_t kEsMX = 0x080A;
constexpr uint16_t kEsModern = 0x0C0A;
constexpr uint16_t kEsUS = 0x540A;
constexpr uint16_t kEsPR = 0x500A;

// The process's cached values are taken once, before any test, by eight
// threads at once with a Steam client that answers "brazilian"; every other
// test of this binary sees these values.
std::vector<int32_t> g_firstSystemLanguages;
std::vector<int32_t> g_firstGameLanguages;

class FirstCallEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    platform::steam::SteamConfig config;
    config.gameLanguage = "brazilian";
    platform::steam::SetSteamConfig(config);
    ASSERT_TRUE(platform::steam::SteamInit());
    g_firstSystemLanguages.assign(8, -1);
    g_firstGameLanguages.assign(8, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 8; ++i)
      threads.emplace_back([i] {
        g_firstGameLanguages[i] = GetGameLanguage();
        g_firstSystemLanguages[i] = GetSystemLanguage();
      });
    for (std::thread& thread : threads)
      thread.join();
    // Later changes reach nothing cached.
    config.gameLanguage = "japanese";
    platform::steam::SetSteamConfig(config);
  }
};
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new FirstCallEnvironment);

TEST(RegionLanguageTest, TheCachesAreTakenOnceForEveryThread) {
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(g_firstSystemLanguages[i], kLangBrazilianPortuguese);
    EXPECT_EQ(g_firstGameLanguages[i], kGameLangNaPortugueseBr);
  }
  EXPECT_EQ(GetSystemLanguage(), kLangBrazilianPortuguese);
  EXPECT_EQ(ReadSystemLanguage(), kLangJapanese);
  EXPECT_EQ(GetRegionFromLanguage(), kRegionNA);
  EXPECT_EQ(GetPlayerAgeRating(), 17);
  EXPECT_EQ(std::u16string(GetMessageArchivePath()), u"msgpatch:/PORTUGUESE/patch.msgbnd");
  EXPECT_EQ(std::u16string(GetMenuFontPath()), u"font:/ENGLISH/MHFont24.tpf");
  EXPECT_EQ(std::u16string(GetTalkFontGlyphPath()), u"font:/ENGLISH/TalkFont24.ccm");
  EXPECT_EQ(std::u16string(GetMenuLocalTexturePath()), u"menutexture:/portuguese/menu_local.tpf");
  EXPECT_EQ(GetMenuPatchTexturePath(), nullptr);
  KSTX::KSWString text(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(std::u16string(MakeBootInfoText(text).c_str()), u"BOOT:REGION_NA LANG_NA_PORTUGESE_BR PLAge.17 ver.1.01");
  const std::u16string build(MakeBuildInfoText(text).c_str());
  EXPECT_EQ(build.rfind(u"BUILD:PLAT_W32 REGION_DV compiled at: ", 0), 0u);
  EXPECT_EQ(build.substr(build.size() - 10), u" P4 cl:[0]");
}

TEST(RegionLanguageTest, SteamLanguagesDecideTheCode) {
  struct Case {
    const char* steam;
    uint16_t locale;
    int32_t code;
    int32_t region;
    int32_t game;
  } cases[] = {
      {"english", kEnGB, kLangEnglish, kRegionNA, kGameLangNaEnglish},
      {"french", kEnUS, kLangFrench, kRegionEU, kGameLangEuFrench},
      {"italian", kEnUS, kLangItalian, kRegionEU, kGameLangItalian},
      {"german", kEnUS, kLangGerman, kRegionEU, kGameLangGerman},
      {"spanish", kEsMX, kLangLatinAmericanSpanish, kRegionNA, kGameLangNaSpanish},
      {"spanish", kEsES, kLangSpanish, kRegionEU, kGameLangEuSpanish},
      {"spanish", kEsModern, kLangSpanish, kRegionEU, kGameLangEuSpanish},
      {"spanish", kEsUS, kLangLatinAmericanSpanish, kRegionNA, kGameLangNaSpanish},
      {"spanish", kEsPR, kLangLatinAmericanSpanish, kRegionNA, kGameLangNaSpanish},
      {"koreana", kEnUS, kLangKorean, kRegionAS, kGameLangKorean},
      {"tchinese", kEnUS, kLangTraditionalChinese, kRegionAS, kGameLangTChinese},
      {"schinese", kEnUS, kLangSimplifiedChinese, kRegionAS, kGameLangSChinese},
      {"brazilian", kEnUS, kLangBrazilianPortuguese, kRegionNA, kGameLangNaPortugueseBr},
      {"polish", kEnUS, kLangPolish, kRegionEU, kGameLangPolish},
      {"russian", kEnUS, kLangRussian, kRegionEU, kGameLangRussian},
      {"japanese", kEnUS, kLangJapanese, kRegionJP, kGameLangJapanese},
      {"thai", kEnUS, kLangEnglish, kRegionNA, kGameLangNaEnglish},
      {"English", kEnUS, kLangEnglish, kRegionNA, kGameLangNaEnglish},
      {"", kEnUS, kLangEnglish, kRegionNA, kGameLangNaEnglish},
      {nullptr, kEsES, kLangEnglish, kRegionNA, kGameLangNaEnglish},
  };
  for (const Case& c : cases) {
    const int32_t code = SystemLanguageFromSteamLanguage(c.steam, c.locale);
    EXPECT_EQ(code, c.code) << (c.steam ? c.steam : "(null)") << " " << c.locale;
    EXPECT_EQ(RegionFromSystemLanguage(code), c.region) << (c.steam ? c.steam : "(null)");
    EXPECT_EQ(GameLanguageFromSystemLanguage(code), c.game) << (c.steam ? c.steam : "(null)");
  }
}

TEST(RegionLanguageTest, WithoutSteamTheLocaleDecides) {
  struct Case {
    const char* locale;
    int32_t code;
    int32_t region;
  } cases[] = {
      {"en_GB.UTF-8", kLangBritishEnglish, kRegionEU},
      {"en_US.UTF-8", kLangEnglish, kRegionNA},
      {"en_GB.bad@x", kLangBritishEnglish, kRegionEU},
      {"es_MX", kLangSpanish, kRegionEU},
      {"zh_CN", kLangSimplifiedChinese, kRegionAS},
      {"zh_SG", kLangSimplifiedChinese, kRegionAS},
      {"zh_TW", kLangTraditionalChinese, kRegionAS},
      {"zh_HK", kLangTraditionalChinese, kRegionAS},
      {"pt_BR", kLangBrazilianPortuguese, kRegionNA},
      {"pt_PT", kLangPortuguese, kRegionEU},
      {"da_DK", kLangDanish, kRegionEU},
      {"fi_FI", kLangFinnish, kRegionEU},
      {"nl_NL", kLangDutch, kRegionEU},
      {"nb_NO", kLangNorwegian, kRegionEU},
      {"sv_SE", kLangSwedish, kRegionEU},
      {"ja_JP", kLangJapanese, kRegionJP},
      {"ko_KR", kLangKorean, kRegionAS},
      {"th_TH", kLangEnglish, kRegionNA},
      {"C", kLangEnglish, kRegionNA},
      {"", kLangEnglish, kRegionNA},
      {"xx", kLangEnglish, kRegionNA},
  };
  platform::steam::SteamConfig saved = platform::steam::GetSteamConfig();
  platform::steam::SteamConfig noApps = saved;
  noApps.hasApps = false;
  platform::steam::SetSteamConfig(noApps);
  for (const Case& c : cases) {
    platform::os::SetSystemLocaleNameOverride(c.locale);
    EXPECT_EQ(ReadSystemLanguage(), c.code) << c.locale;
    EXPECT_EQ(RegionFromSystemLanguage(ReadSystemLanguage()), c.region) << c.locale;
  }
  // The apps interface is there but answers no language.
  noApps.hasApps = true;
  noApps.hasGameLanguage = false;
  platform::steam::SetSteamConfig(noApps);
  platform::os::SetSystemLocaleNameOverride("ja_JP");
  EXPECT_EQ(ReadSystemLanguage(), kLangEnglish);
  platform::os::SetSystemLocaleNameOverride(nullptr);
  platform::steam::SetSteamConfig(saved);
}

TEST(RegionLanguageTest, GameLanguagesByRegionAndTheirFiles) {
  // Every system code's game language; UK and the never-produced NA French
  // are reached only through the region rule.
  EXPECT_EQ(GameLanguageFromSystemLanguage(kLangBritishEnglish), kGameLangEuEnglish);
  EXPECT_EQ(GameLanguageFromSystemLanguage(kLangDutch), kGameLangEuEnglish);
  EXPECT_EQ(GameLanguageFromSystemLanguage(19), kGameLangEuEnglish);

  struct Case {
    int32_t game;
    const char16_t* name;
    const char16_t* message;
    const char16_t* menuFont;
    const char16_t* talkFont;
    const char16_t* texture;
  } cases[] = {
      {0, u"JAPANESE", u"msg:/JAPANESE/menu.msgbnd", u"font:/JAPANESE/MHFont24.tpf", u"font:/JAPANESE/TalkFont24.tpf",
       nullptr},
      {1, u"NA_ENGLISH", u"msg:/ENGLISH/menu.msgbnd", u"font:/JAPANESE/MHFont24.tpf", u"font:/ENGLISH/TalkFont24.tpf",
       u"menutexture:/english/menu_local.tpf"},
      {2, u"NA_FRENCH", u"msg:/FRENCH/menu.msgbnd", u"font:/ENGLISH/MHFont24.tpf", u"font:/ENGLISH/TalkFont24.tpf",
       u"menutexture:/french/menu_local.tpf"},
      {3, u"NA_SPANISH", u"msg:/NSPANISH/menu.msgbnd", u"font:/ENGLISH/MHFont24.tpf", u"font:/ENGLISH/TalkFont24.tpf",
       u"menutexture:/nspanish/menu_local.tpf"},
      {7, u"EU_SPANISH", u"msg:/SPANISH/menu.msgbnd", u"font:/ENGLISH/MHFont24.tpf", u"font:/ENGLISH/TalkFont24.tpf",
       u"menutexture:/spanish/menu_local.tpf"},
      {10, u"POLISH", u"msg:/POLISH/menu.msgbnd", u"font:/POLISH/MHFont24.tpf", u"font:/POLISH/TalkFont24.tpf",
       u"menutexture:/polish/menu_local.tpf"},
      {12, u"UK_ENGLISH", u"msg:/ENGLISH/menu.msgbnd", u"font:/JAPANESE/MHFont24.tpf", u"font:/ENGLISH/TalkFont24.tpf",
       u"menutexture:/english/menu_local.tpf"},
      {16, u"SCHINESE", u"msg:/SCHINESE/menu.msgbnd", u"font:/SCHINESE/MHFont24.tpf", u"font:/SCHINESE/TalkFont24.tpf",
       u"menutexture:/schinese/menu_local.tpf"},
  };
  auto text = [](const char16_t* p) { return p ? std::u16string(p) : std::u16string(u"(null)"); };
  for (const Case& c : cases) {
    const LanguageFiles& files = GetLanguageFiles(c.game);
    EXPECT_EQ(text(GetGameLanguageName(c.game)), c.name);
    EXPECT_EQ(text(files.menuMessage), c.message) << c.game;
    EXPECT_EQ(text(files.menuFont), c.menuFont) << c.game;
    EXPECT_EQ(text(files.talkFont), c.talkFont) << c.game;
    EXPECT_EQ(text(files.menuLocalTexture), text(c.texture)) << c.game;
  }
  for (int32_t outside : {-1, 17, 1000}) {
    EXPECT_EQ(text(GetGameLanguageName(outside)), u"unknown");
    EXPECT_EQ(GetLanguageFiles(outside).messageArchive, nullptr);
    EXPECT_EQ(GetLanguageFiles(outside).talkFont, nullptr);
  }
  EXPECT_EQ(text(GetLanguageFiles(kGameLangGerman).itemMessage), u"msg:/GERMAN/item.msgbnd");
  EXPECT_EQ(text(GetLanguageFiles(kGameLangRussian).menuFontGlyph), u"font:/RUSSIAN/MHFont24.ccm");
}

TEST(RegionLanguageTest, NamesAndFixedIdentity) {
  const char16_t* names[] = {u"Unknown", u"JP", u"NA", u"EU", u"UK", u"AS", u"WD"};
  for (int32_t region = -1; region <= 5; ++region)
    EXPECT_EQ(std::u16string(GetRegionName(region)), names[region + 1]);
  EXPECT_EQ(std::u16string(GetRegionName(-2)), u"WD");
  struct Rating {
    int32_t region;
    int32_t age;
  } ratings[] = {{kRegionJP, 17}, {kRegionNA, 17}, {kRegionEU, 18}, {kRegionUK, 16}, {kRegionAS, 18}, {9, 17}};
  for (const Rating& r : ratings)
    EXPECT_EQ(PlayerAgeRatingForRegion(r.region), r.age) << r.region;
  // A British English player without the apps interface is in EU.
  EXPECT_EQ(PlayerAgeRatingForRegion(RegionFromSystemLanguage(SystemLanguageFromLanguageId(kEnGB))), 18);
  EXPECT_EQ(std::u16string(GetVersionText()), u"1.01");
  EXPECT_EQ(GetVersionNumber(), 101);
  EXPECT_EQ(std::u16string(GetMovieRoot()), u"movww:");
  EXPECT_EQ(std::u16string(GetSaveProductCode()).size(), 9u);
  EXPECT_TRUE(IsWin32Build());
}

} // namespace

} // namespace region_language_test
