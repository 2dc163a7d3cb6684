#pragma once
// The user's two folders: save data under the documents folder and the
// settings file under the local application-data folder, named by region
// and, for saves, by the Steam account. The two base paths are stored once
// when the main window is created; until then (or when the platform knows
// no such folder) both answers fall back to the capture folder.
//
// The stored paths are guarded, so any thread may ask.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace NS_PYRN {

// Null clears the path.
void SetDocumentsPath(const char16_t* path);
void SetLocalAppDataPath(const char16_t* path);
KSTX::KSWString GetDocumentsPath();
KSTX::KSWString GetLocalAppDataPath();
// Stores the platform's documents and local application-data folders (an
// empty path for a folder it does not know): what the main window's creation
// does.
void StoreKnownUserFolders();

// The save folder, every missing level below the documents folder created:
// with a Steam user "<documents>/Brasswick/MORVATH RENEWED/<account>/" for
// region JP and "<documents>/ZARN/MORVATH RENEWED/<account>/" otherwise;
// without one "<documents>/Brasswick/Morvath/" or "<documents>/ZARN/Morvath/";
// the full path of "capture:/win32savedata/" without a documents folder
// (nothing created).
KSTX::KSWString& MakeSaveDataFolder(KSTX::KSWString& out);
// "<local>/Brasswick/JP/Morvath/" for region JP, "<local>/Brasswick/ZARN/
// Morvath/" otherwise, created; the capture folder without a local path.
KSTX::KSWString& MakeSettingsFolder(KSTX::KSWString& out);

// The same for a given region and Steam ID (platform::steam::kEmptySteamId
// for none), which the two above take from the cached region and the Steam
// client.
KSTX::KSWString& MakeSaveDataFolderFor(int32_t region, uint64_t steamId, KSTX::KSWString& out);
KSTX::KSWString& MakeSettingsFolderFor(int32_t region, KSTX::KSWString& out);

// An empty text (or null) gives an empty string.
KSTX::KSWString& AssignWideText(const char16_t* text, KSTX::KSWString& out);

} // namespace NS_PYRN
