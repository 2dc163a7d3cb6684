// This file implements the offline Steam client stand-in.
#include "platform/steam/SteamClient.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace platform::steam {

namespace {

struct Event {
  int32_t kind;
  std::vector<unsigned char> bytes;
};

struct Listener {
  int32_t kind;
  SteamCallbackFunction function;
  void* context;
};

struct ClientState {
  std::mutex mutex;
  SteamConfig config;
  // The language text handed out; replaced only under the lock.
  std::string language;
  bool running = false;
  SteamWarningHook hook = nullptr;
  std::deque<Event> queue;
  std::vector<Listener> listeners;
  // The app's achievements as the user statistics hold them now.
  std::vector<SteamAchievementConfig> achievements;
  // Indices of the achievements set since the last store, each once.
  std::vector<size_t> unstored;
  SteamUserStatsRecord record;
};

ClientState& State() {
  static auto* state = new ClientState; // immortal: exit-time code may ask
  return *state;
}

void Warn(SteamWarningHook hook, const char* text) {
  if (hook) hook(1, text);
}

bool ParseBool(std::string_view value, bool& out) {
  if (value == "true" || value == "1") {
    out = true;
    return true;
  }
  if (value == "false" || value == "0") {
    out = false;
    return true;
  }
  return false;
}

template <class T> bool ParseNumber(std::string_view value, T& out) {
  if (value.empty()) {
    out = 0;
    return true;
  }
  T parsed{};
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size()) return false;
  out = parsed;
  return true;
}

// Splits "A,B*,C" into achievements; an empty name is refused.
bool ParseAchievements(std::string_view value, std::vector<SteamAchievementConfig>& out) {
  std::vector<SteamAchievementConfig> parsed;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    std::string_view token = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    SteamAchievementConfig achievement;
    if (!token.empty() && token.back() == '*') {
      achievement.achieved = true;
      token.remove_suffix(1);
    }
    if (token.empty()) return false;
    achievement.name.assign(token);
    parsed.push_back(std::move(achievement));
    if (comma != std::string_view::npos && value.empty()) return false; // a trailing comma
  }
  out = std::move(parsed);
  return true;
}

// The caller holds the lock and has checked that the client runs.
void Enqueue(ClientState& state, int32_t kind, const void* data, uint32_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  state.queue.push_back(Event{kind, std::vector<unsigned char>(bytes, bytes + size)});
}

// The caller holds the lock; the index of the named achievement or -1.
int64_t FindAchievement(const ClientState& state, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < state.achievements.size(); ++i)
    if (state.achievements[i].name == name) return static_cast<int64_t>(i);
  return -1;
}

SteamUser g_user;
SteamApps g_apps;
SteamUtils g_utils;
SteamUserStats g_userStats;

} // namespace

void SetSteamConfig(const SteamConfig& config) {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  state.config = config;
  state.language = config.gameLanguage;
  state.achievements = config.achievements;
  state.unstored.clear();
  state.record = SteamUserStatsRecord{};
}

SteamConfig GetSteamConfig() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.config;
}

bool ApplySteamConfigEntry(std::string_view key, std::string_view value) {
  constexpr std::string_view kPrefix = "Platform.Steam.";
  if (key.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view name = key.substr(kPrefix.size());
  SteamConfig config = GetSteamConfig();
  bool ok = false;
  if (name == "InitFails") {
    ok = ParseBool(value, config.initFails);
  } else if (name == "SteamId") {
    ok = ParseNumber(value, config.steamId);
  } else if (name == "AppId") {
    ok = ParseNumber(value, config.appId);
  } else if (name == "Apps") {
    ok = ParseBool(value, config.hasApps);
  } else if (name == "LoggedOn") {
    ok = ParseBool(value, config.loggedOn);
  } else if (name == "StatsResult") {
    ok = ParseNumber(value, config.statsResult);
  } else if (name == "Achievements") {
    ok = ParseAchievements(value, config.achievements);
  } else if (name == "GameLanguage") {
    config.hasGameLanguage = !value.empty();
    config.gameLanguage.assign(value);
    ok = true;
  }
  if (ok) SetSteamConfig(config);
  return ok;
}

bool SteamInit() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.running) return true;
  if (state.config.initFails) {
    if (state.hook) state.hook(0, "Steam client is not running");
    return false;
  }
  state.running = true;
  return true;
}

void SteamShutdown() {
  ClientState& state = State();
  SteamWarningHook hook = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (state.running) {
      state.running = false;
      state.queue.clear();
      state.listeners.clear();
      return;
    }
    hook = state.hook;
  }
  Warn(hook, "SteamShutdown without a running client");
}

bool IsSteamRunning() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.running;
}

void SetSteamWarningHook(SteamWarningHook hook) {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  state.hook = hook;
}

bool RegisterSteamCallback(int32_t kind, SteamCallbackFunction function, void* context) {
  if (!function) return false;
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  for (const Listener& listener : state.listeners)
    if (listener.kind == kind && listener.function == function && listener.context == context) return false;
  state.listeners.push_back(Listener{kind, function, context});
  return true;
}

bool UnregisterSteamCallback(int32_t kind, SteamCallbackFunction function, void* context) {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  for (auto it = state.listeners.begin(); it != state.listeners.end(); ++it) {
    if (it->kind == kind && it->function == function && it->context == context) {
      state.listeners.erase(it);
      return true;
    }
  }
  return !state.running;
}

bool PostSteamCallback(int32_t kind, const void* data, uint32_t size) {
  if (!data && size > 0) return false;
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.running) return false;
  Enqueue(state, kind, data, size);
  return true;
}

int32_t RunSteamCallbacks() {
  ClientState& state = State();
  std::deque<Event> events;
  std::vector<Listener> listeners;
  SteamWarningHook hook = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (!state.running) {
      hook = state.hook;
    } else {
      events.swap(state.queue);
      listeners = state.listeners;
    }
  }
  if (hook) {
    Warn(hook, "RunSteamCallbacks without a running client");
    return 0;
  }
  for (const Event& event : events)
    for (const Listener& listener : listeners)
      if (listener.kind == event.kind)
        listener.function(event.kind, event.bytes.data(), static_cast<uint32_t>(event.bytes.size()), listener.context);
  return static_cast<int32_t>(events.size());
}

uint64_t SteamUser::GetSteamID() const { return GetSteamConfig().steamId; }

const char* SteamApps::GetCurrentGameLanguage() const {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.running && state.config.hasGameLanguage ? state.language.c_str() : nullptr;
}

uint32_t SteamApps::GetAppID() const { return GetSteamConfig().appId; }

bool SteamUser::BLoggedOn() const { return GetSteamConfig().loggedOn; }

uint32_t SteamUtils::GetAppID() const { return GetSteamConfig().appId; }

bool SteamUserStats::RequestCurrentStats() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  ++state.record.requests;
  if (!state.running || !state.config.loggedOn) return false;
  const SteamUserStatsReceivedEvent event{state.config.appId, state.config.statsResult, state.config.steamId};
  Enqueue(state, kSteamUserStatsReceived, &event, sizeof event);
  return true;
}

uint32_t SteamUserStats::GetNumAchievements() const {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return static_cast<uint32_t>(state.achievements.size());
}

const char* SteamUserStats::GetAchievementName(uint32_t index) const {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return index < state.achievements.size() ? state.achievements[index].name.c_str() : nullptr;
}

bool SteamUserStats::GetAchievement(const char* name, bool* achieved) const {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  const int64_t index = FindAchievement(state, name);
  if (index < 0) return false;
  if (achieved) *achieved = state.achievements[static_cast<size_t>(index)].achieved;
  return true;
}

bool SteamUserStats::SetAchievement(const char* name) {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  state.record.setAchievements.emplace_back(name ? name : "");
  const int64_t found = FindAchievement(state, name);
  if (found < 0) return false;
  const auto index = static_cast<size_t>(found);
  // Only a change is reported by the next store.
  if (!state.achievements[index].achieved) {
    state.achievements[index].achieved = true;
    state.unstored.push_back(index);
  }
  return true;
}

bool SteamUserStats::StoreStats() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  ++state.record.stores;
  if (!state.running || state.config.storeStatsFails) return false;
  const SteamUserStatsStoredEvent stored{state.config.appId, kSteamResultOk};
  Enqueue(state, kSteamUserStatsStored, &stored, sizeof stored);
  for (const size_t index : state.unstored) {
    SteamUserAchievementStoredEvent event{};
    event.gameId = state.config.appId;
    const std::string& name = state.achievements[index].name;
    std::memcpy(event.achievementName, name.data(), std::min<size_t>(name.size(), kSteamAchievementNameBytes - 1));
    Enqueue(state, kSteamUserAchievementStored, &event, sizeof event);
  }
  state.unstored.clear();
  return true;
}

SteamUserStatsRecord GetSteamUserStatsRecord() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.record;
}

SteamUser* GetSteamUser() { return IsSteamRunning() ? &g_user : nullptr; }

SteamApps* GetSteamApps() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.running && state.config.hasApps ? &g_apps : nullptr;
}

SteamUtils* GetSteamUtils() { return IsSteamRunning() ? &g_utils : nullptr; }

SteamUserStats* GetSteamUserStats() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.running && state.config.hasUserStats ? &g_userStats : nullptr;
}

} // namespace platform::steam
