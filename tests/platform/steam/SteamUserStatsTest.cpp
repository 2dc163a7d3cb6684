// Tests of the stand-in's user statistics: requests answered through the
// callback queue, the achievement list, set and store with their reports,
// the config entries, callback objects and unregistering after shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/steam/SteamCallback.h"
#include "platform/steam/SteamClient.h"

namespace steam_user_stats_test {
namespace {

using namespace platform::steam;

std::vector<std::string> g_warnings;
void RecordWarning(int32_t, const char* text) { g_warnings.push_back(text); }

// Every event that reached a listener, by kind, with its bytes.
struct Heard {
  int32_t kind;
  std::vector<unsigned char> bytes;
};
std::vector<Heard> g_heard;
void Listen(int32_t kind, const void* data, uint32_t size, void*) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  g_heard.push_back(Heard{kind, std::vector<unsigned char>(bytes, bytes + size)});
}

template <class T> T As(const Heard& heard) {
  T value;
  EXPECT_EQ(heard.bytes.size(), sizeof value);
  std::memcpy(&value, heard.bytes.data(), std::min(sizeof value, heard.bytes.size()));
  return value;
}

class SteamUserStatsTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_warnings.clear();
    g_heard.clear();
    SteamConfig config;
    config.appId = 4321;
    config.achievements = {{"A", true}, {"B", false}, {"C", false}};
    SetSteamConfig(config);
    SetSteamWarningHook(RecordWarning);
  }
  void TearDown() override {
    if (IsSteamRunning()) SteamShutdown();
    SetSteamWarningHook(nullptr);
    SetSteamConfig(SteamConfig{});
  }
  void ListenToAll() {
    for (const int32_t kind : {kSteamUserStatsReceived, kSteamUserStatsStored, kSteamUserAchievementStored})
      ASSERT_TRUE(RegisterSteamCallback(kind, Listen, nullptr));
  }
};

TEST_F(SteamUserStatsTest, InterfacesFollowTheClientAndTheConfig) {
  EXPECT_EQ(GetSteamUserStats(), nullptr);
  EXPECT_EQ(GetSteamUtils(), nullptr);
  ASSERT_TRUE(SteamInit());
  ASSERT_NE(GetSteamUserStats(), nullptr);
  ASSERT_NE(GetSteamUtils(), nullptr);
  EXPECT_EQ(GetSteamUtils()->GetAppID(), 4321u);
  EXPECT_TRUE(GetSteamUser()->BLoggedOn());

  SteamConfig config = GetSteamConfig();
  config.hasUserStats = false;
  config.loggedOn = false;
  SetSteamConfig(config);
  EXPECT_EQ(GetSteamUserStats(), nullptr);
  EXPECT_FALSE(GetSteamUser()->BLoggedOn());
  SteamShutdown();
  EXPECT_EQ(GetSteamUtils(), nullptr);
}

TEST_F(SteamUserStatsTest, AStatsRequestIsAnsweredOnTheNextRunAndOnlyWhenLoggedOn) {
  ASSERT_TRUE(SteamInit());
  ListenToAll();
  ASSERT_TRUE(GetSteamUserStats()->RequestCurrentStats());
  EXPECT_TRUE(g_heard.empty()) << "answered through the queue, not at once";
  EXPECT_EQ(RunSteamCallbacks(), 1);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].kind, kSteamUserStatsReceived);
  const auto received = As<SteamUserStatsReceivedEvent>(g_heard[0]);
  EXPECT_EQ(received.gameId, 4321u);
  EXPECT_EQ(received.result, kSteamResultOk);
  EXPECT_EQ(received.steamId, kDefaultSteamId);

  SteamConfig config = GetSteamConfig();
  config.statsResult = 2;
  SetSteamConfig(config);
  ASSERT_TRUE(GetSteamUserStats()->RequestCurrentStats());
  config.loggedOn = false;
  SetSteamConfig(config);
  EXPECT_FALSE(GetSteamUserStats()->RequestCurrentStats());
  EXPECT_EQ(RunSteamCallbacks(), 1) << "the logged-off request queued nothing";
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(As<SteamUserStatsReceivedEvent>(g_heard[1]).result, 2);
  EXPECT_EQ(GetSteamUserStatsRecord().requests, 1) << "setting the config cleared the record";
}

TEST_F(SteamUserStatsTest, TheListAnswersNamesAndStatesInOrder) {
  ASSERT_TRUE(SteamInit());
  SteamUserStats* stats = GetSteamUserStats();
  ASSERT_EQ(stats->GetNumAchievements(), 3u);
  EXPECT_STREQ(stats->GetAchievementName(0), "A");
  EXPECT_STREQ(stats->GetAchievementName(2), "C");
  EXPECT_EQ(stats->GetAchievementName(3), nullptr);
  bool achieved = false;
  EXPECT_TRUE(stats->GetAchievement("A", &achieved));
  EXPECT_TRUE(achieved);
  EXPECT_TRUE(stats->GetAchievement("B", &achieved));
  EXPECT_FALSE(achieved);
  achieved = true;
  EXPECT_FALSE(stats->GetAchievement("a", &achieved));
  EXPECT_FALSE(stats->GetAchievement(nullptr, &achieved));
  EXPECT_TRUE(achieved) << "left untouched";
}

TEST_F(SteamUserStatsTest, AStoreReportsTheAchievementsSetSinceTheLastStore) {
  ASSERT_TRUE(SteamInit());
  ListenToAll();
  SteamUserStats* stats = GetSteamUserStats();
  EXPECT_TRUE(stats->SetAchievement("C"));
  EXPECT_TRUE(stats->SetAchievement("C"));
  EXPECT_TRUE(stats->SetAchievement("A")) << "already achieved: accepted, nothing to report";
  EXPECT_FALSE(stats->SetAchievement("Z"));
  bool achieved = false;
  EXPECT_TRUE(stats->GetAchievement("C", &achieved));
  EXPECT_TRUE(achieved);
  EXPECT_TRUE(stats->StoreStats());
  EXPECT_EQ(RunSteamCallbacks(), 2);
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[0].kind, kSteamUserStatsStored);
  EXPECT_EQ(As<SteamUserStatsStoredEvent>(g_heard[0]).gameId, 4321u);
  EXPECT_EQ(g_heard[1].kind, kSteamUserAchievementStored);
  const auto stored = As<SteamUserAchievementStoredEvent>(g_heard[1]);
  EXPECT_EQ(stored.gameId, 4321u);
  EXPECT_STREQ(stored.achievementName, "C");

  // A second store reports no achievement again.
  EXPECT_TRUE(stats->StoreStats());
  EXPECT_EQ(RunSteamCallbacks(), 1);
  const SteamUserStatsRecord record = GetSteamUserStatsRecord();
  EXPECT_EQ(record.setAchievements, (std::vector<std::string>{"C", "C", "A", "Z"}));
  EXPECT_EQ(record.stores, 2);
}

TEST_F(SteamUserStatsTest, AFailingStoreAnswersFalseAndReportsNothing) {
  SteamConfig config = GetSteamConfig();
  config.storeStatsFails = true;
  SetSteamConfig(config);
  ASSERT_TRUE(SteamInit());
  ListenToAll();
  ASSERT_TRUE(GetSteamUserStats()->SetAchievement("B"));
  EXPECT_FALSE(GetSteamUserStats()->StoreStats());
  EXPECT_EQ(RunSteamCallbacks(), 0);
  EXPECT_EQ(GetSteamUserStatsRecord().stores, 1);
}

TEST_F(SteamUserStatsTest, ALongNameIsCutToFitItsEventTerminated) {
  const std::string longName(200, 'n');
  SteamConfig config = GetSteamConfig();
  config.achievements = {{longName, false}};
  SetSteamConfig(config);
  ASSERT_TRUE(SteamInit());
  ListenToAll();
  ASSERT_TRUE(GetSteamUserStats()->SetAchievement(longName.c_str()));
  ASSERT_TRUE(GetSteamUserStats()->StoreStats());
  RunSteamCallbacks();
  ASSERT_EQ(g_heard.size(), 2u);
  const auto stored = As<SteamUserAchievementStoredEvent>(g_heard[1]);
  EXPECT_EQ(std::string(stored.achievementName), longName.substr(0, kSteamAchievementNameBytes - 1));
}

TEST_F(SteamUserStatsTest, ConfigEntriesSetTheUserStatistics) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  } cases[] = {
      {"Platform.Steam.LoggedOn", "false", true},      {"Platform.Steam.LoggedOn", "no", false},
      {"Platform.Steam.StatsResult", "-3", true},      {"Platform.Steam.StatsResult", "2x", false},
      {"Platform.Steam.Achievements", "X,Y*,Z", true}, {"Platform.Steam.Achievements", "X,,Y", false},
      {"Platform.Steam.Achievements", "X,", false},    {"Platform.Steam.Achievements", "*", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplySteamConfigEntry(c.key, c.value), c.accepted) << c.key << "=" << c.value;
  const SteamConfig config = GetSteamConfig();
  EXPECT_FALSE(config.loggedOn);
  EXPECT_EQ(config.statsResult, -3);
  ASSERT_EQ(config.achievements.size(), 3u);
  EXPECT_EQ(config.achievements[1].name, "Y");
  EXPECT_TRUE(config.achievements[1].achieved);
  EXPECT_FALSE(config.achievements[2].achieved);
  ASSERT_TRUE(ApplySteamConfigEntry("Platform.Steam.Achievements", ""));
  EXPECT_TRUE(GetSteamConfig().achievements.empty());
}

TEST_F(SteamUserStatsTest, UnregisteringAfterShutdownIsAccepted) {
  ASSERT_TRUE(RegisterSteamCallback(kSteamUserStatsStored, Listen, nullptr)) << "registered before the start";
  ASSERT_TRUE(SteamInit());
  ASSERT_TRUE(RegisterSteamCallback(kSteamUserStatsReceived, Listen, nullptr));
  SteamShutdown();
  EXPECT_TRUE(UnregisterSteamCallback(kSteamUserStatsReceived, Listen, nullptr));
  EXPECT_TRUE(UnregisterSteamCallback(kSteamUserStatsReceived, Listen, nullptr));
  EXPECT_TRUE(g_warnings.empty());

  // A listener registered while stopped and unregistered while stopped is
  // gone when the client runs again.
  ASSERT_TRUE(RegisterSteamCallback(kSteamUserStatsStored, Listen, nullptr));
  EXPECT_TRUE(UnregisterSteamCallback(kSteamUserStatsStored, Listen, nullptr));
  ASSERT_TRUE(SteamInit());
  const SteamUserStatsStoredEvent event{1, 1};
  ASSERT_TRUE(PostSteamCallback(kSteamUserStatsStored, &event, sizeof event));
  EXPECT_EQ(RunSteamCallbacks(), 1);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_FALSE(UnregisterSteamCallback(kSteamUserStatsStored, Listen, nullptr)) << "while running: not there";
}

struct Owner {
  std::vector<uint64_t> games;
  void OnStored(const SteamUserStatsStoredEvent& event) { games.push_back(event.gameId); }
};
using StoredCallback = SteamCallback<Owner, SteamUserStatsStoredEvent, kSteamUserStatsStored>;

TEST_F(SteamUserStatsTest, ACallbackObjectTakesOnlyWholeEventsAndUnregistersWhenDestroyed) {
  ASSERT_TRUE(SteamInit());
  Owner owner;
  {
    StoredCallback callback(&owner, &Owner::OnStored);
    EXPECT_TRUE(callback.IsRegistered());
    const SteamUserStatsStoredEvent event{77, 1};
    ASSERT_TRUE(PostSteamCallback(kSteamUserStatsStored, &event, sizeof event));
    ASSERT_TRUE(PostSteamCallback(kSteamUserStatsStored, &event, sizeof event - 1));
    ASSERT_TRUE(PostSteamCallback(kSteamUserStatsStored, nullptr, 0));
    EXPECT_EQ(RunSteamCallbacks(), 3);
    EXPECT_EQ(owner.games, (std::vector<uint64_t>{77}));
  }
  const SteamUserStatsStoredEvent event{78, 1};
  ASSERT_TRUE(PostSteamCallback(kSteamUserStatsStored, &event, sizeof event));
  EXPECT_EQ(RunSteamCallbacks(), 1);
  EXPECT_EQ(owner.games.size(), 1u) << "the destroyed object was no longer registered";

  // Destroyed after the shutdown: it unregisters without complaint.
  {
    StoredCallback late(&owner, &Owner::OnStored);
    SteamShutdown();
    EXPECT_TRUE(late.IsRegistered());
    late.Unregister();
    EXPECT_FALSE(late.IsRegistered());
  }
  EXPECT_TRUE(g_warnings.empty());
}

} // namespace
} // namespace steam_user_stats_test
