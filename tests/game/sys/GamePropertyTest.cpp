#include "game/sys/GameProperty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "game/sys/MemoryDomain.h"

namespace {

using namespace NS_PYRN;

// One accessor: its key, a row value that differs from its default, what
// the accessor answers with that row, what it answers without one, and the
// call (caller-default accessors are passed false, 5 or 1.5).
struct Accessor {
  const char16_t* key;
  const char16_t* row;
  double withRow;
  double withoutRow;
  double (*call)();
};

// Read on every call.
const Accessor kAccessors[] = {
    {u"Game.Option.Control.RotLR", u"true", 1, 0, [] { return double(IsGameOptionControlRotLR(false)); }},
    {u"Game.Option.Control.RotUD", u"true", 1, 0, [] { return double(IsGameOptionControlRotUD(false)); }},
    {u"Game.Option.Control.RotSpeed", u"77", 77, 5, [] { return double(GetGameOptionControlRotSpeed(5)); }},
    {u"Game.Option.Control.Rumble", u"77", 77, 5, [] { return double(GetGameOptionControlRumble(5)); }},
    {u"Game.Option.Disp.Blood", u"77", 77, 5, [] { return double(GetGameOptionDispBlood(5)); }},
    {u"Game.Option.Disp.Subtitle", u"true", 1, 0, [] { return double(IsGameOptionDispSubtitle(false)); }},
    {u"Game.Option.Disp.Brightness", u"77", 77, 5, [] { return double(GetGameOptionDispBrightness(5)); }},
    {u"Game.Option.UI.Scale", u"77", 77, 5, [] { return double(GetGameOptionUIScale(5)); }},
    {u"Game.Option.Network.Global", u"77", 77, 5, [] { return double(GetGameOptionNetworkGlobal(5)); }},
    {u"Game.Option.Network.DisplayName", u"77", 77, 5, [] { return double(GetGameOptionNetworkDisplayName(5)); }},
    {u"Game.Option.Network.Online", u"77", 77, 5, [] { return double(GetGameOptionNetworkOnline(5)); }},
    {u"Game.Option.Network.Restrict", u"77", 77, 5, [] { return double(GetGameOptionNetworkRestrict(5)); }},
    {u"Game.Option.Sound.SoundType", u"77", 77, 5, [] { return double(GetGameOptionSoundSoundType(5)); }},
    {u"Game.Option.Sound.MusicVol", u"77", 77, 5, [] { return double(GetGameOptionSoundMusicVol(5)); }},
    {u"Game.Option.Sound.SeVol", u"77", 77, 5, [] { return double(GetGameOptionSoundSeVol(5)); }},
    {u"Game.Option.Sound.VoiceVol", u"77", 77, 5, [] { return double(GetGameOptionSoundVoiceVol(5)); }},
    {u"GameData.PlayerNoDead", u"true", 1, 0, [] { return double(IsGameDataPlayerNoDead(false)); }},
    {u"GameData.AllNoDead", u"true", 1, 0, [] { return double(IsGameDataAllNoDead(false)); }},
    {u"GameData.PlayerExterminate", u"true", 1, 0, [] { return double(IsGameDataPlayerExterminate(false)); }},
    {u"GameData.AllNoDamage", u"true", 1, 0, [] { return double(IsGameDataAllNoDamage(false)); }},
    {u"GameData.AllNoHit", u"true", 1, 0, [] { return double(IsGameDataAllNoHit(false)); }},
    {u"GameData.AllNoAttack", u"true", 1, 0, [] { return double(IsGameDataAllNoAttack(false)); }},
    {u"GameData.AllNoMove", u"true", 1, 0, [] { return double(IsGameDataAllNoMove(false)); }},
    {u"GameData.AllNoStaminaConsume", u"true", 1, 0, [] { return double(IsGameDataAllNoStaminaConsume(false)); }},
    {u"GameData.AllNoMpConsume", u"true", 1, 0, [] { return double(IsGameDataAllNoMpConsume(false)); }},
    {u"GameData.AllNoArrowConsume", u"true", 1, 0, [] { return double(IsGameDataAllNoArrowConsume(false)); }},
    {u"GameData.AllNoMagicQtyConsume", u"true", 1, 0, [] { return double(IsGameDataAllNoMagicQtyConsume(false)); }},
    {u"GameData.EnablePlayerReload", u"true", 1, 0, [] { return double(IsGameDataEnablePlayerReload(false)); }},
    {u"Menu.IsEnableMakeOptionData", u"true", 1, 0, [] { return double(IsMenuEnableMakeOptionData(false)); }},
    {u"Game.Player.Gender.IsMale", u"true", 1, 0, [] { return double(IsGamePlayerGenderMale(false)); }},
    {u"Game.InitEquipParamId", u"77", 77, 5, [] { return double(GetGameInitEquipParamId(5)); }},
    {u"Game.TextureGammaCorrection.TextureGamma", u"2.5", 2.5, 1.5,
     [] { return double(GetGameTextureGammaCorrectionTextureGamma(1.5f)); }},
    {u"Game.TextureGammaCorrection.DisplayGamma", u"2.5", 2.5, 1.5,
     [] { return double(GetGameTextureGammaCorrectionDisplayGamma(1.5f)); }},
    {u"GameRend.LodLvBias", u"77", 77, 5, [] { return double(GetGameRendLodLvBias(5)); }},
    {u"Sound.EnableHdr", u"true", 1, 0, [] { return double(IsSoundEnableHdr(false)); }},
    {u"PyrnNet.EnablePyrnNet", u"true", 1, 0, [] { return double(IsPyrnNetEnablePyrnNet(false)); }},
    {u"PyrnNet.LobbyChannel", u"77", 77, 5, [] { return double(GetPyrnNetLobbyChannel(5)); }},
    {u"Havok.Debugger", u"true", 1, 0, [] { return double(IsHavokDebugger()); }},
    {u"Havok.DebuggerPerf", u"true", 1, 0, [] { return double(IsHavokDebuggerPerf()); }},
    {u"Game.IsUseLuaConsole", u"true", 1, 0, [] { return double(IsGameUseLuaConsole()); }},
    {u"Game.AI.IsUseInterRoot", u"true", 1, 0, [] { return double(IsGameAIUseInterRoot()); }},
    {u"Game.Event.TrueDead", u"false", 0, 1, [] { return double(IsGameEventTrueDead()); }},
    {u"Game.DeadRagdollKickType", u"77", 77, 2, [] { return double(GetGameDeadRagdollKickType()); }},
    {u"Game.DisableSetupAllEnemy", u"true", 1, 0, [] { return double(IsGameDisableSetupAllEnemy()); }},
    {u"GameData.Equip.EnableAllAddData", u"false", 0, 1, [] { return double(IsGameDataEquipEnableAllAddData()); }},
    {u"GameData.Magic.EnableAllAddData", u"false", 0, 1, [] { return double(IsGameDataMagicEnableAllAddData()); }},
    {u"GameData.Skill.EnableAllAddData", u"false", 0, 1, [] { return double(IsGameDataSkillEnableAllAddData()); }},
    {u"GameRule.IsDbgMaxBaseItemWeight", u"true", 1, 0, [] { return double(IsGameRuleDbgMaxBaseItemWeight()); }},
    {u"GameRule.IsDbgMaxBaseEquipWeight", u"true", 1, 0, [] { return double(IsGameRuleDbgMaxBaseEquipWeight()); }},
    {u"AI.IsDbgDrawPathFindingResult", u"true", 1, 0, [] { return double(IsAIDbgDrawPathFindingResult()); }},
    {u"AI.Targeting.IsDbgDrawCurrentTarget", u"true", 1, 0, [] { return double(IsAITargetingDbgDrawCurrentTarget()); }},
    {u"AI.Navigation.IsDbgDrawPlayerAroundNvm", u"true", 1, 0,
     [] { return double(IsAINavigationDbgDrawPlayerAroundNvm()); }},
    {u"AI.Navigation.IsDbgDrawMap_forNvm", u"false", 0, 1, [] { return double(IsAINavigationDbgDrawMapforNvm()); }},
    {u"Task.SfxStep.ResourceAutoload", u"true", 1, 0, [] { return double(IsTaskSfxStepResourceAutoload()); }},
    {u"Sfx.Debugger", u"true", 1, 0, [] { return double(IsSfxDebugger()); }},
    {u"Game.UseNewMoveMapStep", u"true", 1, 0, [] { return double(IsGameUseNewMoveMapStep()); }},
    {u"Game.IsUseChrFollowCam", u"false", 0, 1, [] { return double(IsGameUseChrFollowCam()); }},
    {u"Game.Network.AcceptForceJoin", u"false", 0, 1, [] { return double(IsGameNetworkAcceptForceJoin()); }},
    {u"Game.SaveData.BindSaveDataEnable", u"false", 0, 1, [] { return double(IsGameSaveDataBindSaveDataEnable()); }},
    {u"HgMan.DbgDrawInfo.VtxCacheEnable", u"true", 1, 0, [] { return double(IsHgManDbgDrawInfoVtxCacheEnable()); }},
    {u"HgMan.DbgDrawInfo.TriNumEnable", u"true", 1, 0, [] { return double(IsHgManDbgDrawInfoTriNumEnable()); }},
    {u"BootMenu.Def.SelectIdx", u"77", 77, 0, [] { return double(GetBootMenuDefSelectIdx()); }},
    {u"ModelViewerMenu.Def.SelectIdx", u"77", 77, 0, [] { return double(GetModelViewerMenuDefSelectIdx()); }},
    {u"MoveMapMenu.Def.SelectIdx", u"77", 77, 0, [] { return double(GetMoveMapMenuDefSelectIdx()); }},
    {u"PyrnRmi.PortNumber", u"77", 77, -1, [] { return double(GetPyrnRmiPortNumber()); }},
};

// Read once. Only the test below calls them, so their first call is its own.
const Accessor kReadOnceAccessors[] = {
    {u"YEPO.Render.RenderPipelineMode", u"77", 77, 0, [] { return double(GetYepoRenderRenderPipelineMode()); }},
    {u"YEPO.Render.PlayerIgnoreOwnLight", u"true", 1, 0, [] { return double(IsYepoRenderPlayerIgnoreOwnLight()); }},
    {u"YEPO.Render.RenderLightingModel", u"77", 77, 1, [] { return double(GetYepoRenderRenderLightingModel()); }},
    {u"YEPO.Debug.DisableRNG", u"true", 1, 0, [] { return double(IsYepoDebugDisableRNG()); }},
    {u"YEPO.Debug.FakeInput", u"true", 1, 0, [] { return double(IsYepoDebugFakeInput()); }},
    {u"YEPO.Debug.PlaybackOnStartup", u"77", 77, -1, [] { return double(GetYepoDebugPlaybackOnStartup()); }},
    {u"YEPO.Debug.ClipCursor", u"false", 0, 1, [] { return double(IsYepoDebugClipCursor()); }},
    {u"YEPO.Debug.ReadAllDevices", u"true", 1, 0, [] { return double(IsYepoDebugReadAllDevices()); }},
    {u"HgMan.VSyncEnabled", u"false", 0, 1, [] { return double(IsHgManVSyncEnabled()); }},
    {u"Game.IsPyrnRemoteDisableBlockCheck", u"true", 1, 0, [] { return double(IsGamePyrnRemoteDisableBlockCheck()); }},
    {u"Game.IsPyrnRemoteDisableFallDownCheck", u"true", 1, 0,
     [] { return double(IsGamePyrnRemoteDisableFallDownCheck()); }},
    {u"Game.IsPyrnAutoTestLogEnabled", u"true", 1, 0, [] { return double(IsGamePyrnAutoTestLogEnabled()); }},
    {u"Game.IsPyrnAssertLogEnabled", u"true", 1, 0, [] { return double(IsGamePyrnAssertLogEnabled()); }},
};

class GamePropertyTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(AreMemoryDomainsInitialized());
    CreateGamePropertyTable();
    ASSERT_NE(GetGamePropertyTable(), nullptr);
  }
  void TearDown() override { DestroyGamePropertyTable(); }
  static void Set(const char16_t* key, const char16_t* value) { GetGamePropertyTable()->SetString(key, value); }
};

TEST_F(GamePropertyTest, TheTableLivesOnTheMainHeapAndStartsEmpty) {
  KSSY::KSPropertyTable* table = GetGamePropertyTable();
  EXPECT_EQ(table->GetCount(), 0u);
  EXPECT_EQ(table->GetAllocator(), g_MemoryDomainAllocator[MD_MAIN]);
  DestroyGamePropertyTable();
  EXPECT_EQ(GetGamePropertyTable(), nullptr);
  DestroyGamePropertyTable();
  InitializeGameProperty();
  FinalizeGameProperty();
}

TEST_F(GamePropertyTest, WithoutRowsEveryAccessorAnswersItsDefault) {
  for (const Accessor& a : kAccessors)
    EXPECT_EQ(a.call(), a.withoutRow) << std::string(a.key, a.key + std::char_traits<char16_t>::length(a.key));
  EXPECT_TRUE(IsGameOptionControlRotLR(true));
  EXPECT_EQ(GetGameInitEquipParamId(9000), 9000);
  EXPECT_TRUE(IsPyrnNetEnablePyrnNet(true));
}

TEST_F(GamePropertyTest, EachAccessorReadsItsOwnKey) {
  for (const Accessor& a : kAccessors) {
    const std::string key(a.key, a.key + std::char_traits<char16_t>::length(a.key));
    Set(a.key, a.row);
    EXPECT_EQ(a.call(), a.withRow) << key;
    GetGamePropertyTable()->Erase(a.key);
    EXPECT_EQ(a.call(), a.withoutRow) << key;
  }
  // Values go through the table's reference expansion.
  Set(u"Base", u"33");
  Set(u"PyrnRmi.PortNumber", u"${Base}");
  EXPECT_EQ(GetPyrnRmiPortNumber(), 33);
}

TEST_F(GamePropertyTest, WithoutATableEveryAccessorAnswersItsDefaultWithoutReading) {
  DestroyGamePropertyTable();
  const uint64_t reads = GetGamePropertyReadCount();
  for (const Accessor& a : kAccessors)
    EXPECT_EQ(a.call(), a.withoutRow);
  KSTX::KSWString password(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(std::u16string(GetGameOptionNetworkPassword(password, u"pw").c_str()), u"pw");
  EXPECT_EQ(GetGamePlayerEquipMagic(3, 8), 8);
  EXPECT_EQ(GetDbgMenuDefWindowSize().x, 512.0f);
  EXPECT_EQ(GetGamePropertyReadCount(), reads);
}

TEST_F(GamePropertyTest, IndexedAndFormattedKeys) {
  Set(u"Game.Player.Equip.Magic6", u"11");
  Set(u"Game.Player.Equip.Magic7", u"12");
  Set(u"Game.Player.Equip.Miracle0", u"13");
  Set(u"MapTexDbg.DisableMaptpfbnd.m03", u"true");
  Set(u"MapTexDbg.DisableMaptpfbnd.m123", u"true");
  const uint64_t reads = GetGamePropertyReadCount();
  EXPECT_EQ(GetGamePlayerEquipMagic(7, 5), 5);
  EXPECT_EQ(GetGamePlayerEquipMiracle(0xFFFFFFFFu, 5), 5);
  EXPECT_EQ(GetGamePropertyReadCount(), reads);
  EXPECT_EQ(GetGamePlayerEquipMagic(6, 5), 11);
  EXPECT_EQ(GetGamePlayerEquipMagic(5, 5), 5);
  EXPECT_EQ(GetGamePlayerEquipMiracle(0, 5), 13);
  EXPECT_EQ(GetGamePropertyReadCount(), reads + 3);
  EXPECT_TRUE(IsMapTexDbgDisableMaptpfbnd(3, false));
  EXPECT_FALSE(IsMapTexDbgDisableMaptpfbnd(4, false));
  EXPECT_TRUE(IsMapTexDbgDisableMaptpfbnd(123, false));

  KSTX::KSWString password(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(std::u16string(GetGameOptionNetworkPassword(password, u"default").c_str()), u"default");
  EXPECT_EQ(std::u16string(GetGameOptionNetworkPassword(password, nullptr).c_str()), u"");
  Set(u"Game.Option.Network.Password", u"secret");
  EXPECT_EQ(std::u16string(GetGameOptionNetworkPassword(password, u"default").c_str()), u"secret");
}

TEST_F(GamePropertyTest, DebugMenuGeometryAndFixedCompanions) {
  const FloatColor colour = GetDbgMenuDefWindowCol();
  EXPECT_EQ(colour.r, 0.0f);
  EXPECT_EQ(colour.a, 0.1f);
  EXPECT_EQ(GetDbgMenuDefActiveWindowCol().a, 0.1f);
  EXPECT_EQ(GetDbgMenuDefWindowPos().y, 96.0f);
  EXPECT_EQ(GetDbgMenuDefWindowScale().x, 1.0f);
  Set(u"DbgMenu.Def.WindowSize.Y", u"300");
  Set(u"DbgMenu.Def.ActiveWindowCol.B", u"0.5");
  EXPECT_EQ(GetDbgMenuDefWindowSize().x, 512.0f);
  EXPECT_EQ(GetDbgMenuDefWindowSize().y, 300.0f);
  EXPECT_EQ(GetDbgMenuDefActiveWindowCol().b, 0.5f);
  EXPECT_EQ(GetDbgMenuDefWindowCol().b, 0.0f);
  EXPECT_TRUE(IsWorldLoadListUsed(0));
  EXPECT_TRUE(IsWorldLoadListUsed(-7));
  const FloatTriple gamma = MakeDefaultGammaTriple();
  EXPECT_EQ(gamma.x, 2.2f);
  EXPECT_EQ(gamma.y, 2.2f);
  EXPECT_EQ(gamma.z, 2.2f);
}

TEST_F(GamePropertyTest, ReadOnceAccessorsKeepTheirFirstValue) {
  for (const Accessor& a : kReadOnceAccessors)
    Set(a.key, a.row);
  Set(u"Game.Option.Disp.4KMode", u"true");
  Set(u"Game.Option.Disp.CheckerboardRendering", u"true");
  Set(u"Game.IsPyrnRemoteManEnabled", u"false");
  for (const Accessor& a : kReadOnceAccessors)
    EXPECT_EQ(a.call(), a.withRow) << std::string(a.key, a.key + std::char_traits<char16_t>::length(a.key));
  // The platform supports neither, whatever the setting says.
  EXPECT_FALSE(Is4KModeEnabled());
  EXPECT_FALSE(IsCheckerboardRenderingEnabled());
  EXPECT_FALSE(IsPyrnRemoteManEnabled());
  GetGamePropertyTable()->Clear();
  const uint64_t reads = GetGamePropertyReadCount();
  for (const Accessor& a : kReadOnceAccessors)
    EXPECT_EQ(a.call(), a.withRow);
  EXPECT_EQ(GetGamePropertyReadCount(), reads);
  ForcePyrnRemoteManEnabled();
  EXPECT_TRUE(IsGamePyrnRemoteManEnabled());
}

TEST_F(GamePropertyTest, EightConcurrentFirstCallsReadOnce) {
  Set(u"YEPO.Debug.RecordOnStartup", u"4");
  const uint64_t reads = GetGamePropertyReadCount();
  std::atomic<int32_t> ready{0};
  std::vector<int32_t> answers(8, 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < 8) {
      }
      answers[i] = GetYepoDebugRecordOnStartup();
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(GetGamePropertyReadCount(), reads + 1);
  for (int32_t answer : answers)
    EXPECT_EQ(answer, 4);
}

} // namespace
