// This file implements the game property table and its accessors.
#include "game/sys/GameProperty.h"

#include <atomic>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

namespace {

std::atomic<KSSY::KSPropertyTable*> g_gamePropertyTable{nullptr};
std::atomic<uint64_t> g_readCount{0};

// Nothing on this platform offers either.
constexpr bool kPlatformSupports4K = false;
constexpr bool kPlatformSupportsCheckerboard = false;
std::atomic<bool> g_forceRemoteMan{false};

// The debug menu's colour defaults, set before any code runs.
constexpr FloatColor kWindowColorDefault{0.0f, 0.0f, 0.0f, 0.1f};
constexpr FloatColor kActiveWindowColorDefault{0.0f, 0.0f, 0.0f, 0.1f};

// Reads one key with the getter; the default without a table. The key is
// built on the runtime heap, as every reader of the table does.
template <class T, class Getter> T Read(std::u16string_view key, T defaultValue, Getter getter) {
  KSSY::KSPropertyTable* table = g_gamePropertyTable.load(std::memory_order_acquire);
  if (!table) return defaultValue;
  g_readCount.fetch_add(1, std::memory_order_relaxed);
  const KSTX::KSWString keyText(key, KSGetRuntimeHeapAllocator());
  return getter(*table, keyText, defaultValue);
}

bool ReadBool(std::u16string_view key, bool defaultValue) {
  return Read(key, defaultValue,
              [](const KSSY::KSPropertyTable& t, std::u16string_view k, bool d) { return t.GetBool(k, d); });
}

int32_t ReadInt(std::u16string_view key, int32_t defaultValue) {
  return Read(key, defaultValue,
              [](const KSSY::KSPropertyTable& t, std::u16string_view k, int32_t d) { return t.GetInt(k, d); });
}

float ReadFloat(std::u16string_view key, float defaultValue) {
  return Read(key, defaultValue,
              [](const KSSY::KSPropertyTable& t, std::u16string_view k, float d) { return t.GetFloat(k, d); });
}

// A key with a number in it: formatted on the thread's temporary heap, read
// through a runtime-heap copy.
template <class T, class Reader>
T ReadFormatted(const char16_t* pattern, uint32_t number, T defaultValue, Reader reader) {
  KSTX::KSTemporaryWString key;
  key.Format(pattern, number);
  const KSTX::KSWString runtimeKey(std::u16string_view(key.data(), key.size()), KSGetRuntimeHeapAllocator());
  return reader(runtimeKey, defaultValue);
}

FloatPair ReadPair(const char16_t* xKey, const char16_t* yKey, FloatPair defaults) {
  const float x = ReadFloat(xKey, defaults.x);
  const float y = ReadFloat(yKey, defaults.y);
  return FloatPair{x, y};
}

FloatColor ReadColor(const char16_t* const (&keys)[4], FloatColor defaults) {
  const float r = ReadFloat(keys[0], defaults.r);
  const float g = ReadFloat(keys[1], defaults.g);
  const float b = ReadFloat(keys[2], defaults.b);
  const float a = ReadFloat(keys[3], defaults.a);
  return FloatColor{r, g, b, a};
}

} // namespace

void CreateGamePropertyTable() {
  KSKR::KSAllocator* mainHeap = g_MemoryDomainAllocator[MD_MAIN];
  KSSY::KSPropertyTable* table = mainHeap ? KSNewObject<KSSY::KSPropertyTable>(mainHeap, mainHeap) : nullptr;
  g_gamePropertyTable.store(table, std::memory_order_release);
}

void DestroyGamePropertyTable() {
  KSSY::KSPropertyTable* table = g_gamePropertyTable.exchange(nullptr, std::memory_order_acq_rel);
  if (!table) return;
  table->Clear();
  KSDeleteObject(table);
}

KSSY::KSPropertyTable* GetGamePropertyTable() { return g_gamePropertyTable.load(std::memory_order_acquire); }

void InitializeGameProperty() {}
void FinalizeGameProperty() {}

uint64_t GetGamePropertyReadCount() { return g_readCount.load(std::memory_order_relaxed); }

bool IsGameOptionControlRotLR(bool defaultValue) { return ReadBool(u"Game.Option.Control.RotLR", defaultValue); }
bool IsGameOptionControlRotUD(bool defaultValue) { return ReadBool(u"Game.Option.Control.RotUD", defaultValue); }
int32_t GetGameOptionControlRotSpeed(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Control.RotSpeed", defaultValue);
}
int32_t GetGameOptionControlRumble(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Control.Rumble", defaultValue);
}
int32_t GetGameOptionDispBlood(int32_t defaultValue) { return ReadInt(u"Game.Option.Disp.Blood", defaultValue); }
bool IsGameOptionDispSubtitle(bool defaultValue) { return ReadBool(u"Game.Option.Disp.Subtitle", defaultValue); }
int32_t GetGameOptionDispBrightness(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Disp.Brightness", defaultValue);
}
int32_t GetGameOptionUIScale(int32_t defaultValue) { return ReadInt(u"Game.Option.UI.Scale", defaultValue); }
int32_t GetGameOptionNetworkGlobal(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Network.Global", defaultValue);
}
int32_t GetGameOptionNetworkDisplayName(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Network.DisplayName", defaultValue);
}
int32_t GetGameOptionNetworkOnline(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Network.Online", defaultValue);
}
int32_t GetGameOptionNetworkRestrict(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Network.Restrict", defaultValue);
}
int32_t GetGameOptionSoundSoundType(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Sound.SoundType", defaultValue);
}
int32_t GetGameOptionSoundMusicVol(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Sound.MusicVol", defaultValue);
}
int32_t GetGameOptionSoundSeVol(int32_t defaultValue) { return ReadInt(u"Game.Option.Sound.SeVol", defaultValue); }
int32_t GetGameOptionSoundVoiceVol(int32_t defaultValue) {
  return ReadInt(u"Game.Option.Sound.VoiceVol", defaultValue);
}
bool IsGameDataPlayerNoDead(bool defaultValue) { return ReadBool(u"GameData.PlayerNoDead", defaultValue); }
bool IsGameDataAllNoDead(bool defaultValue) { return ReadBool(u"GameData.AllNoDead", defaultValue); }
bool IsGameDataPlayerExterminate(bool defaultValue) { return ReadBool(u"GameData.PlayerExterminate", defaultValue); }
bool IsGameDataAllNoDamage(bool defaultValue) { return ReadBool(u"GameData.AllNoDamage", defaultValue); }
bool IsGameDataAllNoHit(bool defaultValue) { return ReadBool(u"GameData.AllNoHit", defaultValue); }
bool IsGameDataAllNoAttack(bool defaultValue) { return ReadBool(u"GameData.AllNoAttack", defaultValue); }
bool IsGameDataAllNoMove(bool defaultValue) { return ReadBool(u"GameData.AllNoMove", defaultValue); }
bool IsGameDataAllNoStaminaConsume(bool defaultValue) {
  return ReadBool(u"GameData.AllNoStaminaConsume", defaultValue);
}
bool IsGameDataAllNoMpConsume(bool defaultValue) { return ReadBool(u"GameData.AllNoMpConsume", defaultValue); }
bool IsGameDataAllNoArrowConsume(bool defaultValue) { return ReadBool(u"GameData.AllNoArrowConsume", defaultValue); }
bool IsGameDataAllNoMagicQtyConsume(bool defaultValue) {
  return ReadBool(u"GameData.AllNoMagicQtyConsume", defaultValue);
}
bool IsGameDataEnablePlayerReload(bool defaultValue) { return ReadBool(u"GameData.EnablePlayerReload", defaultValue); }
bool IsMenuEnableMakeOptionData(bool defaultValue) { return ReadBool(u"Menu.IsEnableMakeOptionData", defaultValue); }
bool IsGamePlayerGenderMale(bool defaultValue) { return ReadBool(u"Game.Player.Gender.IsMale", defaultValue); }
int32_t GetGameInitEquipParamId(int32_t defaultValue) { return ReadInt(u"Game.InitEquipParamId", defaultValue); }
float GetGameTextureGammaCorrectionTextureGamma(float defaultValue) {
  return ReadFloat(u"Game.TextureGammaCorrection.TextureGamma", defaultValue);
}
float GetGameTextureGammaCorrectionDisplayGamma(float defaultValue) {
  return ReadFloat(u"Game.TextureGammaCorrection.DisplayGamma", defaultValue);
}
int32_t GetGameRendLodLvBias(int32_t defaultValue) { return ReadInt(u"GameRend.LodLvBias", defaultValue); }
bool IsSoundEnableHdr(bool defaultValue) { return ReadBool(u"Sound.EnableHdr", defaultValue); }
bool IsPyrnNetEnablePyrnNet(bool defaultValue) { return ReadBool(u"PyrnNet.EnablePyrnNet", defaultValue); }
int32_t GetPyrnNetLobbyChannel(int32_t defaultValue) { return ReadInt(u"PyrnNet.LobbyChannel", defaultValue); }
int32_t GetYepoRenderRenderPipelineMode() {
  static const int32_t value = ReadInt(u"YEPO.Render.RenderPipelineMode", 0);
  return value;
}
bool IsYepoRenderPlayerIgnoreOwnLight() {
  static const bool value = ReadBool(u"YEPO.Render.PlayerIgnoreOwnLight", false);
  return value;
}
int32_t GetYepoRenderRenderLightingModel() {
  static const int32_t value = ReadInt(u"YEPO.Render.RenderLightingModel", 1);
  return value;
}
bool IsYepoDebugDisableRNG() {
  static const bool value = ReadBool(u"YEPO.Debug.DisableRNG", false);
  return value;
}
bool IsYepoDebugFakeInput() {
  static const bool value = ReadBool(u"YEPO.Debug.FakeInput", false);
  return value;
}
int32_t GetYepoDebugRecordOnStartup() {
  static const int32_t value = ReadInt(u"YEPO.Debug.RecordOnStartup", -1);
  return value;
}
int32_t GetYepoDebugPlaybackOnStartup() {
  static const int32_t value = ReadInt(u"YEPO.Debug.PlaybackOnStartup", -1);
  return value;
}
bool IsYepoDebugClipCursor() {
  static const bool value = ReadBool(u"YEPO.Debug.ClipCursor", true);
  return value;
}
bool IsYepoDebugReadAllDevices() {
  static const bool value = ReadBool(u"YEPO.Debug.ReadAllDevices", false);
  return value;
}
bool IsHgManVSyncEnabled() {
  static const bool value = ReadBool(u"HgMan.VSyncEnabled", true);
  return value;
}
bool IsGamePyrnRemoteDisableBlockCheck() {
  static const bool value = ReadBool(u"Game.IsPyrnRemoteDisableBlockCheck", false);
  return value;
}
bool IsGamePyrnRemoteDisableFallDownCheck() {
  static const bool value = ReadBool(u"Game.IsPyrnRemoteDisableFallDownCheck", false);
  return value;
}
bool IsGamePyrnAutoTestLogEnabled() {
  static const bool value = ReadBool(u"Game.IsPyrnAutoTestLogEnabled", false);
  return value;
}
bool IsGamePyrnAssertLogEnabled() {
  static const bool value = ReadBool(u"Game.IsPyrnAssertLogEnabled", false);
  return value;
}
bool IsHavokDebugger() { return ReadBool(u"Havok.Debugger", false); }
bool IsHavokDebuggerPerf() { return ReadBool(u"Havok.DebuggerPerf", false); }
bool IsGameUseLuaConsole() { return ReadBool(u"Game.IsUseLuaConsole", false); }
bool IsGameAIUseInterRoot() { return ReadBool(u"Game.AI.IsUseInterRoot", false); }
bool IsGameEventTrueDead() { return ReadBool(u"Game.Event.TrueDead", true); }
int32_t GetGameDeadRagdollKickType() { return ReadInt(u"Game.DeadRagdollKickType", 2); }
bool IsGameDisableSetupAllEnemy() { return ReadBool(u"Game.DisableSetupAllEnemy", false); }
bool IsGameDataEquipEnableAllAddData() { return ReadBool(u"GameData.Equip.EnableAllAddData", true); }
bool IsGameDataMagicEnableAllAddData() { return ReadBool(u"GameData.Magic.EnableAllAddData", true); }
bool IsGameDataSkillEnableAllAddData() { return ReadBool(u"GameData.Skill.EnableAllAddData", true); }
bool IsGameRuleDbgMaxBaseItemWeight() { return ReadBool(u"GameRule.IsDbgMaxBaseItemWeight", false); }
bool IsGameRuleDbgMaxBaseEquipWeight() { return ReadBool(u"GameRule.IsDbgMaxBaseEquipWeight", false); }
bool IsAIDbgDrawPathFindingResult() { return ReadBool(u"AI.IsDbgDrawPathFindingResult", false); }
bool IsAITargetingDbgDrawCurrentTarget() { return ReadBool(u"AI.Targeting.IsDbgDrawCurrentTarget", false); }
bool IsAINavigationDbgDrawPlayerAroundNvm() { return ReadBool(u"AI.Navigation.IsDbgDrawPlayerAroundNvm", false); }
bool IsAINavigationDbgDrawMapforNvm() { return ReadBool(u"AI.Navigation.IsDbgDrawMap_forNvm", true); }
bool IsTaskSfxStepResourceAutoload() { return ReadBool(u"Task.SfxStep.ResourceAutoload", false); }
bool IsSfxDebugger() { return ReadBool(u"Sfx.Debugger", false); }
bool IsGameUseNewMoveMapStep() { return ReadBool(u"Game.UseNewMoveMapStep", false); }
bool IsGameUseChrFollowCam() { return ReadBool(u"Game.IsUseChrFollowCam", true); }
bool IsGameNetworkAcceptForceJoin() { return ReadBool(u"Game.Network.AcceptForceJoin", true); }
bool IsGameSaveDataBindSaveDataEnable() { return ReadBool(u"Game.SaveData.BindSaveDataEnable", true); }
bool IsHgManDbgDrawInfoVtxCacheEnable() { return ReadBool(u"HgMan.DbgDrawInfo.VtxCacheEnable", false); }
bool IsHgManDbgDrawInfoTriNumEnable() { return ReadBool(u"HgMan.DbgDrawInfo.TriNumEnable", false); }
int32_t GetBootMenuDefSelectIdx() { return ReadInt(u"BootMenu.Def.SelectIdx", 0); }
int32_t GetModelViewerMenuDefSelectIdx() { return ReadInt(u"ModelViewerMenu.Def.SelectIdx", 0); }
int32_t GetMoveMapMenuDefSelectIdx() { return ReadInt(u"MoveMapMenu.Def.SelectIdx", 0); }
int32_t GetPyrnRmiPortNumber() { return ReadInt(u"PyrnRmi.PortNumber", -1); }

bool Is4KModeEnabled() {
  static const bool value = ReadBool(u"Game.Option.Disp.4KMode", true);
  return value && kPlatformSupports4K;
}

bool IsCheckerboardRenderingEnabled() {
  static const bool value = ReadBool(u"Game.Option.Disp.CheckerboardRendering", true);
  return value && kPlatformSupportsCheckerboard;
}

bool IsGamePyrnRemoteManEnabled() {
  static const bool value = ReadBool(u"Game.IsPyrnRemoteManEnabled", false);
  return value || g_forceRemoteMan.load(std::memory_order_acquire);
}

void ForcePyrnRemoteManEnabled() { g_forceRemoteMan.store(true, std::memory_order_release); }

KSTX::KSWString& GetGameOptionNetworkPassword(KSTX::KSWString& out, const char16_t* defaultText) {
  const std::u16string_view fallback = defaultText ? std::u16string_view(defaultText) : std::u16string_view();
  KSSY::KSPropertyTable* table = g_gamePropertyTable.load(std::memory_order_acquire);
  if (!table) {
    out.assign(fallback);
    return out;
  }
  g_readCount.fetch_add(1, std::memory_order_relaxed);
  const KSTX::KSWString key(u"Game.Option.Network.Password", KSGetRuntimeHeapAllocator());
  const KSTX::KSWString value = table->GetString(key, fallback);
  out.assign(value.data(), value.size());
  return out;
}

int32_t GetGamePlayerEquipMagic(uint32_t index, int32_t defaultValue) {
  if (index > 6) return defaultValue;
  return ReadFormatted(u"Game.Player.Equip.Magic%d", index, defaultValue, ReadInt);
}

int32_t GetGamePlayerEquipMiracle(uint32_t index, int32_t defaultValue) {
  if (index > 6) return defaultValue;
  return ReadFormatted(u"Game.Player.Equip.Miracle%d", index, defaultValue, ReadInt);
}

bool IsMapTexDbgDisableMaptpfbnd(uint32_t area, bool defaultValue) {
  return ReadFormatted(u"MapTexDbg.DisableMaptpfbnd.m%02d", area, defaultValue, ReadBool);
}

FloatPair GetDbgMenuDefWindowPos() {
  return ReadPair(u"DbgMenu.Def.WindowPos.X", u"DbgMenu.Def.WindowPos.Y", FloatPair{96.0f, 96.0f});
}

FloatPair GetDbgMenuDefWindowSize() {
  return ReadPair(u"DbgMenu.Def.WindowSize.X", u"DbgMenu.Def.WindowSize.Y", FloatPair{512.0f, 512.0f});
}

FloatPair GetDbgMenuDefWindowScale() {
  return ReadPair(u"DbgMenu.Def.WindowScale.X", u"DbgMenu.Def.WindowScale.Y", FloatPair{1.0f, 1.0f});
}

FloatColor GetDbgMenuDefWindowCol() {
  static constexpr const char16_t* kKeys[4] = {u"DbgMenu.Def.WindowCol.R", u"DbgMenu.Def.WindowCol.G",
                                               u"DbgMenu.Def.WindowCol.B", u"DbgMenu.Def.WindowCol.A"};
  return ReadColor(kKeys, kWindowColorDefault);
}

FloatColor GetDbgMenuDefActiveWindowCol() {
  static constexpr const char16_t* kKeys[4] = {u"DbgMenu.Def.ActiveWindowCol.R", u"DbgMenu.Def.ActiveWindowCol.G",
                                               u"DbgMenu.Def.ActiveWindowCol.B", u"DbgMenu.Def.ActiveWindowCol.A"};
  return ReadColor(kKeys, kActiveWindowColorDefault);
}

bool IsWorldLoadListUsed(int32_t) { return true; }

FloatTriple MakeDefaultGammaTriple() { return FloatTriple{2.2f, 2.2f, 2.2f}; }

} // namespace NS_PYRN
