// Tests of the Steam achievement bridge against the Steam client stand-in:
// the name table, readiness, unlocking with its answers and what reaches
// Steam, the first achievement granted at 40, callbacks for other apps or
// with failed results, repeated answers, and unlocks from another thread.
#include "game/pad/Steam_TrophyManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/steam/SteamClient.h"

namespace steam_trophy_manager_test {
namespace {

namespace steam = platform::steam;

constexpr uint32_t kAppId = 570;

std::string NameOf(int32_t id) {
  const int32_t n = id - 1;
  return std::string("ACHIEVEMENT_PYRN_ACHIEVEMENTS_") + static_cast<char>('0' + n / 10) +
         static_cast<char>('0' + n % 10);
}

// The game's 41 achievements as Steam lists them, the given ids achieved.
std::vector<steam::SteamAchievementConfig> GameAchievements(const std::set<int32_t>& achieved) {
  std::vector<steam::SteamAchievementConfig> list;
  for (int32_t id = 1; id <= kAchievementCount; ++id)
    list.push_back({NameOf(id), achieved.count(id) != 0});
  return list;
}

std::set<int32_t> AllBut(std::set<int32_t> missing) {
  std::set<int32_t> ids;
  for (int32_t id = 1; id <= kAchievementCount; ++id)
    if (!missing.count(id)) ids.insert(id);
  return ids;
}

class SteamTrophyManager : public ::testing::Test {
protected:
  void TearDown() override {
    Steam_TrophyManager::DestroyInstance();
    if (steam::IsSteamRunning()) steam::SteamShutdown();
    steam::SetSteamConfig(steam::SteamConfig{});
  }

  // Starts Steam with the config, makes and starts the bridge, and runs the
  // callbacks once, as the first frame does.
  Steam_TrophyManager* Start(steam::SteamConfig config) {
    config.appId = kAppId;
    steam::SetSteamConfig(config);
    EXPECT_TRUE(steam::SteamInit());
    Steam_TrophyManager* bridge = GetSteamTrophyManager();
    StartSteamTrophyManager(bridge);
    steam::RunSteamCallbacks();
    return bridge;
  }
  Steam_TrophyManager* StartWith(const std::set<int32_t>& achieved) {
    steam::SteamConfig config;
    config.achievements = GameAchievements(achieved);
    return Start(config);
  }

  static steam::SteamUserStatsRecord Sent() { return steam::GetSteamUserStatsRecord(); }
};

TEST_F(SteamTrophyManager, TheNameTableHoldsTheFortyOneNamesOnce) {
  Steam_TrophyManager* first = Steam_TrophyManager::GetInstance();
  EXPECT_EQ(Steam_TrophyManager::GetInstance(), first);
  EXPECT_TRUE(Steam_TrophyManager::HasInstance());
  AchievementNameTable& table = Steam_TrophyManager::GetAchievementIdTable();
  EXPECT_EQ(&table, &GetAchievementNameTable());
  EXPECT_EQ(table.Size(), 41u);
  struct Case {
    int32_t id;
    const char* name;
  } cases[] = {{1, "ACHIEVEMENT_PYRN_ACHIEVEMENTS_00"},
               {2, "ACHIEVEMENT_PYRN_ACHIEVEMENTS_01"},
               {11, "ACHIEVEMENT_PYRN_ACHIEVEMENTS_10"},
               {41, "ACHIEVEMENT_PYRN_ACHIEVEMENTS_40"},
               {0, nullptr},
               {-1, nullptr},
               {42, nullptr}};
  for (const Case& c : cases) {
    const std::string* name = table.Find(c.id);
    if (!c.name) {
      EXPECT_EQ(name, nullptr) << c.id;
    } else {
      ASSERT_NE(name, nullptr) << c.id;
      EXPECT_EQ(*name, c.name);
    }
  }
  const std::string* kept = table.Find(7);
  Steam_TrophyManager::FillAchievementIdTable();
  EXPECT_EQ(table.Size(), 41u);
  EXPECT_EQ(table.Find(7), kept) << "filling again keeps every entry";
}

TEST_F(SteamTrophyManager, DestroyingWorksOnTheStoredInstanceAndToleratesNone) {
  Steam_TrophyManager::DestroyInstance();
  EXPECT_FALSE(Steam_TrophyManager::HasInstance());
  Steam_TrophyManager::GetInstance();
  Steam_TrophyManager::GetInstance()->DestroyInstance();
  EXPECT_FALSE(Steam_TrophyManager::HasInstance());
  Steam_TrophyManager::DestroyInstance();
  EXPECT_FALSE(Steam_TrophyManager::HasInstance());
}

TEST_F(SteamTrophyManager, WithoutStatisticsNothingUnlocksAndNothingIsSent) {
  struct Case {
    const char* what;
    bool loggedOn;
    bool hasUserStats;
    int32_t result;
    int32_t expectedRequests;
  } cases[] = {
      {"not logged on", false, true, 1, 0},
      {"no user statistics", true, false, 1, 0},
      {"a failed answer", true, true, 2, 1},
      {"an answer with result 0", true, true, 0, 1},
  };
  for (const Case& c : cases) {
    steam::SteamConfig config;
    config.loggedOn = c.loggedOn;
    config.hasUserStats = c.hasUserStats;
    config.statsResult = c.result;
    config.achievements = GameAchievements(AllBut({1}));
    Steam_TrophyManager* bridge = Start(config);
    EXPECT_EQ(bridge->GetApplicationId(), kAppId) << c.what;
    EXPECT_EQ(Sent().requests, c.expectedRequests) << c.what;
    EXPECT_FALSE(bridge->IsStatsReady()) << c.what;
    EXPECT_TRUE(bridge->GetEntries().empty()) << c.what;
    EXPECT_FALSE(bridge->UnlockTrophy(2)) << c.what;
    EXPECT_TRUE(Sent().setAchievements.empty()) << c.what;
    EXPECT_EQ(Sent().stores, 0) << c.what;
    Steam_TrophyManager::DestroyInstance();
    steam::SteamShutdown();
  }
}

TEST_F(SteamTrophyManager, AnswersForAnotherAppOrOfTheWrongSizeAreIgnored) {
  steam::SteamConfig config;
  config.loggedOn = false; // no answer of its own: only the posted ones
  config.achievements = GameAchievements({});
  Steam_TrophyManager* bridge = Start(config);
  const steam::SteamUserStatsReceivedEvent otherApp{kAppId + 1, steam::kSteamResultOk, steam::kDefaultSteamId};
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserStatsReceived, &otherApp, sizeof otherApp));
  // The app id goes in whole: one with high bits set is another app.
  const steam::SteamUserStatsReceivedEvent highBits{kAppId | (1ull << 32), steam::kSteamResultOk, 0};
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserStatsReceived, &highBits, sizeof highBits));
  const steam::SteamUserStatsReceivedEvent ours{kAppId, steam::kSteamResultOk, 0};
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserStatsReceived, &ours, sizeof ours - 1));
  steam::RunSteamCallbacks();
  EXPECT_FALSE(bridge->IsStatsReady());
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserStatsReceived, &ours, sizeof ours));
  steam::RunSteamCallbacks();
  EXPECT_TRUE(bridge->IsStatsReady());
  EXPECT_EQ(bridge->GetEntries().size(), 41u);
}

TEST_F(SteamTrophyManager, TheListArrivesInSteamsOrderWithItsStates) {
  Steam_TrophyManager* bridge = StartWith({3, 41});
  EXPECT_TRUE(bridge->IsReady());
  const std::vector<Steam_TrophyManager::AchievementEntry> entries = bridge->GetEntries();
  ASSERT_EQ(entries.size(), 41u);
  for (int32_t id = 1; id <= 41; ++id) {
    EXPECT_EQ(entries[id - 1].name, NameOf(id));
    EXPECT_EQ(entries[id - 1].achieved, id == 3 || id == 41) << id;
  }
  EXPECT_TRUE(Sent().setAchievements.empty()) << "two achieved: nothing granted";
}

TEST_F(SteamTrophyManager, AnAchievedAchievementAnswersTrueAndSendsNothing) {
  Steam_TrophyManager* bridge = StartWith({5});
  EXPECT_TRUE(bridge->UnlockTrophy(5));
  EXPECT_TRUE(Sent().setAchievements.empty());
  EXPECT_EQ(Sent().stores, 0);
}

TEST_F(SteamTrophyManager, AnUnlockSetsStoresAndTurnsAchievedOnlyWhenSteamReportsIt) {
  Steam_TrophyManager* bridge = StartWith({});
  EXPECT_TRUE(bridge->Unlock(3));
  EXPECT_TRUE(bridge->UnlockTrophy(3)) << "not yet reported: sent again";
  EXPECT_FALSE(bridge->GetEntries()[2].achieved);
  EXPECT_EQ(Sent().setAchievements, (std::vector<std::string>{NameOf(3), NameOf(3)}));
  EXPECT_EQ(Sent().stores, 2);

  steam::RunSteamCallbacks();
  EXPECT_TRUE(bridge->GetEntries()[2].achieved);
  EXPECT_TRUE(bridge->UnlockTrophy(3));
  EXPECT_EQ(Sent().stores, 2) << "achieved now: nothing more sent";
}

TEST_F(SteamTrophyManager, TheStoresAnswerIsPassedBack) {
  steam::SteamConfig config;
  config.storeStatsFails = true;
  config.achievements = GameAchievements({});
  Steam_TrophyManager* bridge = Start(config);
  EXPECT_FALSE(bridge->UnlockTrophy(9));
  EXPECT_EQ(Sent().setAchievements, (std::vector<std::string>{NameOf(9)}));
  EXPECT_EQ(Sent().stores, 1);
}

TEST_F(SteamTrophyManager, IdsWithoutANameAndNamesSteamDoesNotListAnswerFalse) {
  steam::SteamConfig config;
  config.achievements = GameAchievements({});
  config.achievements.erase(config.achievements.begin() + 6); // id 7
  config.achievements.push_back({"SOMETHING_ELSE", false});
  Steam_TrophyManager* bridge = Start(config);
  ASSERT_TRUE(bridge->IsStatsReady());
  for (const int32_t id : {7, 0, -1, 42, INT32_MIN, INT32_MAX})
    EXPECT_FALSE(bridge->UnlockTrophy(id)) << id;
  EXPECT_TRUE(Sent().setAchievements.empty());
  EXPECT_EQ(Sent().stores, 0);
}

TEST_F(SteamTrophyManager, FortyOfFortyOneAchievedGrantsTheFirstOnceOnArrival) {
  Steam_TrophyManager* bridge = StartWith(AllBut({1}));
  EXPECT_EQ(Sent().setAchievements, (std::vector<std::string>{NameOf(1)}));
  EXPECT_EQ(Sent().stores, 1);
  // Steam reports it stored: 41 achieved now, so nothing more.
  steam::RunSteamCallbacks();
  EXPECT_TRUE(bridge->GetEntries()[0].achieved);
  EXPECT_TRUE(bridge->UnlockTrophy(1));
  EXPECT_EQ(Sent().stores, 1);
}

TEST_F(SteamTrophyManager, FortyAchievedWithTheFirstAmongThemSendsNothing) {
  StartWith(AllBut({5}));
  EXPECT_TRUE(Sent().setAchievements.empty());
  EXPECT_EQ(Sent().stores, 0);
}

TEST_F(SteamTrophyManager, AllFortyOneAchievedSendsNothing) {
  Steam_TrophyManager* bridge = StartWith(AllBut({}));
  EXPECT_TRUE(bridge->IsStatsReady());
  EXPECT_TRUE(Sent().setAchievements.empty());
  EXPECT_EQ(Sent().stores, 0);
}

TEST_F(SteamTrophyManager, TheFortiethStoredAchievementGrantsTheFirst) {
  Steam_TrophyManager* bridge = StartWith(AllBut({1, 2}));
  ASSERT_TRUE(Sent().setAchievements.empty());
  ASSERT_TRUE(bridge->UnlockTrophy(2));
  steam::RunSteamCallbacks(); // id 2 reported: 40 achieved, so id 1 follows
  EXPECT_EQ(Sent().setAchievements, (std::vector<std::string>{NameOf(2), NameOf(1)}));
  steam::RunSteamCallbacks(); // id 1 reported: 41, nothing more
  EXPECT_EQ(Sent().stores, 2);
  EXPECT_TRUE(bridge->GetEntries()[0].achieved);
}

TEST_F(SteamTrophyManager, StoredReportsForAnotherAppOrAnUnknownNameChangeNothing) {
  Steam_TrophyManager* bridge = StartWith(AllBut({1, 2}));
  steam::SteamUserAchievementStoredEvent event{};
  const std::string name = NameOf(2);
  std::memcpy(event.achievementName, name.data(), name.size());
  event.gameId = kAppId + 1;
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserAchievementStored, &event, sizeof event));
  // A name filling every byte without a terminator is read no further.
  steam::SteamUserAchievementStoredEvent unknown{};
  unknown.gameId = kAppId;
  std::memset(unknown.achievementName, 'A', sizeof unknown.achievementName);
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserAchievementStored, &unknown, sizeof unknown));
  steam::RunSteamCallbacks();
  EXPECT_FALSE(bridge->GetEntries()[1].achieved);
  EXPECT_TRUE(Sent().setAchievements.empty());

  event.gameId = kAppId;
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserAchievementStored, &event, sizeof event));
  steam::RunSteamCallbacks();
  EXPECT_TRUE(bridge->GetEntries()[1].achieved);
  EXPECT_EQ(Sent().setAchievements, (std::vector<std::string>{NameOf(1)}));
}

TEST_F(SteamTrophyManager, ASecondAnswerReplacesTheListInsteadOfAddingToIt) {
  // Twenty achieved, answered twice: appended, the count would reach 40 and
  // grant the first achievement.
  std::set<int32_t> twenty;
  for (int32_t id = 2; id <= 21; ++id)
    twenty.insert(id);
  Steam_TrophyManager* bridge = StartWith(twenty);
  bridge->RequestStats();
  steam::RunSteamCallbacks();
  EXPECT_EQ(Sent().requests, 2);
  EXPECT_EQ(bridge->GetEntries().size(), 41u);
  EXPECT_TRUE(Sent().setAchievements.empty());
  EXPECT_EQ(Sent().stores, 0);
}

TEST_F(SteamTrophyManager, DestroyedAfterSteamShutdownItsCallbacksAreGone) {
  Steam_TrophyManager* bridge = StartWith(AllBut({1, 2}));
  EXPECT_TRUE(bridge->AreCallbacksRegistered());
  steam::SteamShutdown();
  Steam_TrophyManager::GetInstance()->DestroyInstance();
  EXPECT_FALSE(Steam_TrophyManager::HasInstance());
  // A new start answers nobody: the old callbacks went with the instance.
  ASSERT_TRUE(steam::SteamInit());
  const steam::SteamUserStatsReceivedEvent ours{kAppId, steam::kSteamResultOk, 0};
  ASSERT_TRUE(steam::PostSteamCallback(steam::kSteamUserStatsReceived, &ours, sizeof ours));
  EXPECT_EQ(steam::RunSteamCallbacks(), 1);
  EXPECT_TRUE(Sent().setAchievements.empty());
}

TEST_F(SteamTrophyManager, UnlocksFromAWorkerMeetRefilledListsSafely) {
  // The main thread keeps receiving the list (19 achieved, so never 40)
  // while a worker unlocks: once ready, an achieved id always answers true
  // and an id without a name false; the refills never leave a mixed list.
  std::set<int32_t> achieved;
  for (int32_t id = 3; id <= 21; ++id)
    achieved.insert(id);
  steam::SteamConfig config;
  config.achievements = GameAchievements(achieved);
  config.storeStatsFails = true; // no reports: the list changes only by refills
  config.appId = kAppId;
  steam::SetSteamConfig(config);
  ASSERT_TRUE(steam::SteamInit());
  Steam_TrophyManager* bridge = Steam_TrophyManager::GetInstance();
  bridge->Initialize();

  std::atomic<bool> done{false};
  std::atomic<int32_t> achievedAnswers{0};
  std::atomic<int32_t> wrongAnswers{0};
  std::thread worker([&] {
    while (!done.load()) {
      Steam_TrophyManager* instance = Steam_TrophyManager::GetInstance();
      const bool ready = instance->IsStatsReady(); // never turns back
      const bool answer = instance->UnlockTrophy(5);
      if (answer) achievedAnswers.fetch_add(1);
      if (ready && !answer) wrongAnswers.fetch_add(1);
      if (instance->UnlockTrophy(42)) wrongAnswers.fetch_add(1);
      instance->UnlockTrophy(30); // sent while Steam lists it unachieved
    }
  });
  for (int32_t pass = 0; pass < 200; ++pass) {
    steam::RunSteamCallbacks();
    bridge->RequestStats();
    const std::vector<Steam_TrophyManager::AchievementEntry> entries = bridge->GetEntries();
    ASSERT_EQ(entries.size(), 41u);
    EXPECT_TRUE(entries[4].achieved);
  }
  while (achievedAnswers.load() == 0)
    std::this_thread::yield();
  done.store(true);
  worker.join();
  EXPECT_EQ(wrongAnswers.load(), 0);
  for (const std::string& name : Sent().setAchievements)
    EXPECT_EQ(name, NameOf(30));
}

} // namespace
} // namespace steam_trophy_manager_test
