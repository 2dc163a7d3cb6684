#pragma once
// The offline stand-in for the Steam client the game talks to: start-up and
// shutdown, callbacks delivered from an in-process queue, a warning hook, the
// signed-in user's Steam ID and the apps interface with the game language.
// Nothing leaves the process. Behaviour comes from one config record that
// tests set directly and the program fills from "Platform.Steam.*" entries.
//
// Thread rules: the config record and the queue are locked; callbacks run on
// the thread that calls RunCallbacks, outside the lock, so a callback may
// post another (it runs on the next RunCallbacks).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::steam {

// The Steam ID with every field 0: nobody signed in.
constexpr uint64_t kEmptySteamId = 0;
// An individual account in the public universe, account number 1.
constexpr uint64_t kDefaultSteamId = 0x0110000100000001ull;
constexpr uint32_t kDefaultAppId = 1000;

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
};

void SetSteamConfig(const SteamConfig& config);
SteamConfig GetSteamConfig();
// Takes "Platform.Steam.InitFails", "Platform.Steam.SteamId" (decimal; 0 or
// empty for none), "Platform.Steam.AppId", "Platform.Steam.Apps" and
// "Platform.Steam.GameLanguage" (empty: no language). Booleans are "true",
// "1", "false" or "0". False, with nothing changed, for another key or a
// value that does not parse.
bool ApplySteamConfigEntry(std::string_view key, std::string_view value);

// Severity 0 is a message, 1 a warning.
using SteamWarningHook = void (*)(int32_t severity, const char* text);

// True when the client started (again after a shutdown); calling it while
// started answers true and changes nothing.
bool SteamInit();
// Drops the queue and the interfaces. Shutting down a client that never
// started is a contract breach the hook hears about.
void SteamShutdown();
bool IsSteamRunning();
// The hook that hears the client's warnings; null stops them.
void SetSteamWarningHook(SteamWarningHook hook);

using SteamCallbackFunction = void (*)(int32_t kind, const void* data, uint32_t size, void* context);
// One listener per kind and function; registering it twice is refused.
bool RegisterSteamCallback(int32_t kind, SteamCallbackFunction function, void* context);
bool UnregisterSteamCallback(int32_t kind, SteamCallbackFunction function, void* context);
// Queues an event for the kind's listeners (the bytes are copied). Refused
// while the client is not running.
bool PostSteamCallback(int32_t kind, const void* data, uint32_t size);
// Delivers every event queued before the call, oldest first; answers how many
// were taken. Calling it while the client is not running is a warning.
int32_t RunSteamCallbacks();

class SteamUser {
public:
  uint64_t GetSteamID() const;
};

class SteamApps {
public:
  // Null without a configured language; the text lives until the config
  // changes or the client shuts down.
  const char* GetCurrentGameLanguage() const;
  uint32_t GetAppID() const;
};

// Null while the client is not running (and, for the apps interface, when
// the config says it is absent).
SteamUser* GetSteamUser();
SteamApps* GetSteamApps();

} // namespace platform::steam
