#include "platform/steam/SteamClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::steam;

std::vector<std::string> g_warnings;
void RecordWarning(int32_t, const char* text) { g_warnings.push_back(text); }

class SteamClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_warnings.clear();
    SetSteamConfig(SteamConfig{});
    SetSteamWarningHook(RecordWarning);
  }
  void TearDown() override {
    if (IsSteamRunning()) SteamShutdown();
    SetSteamWarningHook(nullptr);
    SetSteamConfig(SteamConfig{});
  }
};

TEST_F(SteamClientTest, InterfacesExistOnlyWhileRunning) {
  EXPECT_EQ(GetSteamUser(), nullptr);
  EXPECT_EQ(GetSteamApps(), nullptr);
  ASSERT_TRUE(SteamInit());
  ASSERT_NE(GetSteamUser(), nullptr);
  EXPECT_EQ(GetSteamUser()->GetSteamID(), kDefaultSteamId);
  ASSERT_NE(GetSteamApps(), nullptr);
  EXPECT_STREQ(GetSteamApps()->GetCurrentGameLanguage(), "english");
  EXPECT_EQ(GetSteamApps()->GetAppID(), kDefaultAppId);
  SteamShutdown();
  EXPECT_EQ(GetSteamUser(), nullptr);
  EXPECT_TRUE(g_warnings.empty());
}

TEST_F(SteamClientTest, ConfigEntriesShapeTheClient) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  } cases[] = {
      {"Platform.Steam.SteamId", "76561197960265738", true},
      {"Platform.Steam.AppId", "12", true},
      {"Platform.Steam.GameLanguage", "thai", true},
      {"Platform.Steam.Apps", "maybe", false},
      {"Platform.Steam.SteamId", "12x", false},
      {"Platform.Steam.Nope", "1", false},
      {"Platform.Window.SteamId", "1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplySteamConfigEntry(c.key, c.value), c.accepted) << c.key << "=" << c.value;
  ASSERT_TRUE(SteamInit());
  EXPECT_EQ(GetSteamUser()->GetSteamID(), 76561197960265738ull);
  EXPECT_EQ(GetSteamApps()->GetAppID(), 12u);
  EXPECT_STREQ(GetSteamApps()->GetCurrentGameLanguage(), "thai");

  ASSERT_TRUE(ApplySteamConfigEntry("Platform.Steam.GameLanguage", ""));
  EXPECT_EQ(GetSteamApps()->GetCurrentGameLanguage(), nullptr);
  ASSERT_TRUE(ApplySteamConfigEntry("Platform.Steam.SteamId", ""));
  EXPECT_EQ(GetSteamUser()->GetSteamID(), kEmptySteamId);
  ASSERT_TRUE(ApplySteamConfigEntry("Platform.Steam.Apps", "false"));
  EXPECT_EQ(GetSteamApps(), nullptr);
}

TEST_F(SteamClientTest, InitFailsWhenConfiguredTo) {
  ASSERT_TRUE(ApplySteamConfigEntry("Platform.Steam.InitFails", "1"));
  EXPECT_FALSE(SteamInit());
  EXPECT_FALSE(IsSteamRunning());
  EXPECT_EQ(GetSteamUser(), nullptr);
}

int32_t g_seen = 0;
void Count(int32_t kind, const void* data, uint32_t size, void* context) {
  ASSERT_EQ(size, sizeof(int32_t));
  g_seen += kind * *static_cast<const int32_t*>(data) * *static_cast<int32_t*>(context);
  // Posted from inside a callback: runs on the next pass.
  if (kind == 1) PostSteamCallback(2, data, size);
}

TEST_F(SteamClientTest, CallbacksComeFromTheQueueInOrder) {
  int32_t factor = 1;
  EXPECT_FALSE(PostSteamCallback(1, &factor, sizeof factor));
  ASSERT_TRUE(SteamInit());
  ASSERT_TRUE(RegisterSteamCallback(1, Count, &factor));
  ASSERT_TRUE(RegisterSteamCallback(2, Count, &factor));
  EXPECT_FALSE(RegisterSteamCallback(2, Count, &factor));
  g_seen = 0;
  const int32_t value = 10;
  ASSERT_TRUE(PostSteamCallback(1, &value, sizeof value));
  ASSERT_TRUE(PostSteamCallback(3, &value, sizeof value)); // nobody listens
  EXPECT_EQ(RunSteamCallbacks(), 2);
  EXPECT_EQ(g_seen, 10);
  EXPECT_EQ(RunSteamCallbacks(), 1);
  EXPECT_EQ(g_seen, 30);
  EXPECT_TRUE(UnregisterSteamCallback(2, Count, &factor));
  EXPECT_FALSE(UnregisterSteamCallback(2, Count, &factor));
  EXPECT_EQ(RunSteamCallbacks(), 0);
}

TEST_F(SteamClientTest, ContractBreachesReachTheWarningHook) {
  SteamShutdown();
  EXPECT_EQ(RunSteamCallbacks(), 0);
  ASSERT_EQ(g_warnings.size(), 2u);
  EXPECT_NE(g_warnings[0].find("SteamShutdown"), std::string::npos);
  EXPECT_NE(g_warnings[1].find("RunSteamCallbacks"), std::string::npos);
}

} // namespace
