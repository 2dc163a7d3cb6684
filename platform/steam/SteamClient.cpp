// This file implements the offline Steam client stand-in.
#include "platform/steam/SteamClient.h"

#include <charconv>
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

SteamUser g_user;
SteamApps g_apps;

} // namespace

void SetSteamConfig(const SteamConfig& config) {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  state.config = config;
  state.language = config.gameLanguage;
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
  return false;
}

bool PostSteamCallback(int32_t kind, const void* data, uint32_t size) {
  if (!data && size > 0) return false;
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.running) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  state.queue.push_back(Event{kind, std::vector<unsigned char>(bytes, bytes + size)});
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

SteamUser* GetSteamUser() { return IsSteamRunning() ? &g_user : nullptr; }

SteamApps* GetSteamApps() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.running && state.config.hasApps ? &g_apps : nullptr;
}

} // namespace platform::steam
