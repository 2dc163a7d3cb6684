// This file implements the save and settings folders.
#include "game/sys/UserFolders.h"

#include <mutex>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/file/KSFile.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/sys/RegionLanguage.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/steam/SteamClient.h"

namespace NS_PYRN {

namespace {

constexpr std::u16string_view kCaptureSaveFolder = u"capture:/win32savedata/";

struct StoredPaths {
  std::mutex mutex;
  KSTX::KSWString documents{KSGetRuntimeHeapAllocator()};
  KSTX::KSWString localAppData{KSGetRuntimeHeapAllocator()};
};

StoredPaths& Paths() {
  static auto* paths = new StoredPaths; // immortal: exit-time code may ask
  return *paths;
}

void Store(KSTX::KSWString StoredPaths::*member, const char16_t* path) {
  StoredPaths& paths = Paths();
  std::lock_guard lock(paths.mutex);
  AssignWideText(path, paths.*member);
}

KSTX::KSWString Load(KSTX::KSWString StoredPaths::*member) {
  StoredPaths& paths = Paths();
  std::lock_guard lock(paths.mutex);
  return KSTX::KSWString(paths.*member, KSGetRuntimeHeapAllocator());
}

// The full path of the capture folder for saves, as the file system
// resolves it; the engine path itself when nothing serves it.
KSTX::KSWString& CaptureFolder(KSTX::KSWString& out) {
  KSIO::KSFile file(kCaptureSaveFolder.data(), kCaptureSaveFolder.size(), KSGetRuntimeHeapAllocator(), false, false);
  const KSTX::KSWString& resolved = file.GetPath();
  if (resolved.empty())
    out.assign(kCaptureSaveFolder);
  else
    out.assign(resolved.data(), resolved.size());
  return out;
}

// Creates each level of the folder below the base, top down; a level that
// exists already is fine, and failures are left to the file operations that
// use the folder.
void CreateLevelsBelow(const KSTX::KSWString& base, const KSTX::KSWString& folder) {
  for (size_t at = folder.find(u'/', base.size() + 1); at != KSTX::KSWString::npos; at = folder.find(u'/', at + 1)) {
    KSTX::KSWString level(folder.data(), at + 1, KSGetRuntimeHeapAllocator());
    KSIO::KSFile file(level.c_str(), KSGetRuntimeHeapAllocator());
    if (!file.IsDirectory()) file.CreateDirectory();
  }
}

void StoreKnownFolder(int32_t folder, void (*store)(const char16_t*)) {
  std::string host;
  KSTX::KSWString wide(KSGetRuntimeHeapAllocator());
  if (platform::os::GetKnownFolderPath(folder, host) && KSIOD::FromHostText(host, wide))
    store(wide.c_str());
  else
    store(nullptr);
}

} // namespace

void SetDocumentsPath(const char16_t* path) { Store(&StoredPaths::documents, path); }
void SetLocalAppDataPath(const char16_t* path) { Store(&StoredPaths::localAppData, path); }
KSTX::KSWString GetDocumentsPath() { return Load(&StoredPaths::documents); }
KSTX::KSWString GetLocalAppDataPath() { return Load(&StoredPaths::localAppData); }

void StoreKnownUserFolders() {
  StoreKnownFolder(platform::os::kKnownFolderDocuments, SetDocumentsPath);
  StoreKnownFolder(platform::os::kKnownFolderLocalAppData, SetLocalAppDataPath);
}

KSTX::KSWString& MakeSaveDataFolder(KSTX::KSWString& out) {
  uint64_t steamId = platform::steam::kEmptySteamId;
  if (platform::steam::SteamUser* user = platform::steam::GetSteamUser()) steamId = user->GetSteamID();
  return MakeSaveDataFolderFor(GetRegionFromLanguage(), steamId, out);
}

KSTX::KSWString& MakeSettingsFolder(KSTX::KSWString& out) {
  return MakeSettingsFolderFor(GetRegionFromLanguage(), out);
}

KSTX::KSWString& MakeSaveDataFolderFor(int32_t region, uint64_t steamId, KSTX::KSWString& out) {
  const KSTX::KSWString documents = GetDocumentsPath();
  if (documents.empty()) return CaptureFolder(out);
  const bool japan = region == kRegionJP;
  KSTX::KSWString folder(KSGetRuntimeHeapAllocator());
  if (steamId != platform::steam::kEmptySteamId) {
    // The account number: the ID's low 32 bits, signed.
    const int32_t account = static_cast<int32_t>(static_cast<uint32_t>(steamId));
    folder.Format(japan ? u"%s/Brasswick/MORVATH RENEWED/%d/" : u"%s/ZARN/MORVATH RENEWED/%d/", documents.c_str(),
                  account);
  } else {
    folder.Format(japan ? u"%s/Brasswick/Morvath/" : u"%s/ZARN/Morvath/", documents.c_str());
  }
  CreateLevelsBelow(documents, folder);
  out.assign(folder.data(), folder.size());
  return out;
}

KSTX::KSWString& MakeSettingsFolderFor(int32_t region, KSTX::KSWString& out) {
  const KSTX::KSWString local = GetLocalAppDataPath();
  if (local.empty()) return CaptureFolder(out);
  KSTX::KSWString folder(local, KSGetRuntimeHeapAllocator());
  folder.append(region == kRegionJP ? u"/Brasswick/JP/Morvath/" : u"/Brasswick/ZARN/Morvath/");
  CreateLevelsBelow(local, folder);
  out.assign(folder.data(), folder.size());
  return out;
}

KSTX::KSWString& AssignWideText(const char16_t* text, KSTX::KSWString& out) {
  if (text)
    out.assign(text);
  else
    out.clear();
  return out;
}

} // namespace NS_PYRN
