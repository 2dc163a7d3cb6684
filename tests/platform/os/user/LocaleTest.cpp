#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/user/Locale.h"

namespace {

// Sets the locale variables for one test and restores them.
class ScopedLocaleEnvironment {
public:
  ScopedLocaleEnvironment(const char* all, const char* messages, const char* lang) {
    Save();
    Set("LC_ALL", all);
    Set("LC_MESSAGES", messages);
    Set("LANG", lang);
  }
  ~ScopedLocaleEnvironment() {
    for (int i = 0; i < 3; ++i)
      Set(kNames[i], had_[i] ? saved_[i].c_str() : nullptr);
  }

private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  void Save() {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      had_[i] = value != nullptr;
      saved_[i] = value ? value : "";
    }
  }
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  bool had_[3] = {};
  std::string saved_[3];
};

} // namespace

TEST(Locale, NamesMapToLocaleIdentifiers) {
  struct Case {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"ja_JP.UTF-8", 0x0411}, {"zh_CN.GB18030", 0x0804}, {"zh_HK.UTF-8", 0x0C04},
      {"zh_TW", 0x0404},       {"fr_CA.UTF-8", 0x0C0C},   {"en_GB.UTF-8@euro", 0x0809},
      {"en_NZ", 0x1409},       {"es_ES", 0x040A},         {"de", 0x0407},
      {"zh", 0x0804},          {"fr_SN.UTF-8", 0x000C},   {"C", 0x007F},
      {"POSIX", 0x007F},       {"C.UTF-8", 0x007F},       {"", 0x007F},
      {"xx_YY", 0x007F},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::os::LocaleIdFromName(c.name), c.id) << c.name;
  EXPECT_EQ(platform::os::LocaleIdFromName(nullptr), platform::os::kInvariantLocaleId);
}

TEST(Locale, EnvironmentPrecedenceAndOverride) {
  {
    ScopedLocaleEnvironment environment(nullptr, "de_AT.UTF-8", "fr_FR.UTF-8");
    EXPECT_EQ(platform::os::GetSystemLocaleName(), "de_AT.UTF-8");
    EXPECT_EQ(platform::os::GetSystemLocaleId(), 0x0C07u);
    EXPECT_EQ(platform::os::GetSystemLanguageId(), 0x0C07u);
  }
  {
    ScopedLocaleEnvironment environment("ko_KR.UTF-8", "de_AT.UTF-8", "fr_FR.UTF-8");
    EXPECT_EQ(platform::os::GetSystemLocaleId(), 0x0412u);
    platform::os::SetSystemLocaleNameOverride("pt_BR");
    EXPECT_EQ(platform::os::GetSystemLocaleId(), 0x0416u);
    platform::os::SetSystemLocaleNameOverride(nullptr);
    EXPECT_EQ(platform::os::GetSystemLocaleId(), 0x0412u);
  }
  {
    ScopedLocaleEnvironment environment("", nullptr, nullptr);
    EXPECT_EQ(platform::os::GetSystemLocaleName(), "C");
  }
}
