#pragma once
// The texts of the start-up checks' message boxes, in the game language
// (GetGameLanguage); a language outside the 17 known ones takes English.
#include <cstdint>

namespace NS_PYRN {

constexpr const char* kFatalErrorCaption = "Fatal error";
// The same in every language: it shows before anything could read one.
constexpr const char* kSteamInitFailedMessage = "Failed to initialize Steam.";

const char16_t* GetAlreadyRunningMessage();
const char16_t* GetNoDirect3D11Message();
const char16_t* GetLowMemoryMessage();

// The three texts of one game language.
struct StartupMessageSet {
  const char16_t* alreadyRunning;
  const char16_t* noDirect3D11;
  const char16_t* lowMemory;
};
const StartupMessageSet& GetStartupMessages(int32_t gameLanguage);

} // namespace NS_PYRN
