#pragma once
// The game's own settings, one accessor per setting: each fixes its dotted
// key and default in code and reads the game property table, a settings
// table of the game's apart from the runtime's. Nothing writes rows into
// that table, so every setting takes its default; where the caller supplies
// the default, the caller's value comes back. An accessor is named after its
// key: Is for a boolean, Get otherwise, then the key's words without dots,
// underscores or a leading Is ("YEPO" is written Yepo).
//
// Threads: accessors may be called from any thread once the table exists;
// those marked "read once" keep the value of their first call, taken under
// thread-safe one-time initialisation. Without a table (before the main
// window exists, after teardown) every accessor answers its default.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace KSSY {
class KSPropertyTable;
} // namespace KSSY

namespace NS_PYRN {

// Made empty on the game's main heap by the main window's construction;
// null when the heap has no room.
void CreateGamePropertyTable();
// Gives the table back to the heap that owns it; nothing without a table.
void DestroyGamePropertyTable();
KSSY::KSPropertyTable* GetGamePropertyTable();
// Empty start-up and teardown steps of system initialisation.
void InitializeGameProperty();
void FinalizeGameProperty();

// How many times an accessor has read the table since the process began;
// read-once accessors show here that they read once.
uint64_t GetGamePropertyReadCount();

// Player options and the character manager's debug flags: the caller's
// current value is the default.
bool IsGameOptionControlRotLR(bool defaultValue);
bool IsGameOptionControlRotUD(bool defaultValue);
int32_t GetGameOptionControlRotSpeed(int32_t defaultValue);
int32_t GetGameOptionControlRumble(int32_t defaultValue);
int32_t GetGameOptionDispBlood(int32_t defaultValue);
bool IsGameOptionDispSubtitle(bool defaultValue);
int32_t GetGameOptionDispBrightness(int32_t defaultValue);
int32_t GetGameOptionUIScale(int32_t defaultValue);
int32_t GetGameOptionNetworkGlobal(int32_t defaultValue);
int32_t GetGameOptionNetworkDisplayName(int32_t defaultValue);
int32_t GetGameOptionNetworkOnline(int32_t defaultValue);
int32_t GetGameOptionNetworkRestrict(int32_t defaultValue);
int32_t GetGameOptionSoundSoundType(int32_t defaultValue);
int32_t GetGameOptionSoundMusicVol(int32_t defaultValue);
int32_t GetGameOptionSoundSeVol(int32_t defaultValue);
int32_t GetGameOptionSoundVoiceVol(int32_t defaultValue);
bool IsGameDataPlayerNoDead(bool defaultValue);
bool IsGameDataAllNoDead(bool defaultValue);
bool IsGameDataPlayerExterminate(bool defaultValue);
bool IsGameDataAllNoDamage(bool defaultValue);
bool IsGameDataAllNoHit(bool defaultValue);
bool IsGameDataAllNoAttack(bool defaultValue);
bool IsGameDataAllNoMove(bool defaultValue);
bool IsGameDataAllNoStaminaConsume(bool defaultValue);
bool IsGameDataAllNoMpConsume(bool defaultValue);
bool IsGameDataAllNoArrowConsume(bool defaultValue);
bool IsGameDataAllNoMagicQtyConsume(bool defaultValue);
bool IsGameDataEnablePlayerReload(bool defaultValue);
bool IsMenuEnableMakeOptionData(bool defaultValue);
bool IsGamePlayerGenderMale(bool defaultValue);
int32_t GetGameInitEquipParamId(int32_t defaultValue);
float GetGameTextureGammaCorrectionTextureGamma(float defaultValue);
float GetGameTextureGammaCorrectionDisplayGamma(float defaultValue);
int32_t GetGameRendLodLvBias(int32_t defaultValue);
bool IsSoundEnableHdr(bool defaultValue);
bool IsPyrnNetEnablePyrnNet(bool defaultValue);
int32_t GetPyrnNetLobbyChannel(int32_t defaultValue);

// Read once.
int32_t GetYepoRenderRenderPipelineMode();
bool IsYepoRenderPlayerIgnoreOwnLight();
int32_t GetYepoRenderRenderLightingModel();
bool IsYepoDebugDisableRNG();
bool IsYepoDebugFakeInput();
int32_t GetYepoDebugRecordOnStartup();
int32_t GetYepoDebugPlaybackOnStartup();
bool IsYepoDebugClipCursor();
bool IsYepoDebugReadAllDevices();
bool IsHgManVSyncEnabled();
bool IsGamePyrnRemoteDisableBlockCheck();
bool IsGamePyrnRemoteDisableFallDownCheck();
bool IsGamePyrnAutoTestLogEnabled();
bool IsGamePyrnAssertLogEnabled();

// Read once; answered AND-ed with the platform's 4K or checkerboard support,
// which this platform does not have.
bool Is4KModeEnabled();
bool IsCheckerboardRenderingEnabled();
// Read once, OR-ed with the force flag.
bool IsGamePyrnRemoteManEnabled();
inline bool IsPyrnRemoteManEnabled() { return IsGamePyrnRemoteManEnabled(); }
void ForcePyrnRemoteManEnabled();

// Read on every call.
bool IsHavokDebugger();
bool IsHavokDebuggerPerf();
bool IsGameUseLuaConsole();
bool IsGameAIUseInterRoot();
bool IsGameEventTrueDead();
int32_t GetGameDeadRagdollKickType();
bool IsGameDisableSetupAllEnemy();
bool IsGameDataEquipEnableAllAddData();
bool IsGameDataMagicEnableAllAddData();
bool IsGameDataSkillEnableAllAddData();
bool IsGameRuleDbgMaxBaseItemWeight();
bool IsGameRuleDbgMaxBaseEquipWeight();
bool IsAIDbgDrawPathFindingResult();
bool IsAITargetingDbgDrawCurrentTarget();
bool IsAINavigationDbgDrawPlayerAroundNvm();
bool IsAINavigationDbgDrawMapforNvm();
bool IsTaskSfxStepResourceAutoload();
bool IsSfxDebugger();
bool IsGameUseNewMoveMapStep();
bool IsGameUseChrFollowCam();
bool IsGameNetworkAcceptForceJoin();
bool IsGameSaveDataBindSaveDataEnable();
bool IsHgManDbgDrawInfoVtxCacheEnable();
bool IsHgManDbgDrawInfoTriNumEnable();
int32_t GetBootMenuDefSelectIdx();
int32_t GetModelViewerMenuDefSelectIdx();
int32_t GetMoveMapMenuDefSelectIdx();
int32_t GetPyrnRmiPortNumber();
// "Game.Option.Network.Password" into the string; answers it.
KSTX::KSWString& GetGameOptionNetworkPassword(KSTX::KSWString& out, const char16_t* defaultText);
// Seven slots, 0 to 6: a larger index answers the default without reading.
int32_t GetGamePlayerEquipMagic(uint32_t index, int32_t defaultValue);
int32_t GetGamePlayerEquipMiracle(uint32_t index, int32_t defaultValue);
// "MapTexDbg.DisableMaptpfbnd.mAA", the area as two digits.
bool IsMapTexDbgDisableMaptpfbnd(uint32_t area, bool defaultValue);

struct FloatPair {
  float x;
  float y;
};
struct FloatColor {
  float r;
  float g;
  float b;
  float a;
};
// The debug menu's window geometry and colours.
FloatPair GetDbgMenuDefWindowPos();
FloatPair GetDbgMenuDefWindowSize();
FloatPair GetDbgMenuDefWindowScale();
FloatColor GetDbgMenuDefWindowCol();
FloatColor GetDbgMenuDefActiveWindowCol();

// The names other subsystems call some accessors by.
inline int32_t GetRenderLightingModelSetting() { return GetYepoRenderRenderLightingModel(); }
inline bool IsDebugClipCursorEnabled() { return IsYepoDebugClipCursor(); }
inline bool IsDebugRngDisabled() { return IsYepoDebugDisableRNG(); }
inline bool GetDebugSettingDrawMapForNvm() { return IsAINavigationDbgDrawMapforNvm(); }
inline bool GetDebugSettingDrawPlayerAroundNvm() { return IsAINavigationDbgDrawPlayerAroundNvm(); }
inline bool ReadSfxDebuggerSetting() { return IsSfxDebugger(); }
inline bool ReadTrueDeadSetting() { return IsGameEventTrueDead(); }
inline int32_t GetInitEquipParamIdSetting(int32_t defaultValue) { return GetGameInitEquipParamId(defaultValue); }
inline int32_t GetModelViewerDefSelectIdx() { return GetModelViewerMenuDefSelectIdx(); }
inline bool GetSettingIsUseChrFollowCam() { return IsGameUseChrFollowCam(); }
inline bool IsBindSaveDataEnabled() { return IsGameSaveDataBindSaveDataEnable(); }
inline bool IsMakeOptionDataEnabled(bool defaultValue) { return IsMenuEnableMakeOptionData(defaultValue); }
inline bool IsMapTpfbndDisabled(uint32_t area, bool defaultValue) {
  return IsMapTexDbgDisableMaptpfbnd(area, defaultValue);
}

// True whatever the argument: the map step takes its load list from
// "map:/WorldMsbList.worldloadlistlist".
bool IsWorldLoadListUsed(int32_t argument);

struct FloatTriple {
  float x;
  float y;
  float z;
};
// (2.2, 2.2, 2.2): the graphics manager's two gamma triples start here.
FloatTriple MakeDefaultGammaTriple();

} // namespace NS_PYRN
