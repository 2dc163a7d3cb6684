// This file implements the Steam achievement bridge and its name table.
#include "game/pad/Steam_TrophyManager.h"

#include <cstdio>
#include <cstring>

namespace {

std::atomic<Steam_TrophyManager*> g_instance{nullptr};

// Serialises making and destroying the instance; readers only load the
// pointer.
std::mutex& InstanceMutex() {
  static auto* mutex = new std::mutex; // immortal, like the name table
  return *mutex;
}

} // namespace

void AchievementNameTable::Insert(int32_t id, const std::string& name) {
  std::lock_guard lock(mutex_);
  names_.try_emplace(id, name);
}

const std::string* AchievementNameTable::Find(int32_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = names_.find(id);
  // Nodes of the map never move and names never change, so the pointer
  // outlives the lock.
  return it == names_.end() ? nullptr : &it->second;
}

uint32_t AchievementNameTable::Size() const {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(names_.size());
}

AchievementNameTable& GetAchievementNameTable() {
  static auto* table = new AchievementNameTable; // immortal: a worker may still ask at exit
  return *table;
}

void RegisterAchievementNames(AchievementNameTable& table) {
  for (int32_t id = kFirstAchievementId; id <= kAchievementCount; ++id) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(id - 1));
    table.Insert(id, std::string(kAchievementNamePrefix) + digits);
  }
}

Steam_TrophyManager::Steam_TrophyManager() = default;

Steam_TrophyManager* Steam_TrophyManager::GetInstance() {
  if (Steam_TrophyManager* instance = g_instance.load(std::memory_order_acquire)) return instance;
  std::lock_guard lock(InstanceMutex());
  Steam_TrophyManager* instance = g_instance.load(std::memory_order_relaxed);
  if (!instance) {
    instance = new Steam_TrophyManager();
    // The names are in before another thread can see the instance.
    RegisterAchievementNames(GetAchievementNameTable());
    g_instance.store(instance, std::memory_order_release);
  }
  return instance;
}

void Steam_TrophyManager::DestroyInstance() {
  std::lock_guard lock(InstanceMutex());
  delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

bool Steam_TrophyManager::HasInstance() { return g_instance.load(std::memory_order_acquire) != nullptr; }

void Steam_TrophyManager::Initialize() {
  const platform::steam::SteamUtils* utils = platform::steam::GetSteamUtils();
  applicationId_ = utils ? utils->GetAppID() : 0;
  RequestStats();
}

void Steam_TrophyManager::RequestStats() {
  platform::steam::SteamUserStats* stats = platform::steam::GetSteamUserStats();
  const platform::steam::SteamUser* user = platform::steam::GetSteamUser();
  if (stats && user && user->BLoggedOn()) stats->RequestCurrentStats();
}

bool Steam_TrophyManager::UnlockTrophy(int32_t id) {
  if (!IsStatsReady()) return false;
  const std::string* name = GetAchievementNameTable().Find(id);
  if (!name) return false;
  {
    std::lock_guard lock(entriesMutex_);
    const AchievementEntry* found = nullptr;
    for (const AchievementEntry& entry : entries_) {
      if (entry.name == *name) {
        found = &entry;
        break;
      }
    }
    if (!found) return false;
    if (found->achieved) return true;
  }
  platform::steam::SteamUserStats* stats = platform::steam::GetSteamUserStats();
  if (!stats) return false;
  stats->SetAchievement(name->c_str());
  return stats->StoreStats();
}

void Steam_TrophyManager::OnUserStatsReceived(const platform::steam::SteamUserStatsReceivedEvent& event) {
  if (event.gameId != static_cast<uint64_t>(applicationId_) || event.result != platform::steam::kSteamResultOk) return;
  const platform::steam::SteamUserStats* stats = platform::steam::GetSteamUserStats();
  if (!stats) return;
  // The list is read outside the lock and then replaces the old one whole: a
  // second answer must not leave two copies for UnlockTrophy to search, nor
  // double the achieved count.
  std::vector<AchievementEntry> received;
  const uint32_t count = stats->GetNumAchievements();
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = stats->GetAchievementName(i);
    if (!name) continue;
    AchievementEntry entry;
    entry.name = name;
    stats->GetAchievement(name, &entry.achieved);
    received.push_back(std::move(entry));
  }
  int32_t achieved = 0;
  {
    std::lock_guard lock(entriesMutex_);
    entries_.swap(received);
    achieved = CountAchievedLocked();
  }
  statsReady_.store(true, std::memory_order_release);
  if (achieved == kAchievedCountForFirst) UnlockTrophy(kFirstAchievementId);
}

void Steam_TrophyManager::OnUserStatsStored(const platform::steam::SteamUserStatsStoredEvent&) {}

void Steam_TrophyManager::OnUserAchievementStored(const platform::steam::SteamUserAchievementStoredEvent& event) {
  if (event.gameId != static_cast<uint64_t>(applicationId_)) return;
  // The name need not be terminated within its bytes.
  const void* end = std::memchr(event.achievementName, 0, platform::steam::kSteamAchievementNameBytes);
  const std::string name(event.achievementName, end ? static_cast<const char*>(end) - event.achievementName
                                                    : platform::steam::kSteamAchievementNameBytes);
  int32_t achieved = -1;
  {
    std::lock_guard lock(entriesMutex_);
    for (AchievementEntry& entry : entries_) {
      if (entry.name == name) {
        entry.achieved = true;
        achieved = CountAchievedLocked();
        break;
      }
    }
  }
  if (achieved == kAchievedCountForFirst) UnlockTrophy(kFirstAchievementId);
}

std::vector<Steam_TrophyManager::AchievementEntry> Steam_TrophyManager::GetEntries() const {
  std::lock_guard lock(entriesMutex_);
  return entries_;
}

bool Steam_TrophyManager::AreCallbacksRegistered() const {
  return userStatsReceived_.IsRegistered() && userStatsStored_.IsRegistered() && userAchievementStored_.IsRegistered();
}

int32_t Steam_TrophyManager::CountAchievedLocked() const {
  int32_t achieved = 0;
  for (const AchievementEntry& entry : entries_)
    if (entry.achieved) ++achieved;
  return achieved;
}
