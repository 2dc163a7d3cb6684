// Tests of the pad views: the play gates against recorded menu and talk
// state, the move stick's dead zone, the camera axes by device kind, the
// use-item latch, the vertical step, the debug camera's key speeds and the
// game-state services without an owner.
#include "game/pad/PadViews.h"

#include <gtest/gtest.h>

#include "game/pad/PadGameState.h"
#include "tests/game/pad/PadManTestSupport.h"

namespace NS_PYRN {
namespace pad_views_test {

namespace {

namespace pad = platform::pad;

// The recorded game state the seams answer from.
struct GameState {
  uint64_t mask = 0;
  int32_t slot9 = 0;
  int32_t slot17 = 0;
  float coolDown = 0.0f;
  bool talkMan = false;
  PadTalkState talk;
  bool chr = false;
  PadControlledChr chrState;
  bool remo = false;
  int32_t prompts = 0;
  int32_t playerCounter = 1;
  bool options = false;
  PadCameraDirection direction;
};
GameState g_state;

void InstallFakes() {
  MenuStateQueries menu;
  menu.isCreated = [] { return true; };
  menu.openMenuMask = [] { return g_state.mask; };
  menu.menuState = [](int32_t slot) { return slot == 9 ? g_state.slot9 : slot == 17 ? g_state.slot17 : 0; };
  menu.actionPromptCoolDown = [] { return g_state.coolDown; };
  SetMenuStateQueries(menu);
  PadGameStateQueries game;
  game.isRemoPlaying = [] { return g_state.remo; };
  game.controlledChr = [](PadControlledChr* out) {
    *out = g_state.chrState;
    return g_state.chr;
  };
  game.activePromptCount = [] { return g_state.prompts; };
  game.talkState = [](PadTalkState* out) {
    *out = g_state.talk;
    return g_state.talkMan;
  };
  game.cameraDirection = [](PadCameraDirection* out) {
    *out = g_state.direction;
    return g_state.options;
  };
  game.playerRecordCounter = [] { return g_state.playerCounter; };
  SetPadGameStateQueries(game);
}

class PadViewsTest : public test::PadFixture {
protected:
  void SetUp() override {
    test::PadFixture::SetUp();
    g_state = GameState();
    InstallFakes();
    DbgMapWalkPad::ResetUseItemLatch();
    device_ = std::make_unique<PadDevice>(KSUID::kDeviceFirstPad);
    test::ShowKeys(*device_, {}); // connects the pad's children
  }
  void TearDown() override {
    SetMenuStateQueries({});
    SetPadGameStateQueries({});
    device_.reset();
    test::PadFixture::TearDown();
  }
  void Show(std::initializer_list<int32_t> digital, std::initializer_list<std::pair<int32_t, float>> analog = {}) {
    test::ShowKeys(*device_, digital, analog);
  }
  std::unique_ptr<PadDevice> device_;
};

TEST_F(PadViewsTest, TheGeneralDialogLetsPlayThroughOnlyWithSlot17AtNineOrZero) {
  DbgMapWalkPad view(device_.get());
  Show({59});
  struct Case {
    uint64_t mask;
    int32_t slot17;
    bool attack;   // play gate
    bool backStep; // strict play gate
  } cases[] = {
      {0, 5, true, true},
      {0x8, 9, true, false},
      {0x8, 0, true, false},
      {0x8, 1, false, false},
      {0x8 | 0x10, 9, false, false},
      {0x80 | 0x800, 3, true, true},
      {uint64_t{1} << 31, 3, true, true},
  };
  for (const Case& c : cases) {
    g_state.mask = c.mask;
    g_state.slot17 = c.slot17;
    Show({59, 91});
    EXPECT_EQ(view.IsAttackROn(), c.attack) << c.mask << " " << c.slot17;
    EXPECT_EQ(view.IsBackStepOn(), c.backStep) << c.mask << " " << c.slot17;
  }
  g_state.mask = 0;
  g_state.talkMan = true;
  g_state.talk.inputBlockTimer = 0.5f;
  EXPECT_FALSE(view.IsAttackROn()) << "the talk timer blocks play";
  g_state.talk.inputBlockTimer = 0.0f;
  EXPECT_TRUE(view.IsAttackROn());
}

TEST_F(PadViewsTest, TheMoveStickHasItsDeadZoneAndFullRange) {
  DbgMapWalkPad view(device_.get());
  Show({}, {{17, 0.0f}, {16, 0.37f}});
  EXPECT_FLOAT_EQ(view.GetMoveX(), 0.0f);
  EXPECT_FLOAT_EQ(view.GetMoveY(), 0.0f);
  Show({}, {{17, 0.6f}, {16, 0.8f}}); // length 1
  EXPECT_NEAR(view.GetMoveX(), 0.6f, 1e-6f);
  EXPECT_NEAR(view.GetMoveY(), 0.8f, 1e-6f);
  Show({}, {{17, -0.95f}, {16, 0.0f}});
  EXPECT_FLOAT_EQ(view.GetMoveX(), -1.0f);
  Show({}, {{17, 0.0f}, {16, 0.5f}});
  EXPECT_NEAR(view.GetMoveY(), (0.5f - 0.37f) * 1.724138f, 1e-5f);
}

TEST_F(PadViewsTest, TheCameraYSignDependsOnTheDeviceKind) {
  DbgMapWalkPad view(device_.get());
  Show({}, {{18, 0.0f}, {19, 0.2f}});
  // Without the PC layer a game pad is assumed: the filtered stick, negated;
  // 0.2 is inside the dead zone.
  EXPECT_FLOAT_EQ(view.GetCameraY(), 0.0f);
  Show({}, {{18, 0.0f}, {19, 0.95f}});
  EXPECT_FLOAT_EQ(view.GetCameraY(), -1.0f);
  // The PC layer's manager alone, without the bindings whose hooks would
  // answer key 19 themselves.
  QInputMgrWindowsVelmora manager(nullptr);
  manager.Initialize();
  g_PcInputMgr = &manager;
  ASSERT_EQ(g_PcInputMgr->GetCurrentKind(), kDeviceKindKeyboard);
  Show({}, {{18, 0.0f}, {19, 0.2f}});
  EXPECT_FLOAT_EQ(view.GetCameraY(), 0.2f) << "keyboard and mouse: raw, not negated";
  EXPECT_FLOAT_EQ(view.GetCameraYForOption(), 0.2f);
  g_state.options = true;
  g_state.direction.vertical = 0;
  EXPECT_FLOAT_EQ(view.GetCameraYForOption(), -0.2f);
  g_state.direction.vertical = 1;
  EXPECT_FLOAT_EQ(view.GetCameraYForOption(), 0.2f);
  g_PcInputMgr = nullptr;
  manager.Finalize();
}

TEST_F(PadViewsTest, UseItemNeedsAPressAfterABlockingMenuClosed) {
  DbgMapWalkPad view(device_.get());
  g_state.mask = 0x10;
  Show({87, 90});
  EXPECT_FALSE(view.IsUseItemOn()) << "pressing with a menu open does nothing";
  g_state.mask = 0;
  Show({90});
  EXPECT_FALSE(view.IsUseItemOn()) << "held after the menu closed: no new press";
  Show({87, 90});
  EXPECT_TRUE(view.IsUseItemOn());
  Show({90});
  EXPECT_TRUE(view.IsUseItemOn()) << "latched while held";
  g_state.coolDown = 0.3f;
  EXPECT_FALSE(view.IsUseItemOn());
  g_state.coolDown = 0.0f;
  EXPECT_TRUE(view.IsUseItemOn()) << "the cool-down leaves the latch";
  g_state.mask = 0x10;
  EXPECT_FALSE(view.IsUseItemOn());
  g_state.mask = 0;
  EXPECT_FALSE(view.IsUseItemOn()) << "a blocking menu cleared the latch";
}

TEST_F(PadViewsTest, TheVerticalStepIsZeroForBothKeysAndClosedWithAnyMenu) {
  DbgMapWalkPad view(device_.get());
  struct Case {
    std::initializer_list<int32_t> keys;
    uint64_t mask;
    int32_t step;
  } cases[] = {{{89}, 0, 1}, {{88}, 0, -1}, {{88, 89}, 0, 0}, {{}, 0, 0}, {{89}, 0x80, 0}};
  for (const Case& c : cases) {
    g_state.mask = c.mask;
    test::ShowKeys(*device_, c.keys);
    EXPECT_EQ(view.GetVerticalStep(), c.step) << c.mask;
  }
}

TEST_F(PadViewsTest, DebugCameraPitchKeysTurnTwiceAsFastAsYawKeys) {
  DbgCamPad view(device_.get());
  struct Case {
    std::initializer_list<int32_t> keys;
    float speed;
  } cases[] = {{{129, 131}, 1.0f}, {{129, 131, 113}, 10.0f}, {{129, 131, 114}, 0.1f}, {{129, 131, 113, 114}, 1.0f}};
  for (const Case& c : cases) {
    test::ShowKeys(*device_, c.keys);
    EXPECT_NEAR(view.GetCamYawKeys(), 0.017453292f * 0.5f * c.speed, 1e-7f);
    EXPECT_NEAR(view.GetCamPitchKeys(), 2.0f * view.GetCamYawKeys(), 1e-7f);
    EXPECT_FLOAT_EQ(view.GetPitchStep(), view.GetCamPitchKeys());
  }
  Show({129, 130, 132});
  EXPECT_TRUE(view.IsKeyOn(132));
  EXPECT_TRUE(view.IsKeyOn(130));
  EXPECT_FLOAT_EQ(view.GetCamYawKeys(), 0.0f) << "both yaw keys cancel";
  EXPECT_LT(view.GetCamPitchKeys(), 0.0f);
}

TEST_F(PadViewsTest, MenuAndInteractQueriesFollowTheirGates) {
  DbgMapWalkPad view(device_.get());
  Show({77});
  EXPECT_TRUE(view.IsInteractOn());
  g_state.remo = true;
  EXPECT_FALSE(view.IsInteractOn()) << "not during a cutscene";
  g_state.remo = false;
  Show({78});
  EXPECT_TRUE(view.IsMenuOpenRequested());
  g_state.playerCounter = 0;
  EXPECT_FALSE(view.IsMenuOpenRequested());
  g_state.playerCounter = 1;
  g_state.chr = true;
  g_state.chrState.hp = 10;
  EXPECT_TRUE(view.IsMenuOpenRequested());
  g_state.chrState.hasEffect136 = true;
  EXPECT_FALSE(view.IsMenuOpenRequested());
  g_state.chrState.hasEffect136 = false;
  Show({90});
  EXPECT_TRUE(view.CanOpenMenu());
  g_state.slot9 = 4;
  EXPECT_FALSE(view.CanOpenMenu()) << "the talk list is up";
  g_state.slot9 = 0;
  g_state.chrState.actionRequestKind = 2;
  EXPECT_FALSE(view.CanOpenMenu());
  g_state.chrState.actionRequestKind = -1;
  g_state.prompts = 2;
  Show({76, 80});
  EXPECT_TRUE(view.IsChangeArmStyleOn());
  EXPECT_FALSE(view.IsChangeArmStyleSingleOn());
  g_state.prompts = 1;
  EXPECT_FALSE(view.IsChangeArmStyleOn());
  EXPECT_TRUE(view.IsChangeArmStyleSingleOn());
  Show({105, 107, 112});
  EXPECT_EQ(view.CountPressedButtons(), 3);
}

TEST_F(PadViewsTest, TwoViewsOverOneDeviceAnswerAlikeAndANullDeviceAnswersNothing) {
  DefaultPad a(device_.get());
  DbgMenuPad b(device_.get());
  Show({38, 200}, {{28, 0.5f}});
  EXPECT_TRUE(a.GetInput(38));
  EXPECT_EQ(a.IsKeyOn(200), b.IsMenuKeyOn(200));
  EXPECT_FLOAT_EQ(b.GetMenuAxis(28), 0.5f);
  DbgMapWalkPad none(nullptr);
  EXPECT_FALSE(none.IsKeyOn(38));
  EXPECT_FLOAT_EQ(none.GetMoveY(), 0.0f);
}

TEST(PadGameStateAbsent, ServicesWithAnAbsentCaseAnswerIt) {
  SetPadGameStateQueries({});
  EXPECT_FALSE(IsRemoPlaying());
  PadControlledChr chr;
  EXPECT_FALSE(GetControlledChrState(&chr));
  PadTalkState talk;
  EXPECT_FALSE(GetTalkState(&talk));
  PadCameraDirection direction;
  EXPECT_FALSE(GetCameraDirection(&direction));
  EXPECT_EQ(GetMenuState(17), 0);
  EXPECT_FALSE(IsTalkMsgboxOpen());
  EXPECT_TRUE(DbgMapWalkPad::IsPlayGateOpen());
}

TEST(PadGameStateAbsentDeathTest, ServicesWithoutOneStopNamingTheService) {
  SetPadGameStateQueries({});
  EXPECT_DEATH(GetActivePromptCount(), "PyrnEventActManImp");
  EXPECT_DEATH(GetPlayerRecordCounter(), "GameDataMan");
}

} // namespace

} // namespace pad_views_test
} // namespace NS_PYRN
