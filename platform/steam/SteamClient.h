#pragma once
// The offline stand-in for the Steam client the game talks to: start-up and
// shutdown, callbacks delivered from an in-process queue, a warning hook, the
// signed-in user's Steam ID and logged-on state, the apps interface with the
// game language, the utilities' app id and the user statistics with the
// app's achievement list. Nothing leaves the process. Behaviour comes from one config record that
// tests set directly and the program fills from "Platform.Steam.*" entries.
//
// Thread rules: the config record and the queue are locked; callbacks run on
// the thread that calls RunCallbacks, outside the lock, so a callback may
// post another (it runs on the next RunCallbacks).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::steam {

// The Steam ID with every field 0: nobody signed in.
constexpr uint64_t kEmptySteamId = 0;
// An individual account in the public universe, account number 1.
constexpr uint64_t kDefaultSteamId = 0x0110000100000001ull;
constexpr uint32_t kDefaultAppId = 1000;

// One achievement of the app as the client lists it.
struct SteamAchievementConfig {
  std::string name;
  bool achieved = false;
};

struct SteamConfig {
  // Init answers false, as it does when no client runs.
  bool initFails = false;
  // kEmptySteamId means no user.
  uint64_t steamId = kDefaultSteamId;
  uint32_t appId = kDefaultAppId;
  // Without the apps interface GetSteamApps answers null.
  bool hasApps = true;
  // Without a language GetCurrentGameLanguage answers null.
  bool hasGameLanguage = true;
  std::string gameLanguage = "english";
  // The user's logged-on state (SteamUser::BLoggedOn).
  bool loggedOn = true;
  // Without user statistics GetSteamUserStats answers null.
  bool hasUserStats = true;
  // The result code a stats request is answered with (1: OK).
  int32_t statsResult = 1;
  // StoreStats answers false and reports nothing stored.
  bool storeStatsFails = false;
  // The app's achievements in the client's order; setting the config resets
  // what SetAchievement changed.
  std::vector<SteamAchievementConfig> achievements;
};

void SetSteamConfig(const SteamConfig& config);
SteamConfig GetSteamConfig();
// Takes "Platform.Steam.InitFails", "Platform.Steam.SteamId" (decimal; 0 or
// empty for none), "Platform.Steam.AppId", "Platform.Steam.Apps" and
// "Platform.Steam.GameLanguage" (empty: no language), "Platform.Steam.LoggedOn",
// "Platform.Steam.StatsResult" and "Platform.Steam.Achievements" (names
// separated by commas, an achieved one ending in '*'; empty for none).
// Booleans are "true", "1", "false" or "0". False, with nothing changed, for
// another key or a value that does not parse.
bool ApplySteamConfigEntry(std::string_view key, std::string_view value);

// Severity 0 is a message, 1 a warning.
using SteamWarningHook = void (*)(int32_t severity, const char* text);

// True when the client started (again after a shutdown); calling it while
// started answers true and changes nothing.
bool SteamInit();
// Drops the queue, the listeners and the interfaces. Shutting down a client that never
// started is a contract breach the hook hears about.
void SteamShutdown();
bool IsSteamRunning();
// The hook that hears the client's warnings; null stops them.
void SetSteamWarningHook(SteamWarningHook hook);

using SteamCallbackFunction = void (*)(int32_t kind, const void* data, uint32_t size, void* context);
// One listener per kind and function; registering it twice is refused.
bool RegisterSteamCallback(int32_t kind, SteamCallbackFunction function, void* context);
// While the client is stopped, unregistering is accepted (true) whether or not
// the listener is still there: the shutdown dropped every listener, and the
// owners of callback objects unregister them after it.
bool UnregisterSteamCallback(int32_t kind, SteamCallbackFunction function, void* context);
// Queues an event for the kind's listeners (the bytes are copied). Refused
// while the client is not running.
bool PostSteamCallback(int32_t kind, const void* data, uint32_t size);
// Delivers every event queued before the call, oldest first; answers how many
// were taken. Calling it while the client is not running is a warning.
int32_t RunSteamCallbacks();

// The callbacks of the user statistics, by kind, with the bytes each event
// carries. Listeners get exactly these sizes from the client; a listener
// still checks the size, since any caller may post any bytes under a kind.
constexpr int32_t kSteamUserStatsReceived = 1101;
constexpr int32_t kSteamUserStatsStored = 1102;
constexpr int32_t kSteamUserAchievementStored = 1103;
// Result code of a request that succeeded.
constexpr int32_t kSteamResultOk = 1;
constexpr uint32_t kSteamAchievementNameBytes = 128;

struct SteamUserStatsReceivedEvent {
  uint64_t gameId;
  int32_t result;
  uint64_t steamId;
};

struct SteamUserStatsStoredEvent {
  uint64_t gameId;
  int32_t result;
};

// The name is zero-terminated unless it fills all 128 bytes.
struct SteamUserAchievementStoredEvent {
  uint64_t gameId;
  uint8_t groupAchievement; // 0 or 1
  char achievementName[kSteamAchievementNameBytes];
  uint32_t currentProgress;
  uint32_t maximumProgress;
};

class SteamUser {
public:
  uint64_t GetSteamID() const;
  bool BLoggedOn() const;
};

class SteamApps {
public:
  // Null without a configured language; the text lives until the config
  // changes or the client shuts down.
  const char* GetCurrentGameLanguage() const;
  uint32_t GetAppID() const;
};

class SteamUtils {
public:
  uint32_t GetAppID() const;
};

// Requests are answered through the callback queue: a stats request by one
// received-event on the next RunSteamCallbacks, a store by one stored-event
// and one achievement-stored event per achievement set since the last store.
// Every call may come from any thread.
class SteamUserStats {
public:
  // False, with nothing queued, while the user is not logged on.
  bool RequestCurrentStats();
  uint32_t GetNumAchievements() const;
  // Null for an index past the list; the text lives until the config
  // changes or the client shuts down.
  const char* GetAchievementName(uint32_t index) const;
  // False, with *achieved untouched, for a name the app does not list.
  bool GetAchievement(const char* name, bool* achieved) const;
  // Marks the achievement achieved, to be reported by the next store. False
  // for a name the app does not list.
  bool SetAchievement(const char* name);
  bool StoreStats();
};

// What the user statistics were asked, in order, since the config was last
// set (setting it clears the record).
struct SteamUserStatsRecord {
  int32_t requests = 0;
  std::vector<std::string> setAchievements;
  int32_t stores = 0;
};
SteamUserStatsRecord GetSteamUserStatsRecord();

// Null while the client is not running (and, for the apps interface and the
// user statistics, when the config says they are absent).
SteamUser* GetSteamUser();
SteamApps* GetSteamApps();
SteamUtils* GetSteamUtils();
SteamUserStats* GetSteamUserStats();

} // namespace platform::steam
