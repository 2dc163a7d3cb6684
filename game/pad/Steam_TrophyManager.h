#pragma once
// The Steam achievement bridge: the one place where the game's achievements
// meet the Steam user statistics. It keeps the app's achievement list as
// Steam reports it, turns the game's achievement ids 1 to 41 into Steam API
// names and unlocks an achievement by setting it and storing the statistics.
// Builds on the Steam client stand-in (platform/steam).
//
// Exactly one instance: the program entry makes and starts it once Steam has
// started and destroys it after Steam has shut down.
//
// Threads: the instance is made, started and destroyed on the main thread,
// and its three handlers run there inside the per-frame callback run;
// UnlockTrophy may come from any thread (the achievement manager calls it
// from its worker). A received list replaces the old one under a lock that
// UnlockTrophy shares; the ready flag is atomic and set after the list is in
// place. Nothing is logged and no failure is reported beyond the answers.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/steam/SteamCallback.h"
#include "platform/steam/SteamClient.h"

// The game's achievement ids run from 1 to this; id n is named
// kAchievementNamePrefix followed by n - 1 in two decimal digits.
constexpr int32_t kAchievementCount = 41;
constexpr const char* kAchievementNamePrefix = "ACHIEVEMENT_PYRN_ACHIEVEMENTS_";
// When exactly this many achievements are achieved, the first one (id 1) is
// unlocked too: it stands for having all the others.
constexpr int32_t kAchievedCountForFirst = 40;
constexpr int32_t kFirstAchievementId = 1;

// The process-wide map from achievement id to Steam API name. Names are only
// ever added, never changed or removed, so a name found stays valid for the
// life of the process. Any thread.
class AchievementNameTable {
public:
  // An id already present keeps its name.
  void Insert(int32_t id, const std::string& name);
  // Null for an id without a name.
  const std::string* Find(int32_t id) const;
  uint32_t Size() const;

private:
  mutable std::mutex mutex_;
  std::unordered_map<int32_t, std::string> names_;
};

// Made empty on the first call (safe against concurrent first calls); lives
// until the process ends.
AchievementNameTable& GetAchievementNameTable();
// Puts the 41 names in, ids ascending; running it again changes nothing.
void RegisterAchievementNames(AchievementNameTable& table);

class Steam_TrophyManager {
public:
  struct AchievementEntry {
    std::string name;
    bool achieved = false;
  };

  // Registers the three callbacks; reports no failure.
  Steam_TrophyManager();
  // The callbacks go in reverse order, each only if still registered.
  ~Steam_TrophyManager() = default;
  Steam_TrophyManager(const Steam_TrophyManager&) = delete;
  Steam_TrophyManager& operator=(const Steam_TrophyManager&) = delete;

  // Makes the instance on the first call (and fills the name table), then
  // answers it.
  static Steam_TrophyManager* GetInstance();
  // Destroys the stored instance, if any, and clears the pointer. Only once
  // no other thread can still call in (the achievement manager's worker has
  // been joined by then).
  static void DestroyInstance();
  // Whether an instance is stored, without making one.
  static bool HasInstance();

  // Reads the app id and requests the user's statistics.
  void Initialize();
  // Requests the current statistics when the user statistics and the user
  // exist and the user is logged on; otherwise nothing.
  void RequestStats();
  bool IsStatsReady() const { return statsReady_.load(std::memory_order_acquire); }
  // False while the statistics have not arrived, for an id without a name,
  // and for a name the app does not list; true without a Steam call for an
  // achieved one; otherwise the result of storing the statistics after
  // setting the achievement. The entry turns achieved only when Steam reports
  // it stored.
  bool UnlockTrophy(int32_t id);

  void OnUserStatsReceived(const platform::steam::SteamUserStatsReceivedEvent& event);
  void OnUserStatsStored(const platform::steam::SteamUserStatsStoredEvent& event);
  void OnUserAchievementStored(const platform::steam::SteamUserAchievementStoredEvent& event);

  uint32_t GetApplicationId() const { return applicationId_; }
  // A copy of the list, taken under its lock.
  std::vector<AchievementEntry> GetEntries() const;
  bool AreCallbacksRegistered() const;

  // Other names the game's code uses for the same operations.
  void Init() { Initialize(); }
  bool IsReady() const { return IsStatsReady(); }
  bool Unlock(int32_t id) { return UnlockTrophy(id); }
  static AchievementNameTable& GetAchievementIdTable() { return GetAchievementNameTable(); }
  static void FillAchievementIdTable() { RegisterAchievementNames(GetAchievementNameTable()); }

private:
  // Counts the achieved entries; the caller holds the lock.
  int32_t CountAchievedLocked() const;

  std::atomic<bool> statsReady_{false};
  // Written by Initialize and read by the handlers, all on the main thread.
  uint32_t applicationId_ = 0;
  mutable std::mutex entriesMutex_;
  std::vector<AchievementEntry> entries_;

  platform::steam::SteamCallback<Steam_TrophyManager, platform::steam::SteamUserStatsReceivedEvent,
                                 platform::steam::kSteamUserStatsReceived>
      userStatsReceived_{this, &Steam_TrophyManager::OnUserStatsReceived};
  platform::steam::SteamCallback<Steam_TrophyManager, platform::steam::SteamUserStatsStoredEvent,
                                 platform::steam::kSteamUserStatsStored>
      userStatsStored_{this, &Steam_TrophyManager::OnUserStatsStored};
  platform::steam::SteamCallback<Steam_TrophyManager, platform::steam::SteamUserAchievementStoredEvent,
                                 platform::steam::kSteamUserAchievementStored>
      userAchievementStored_{this, &Steam_TrophyManager::OnUserAchievementStored};
};

// The program entry's names for making and starting the bridge.
inline Steam_TrophyManager* GetSteamTrophyManager() { return Steam_TrophyManager::GetInstance(); }
inline void StartSteamTrophyManager(Steam_TrophyManager* manager) { manager->Initialize(); }
