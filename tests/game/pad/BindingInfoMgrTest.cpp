#include "game/pad/BindingInfoMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "tests/game/pad/KeyBindingTestSupport.h"

namespace NS_PYRN {
namespace binding_info_mgr_test {

namespace {

constexpr int32_t kLeftShift = 160;
constexpr int32_t kLeftButton = 256;
constexpr const char* kPadGuid = "{12345678-0000-0000-0000-000000000001}";

// Stands in for the PC input manager until it exists: a current device and
// the state of each key, keyed by device kind and code.
class FakeInput : public PcInputState {
public:
  int32_t GetCurrentKind() const override { return kind; }
  std::string GetCurrentPadInstanceGuid() const override { return padGuid; }
  int32_t GetConnectedXInputPadCount() const override { return xinputPads; }
  void SetCurrentKind(int32_t k) override { kind = k; }
  PcKeyState GetKeyState(int32_t deviceKind, int32_t code) const override {
    const int32_t limit = deviceKind == kDeviceKindMouse      ? 14
                          : deviceKind == kDeviceKindKeyboard ? 256
                          : deviceKind == kDeviceKindXInput   ? 24
                                                              : 32;
    EXPECT_TRUE(code >= 0 && code < limit) << "asked for code " << code << " of kind " << deviceKind;
    if (everythingDown) return {true, true, false, 1};
    const auto found = keys.find({deviceKind, code});
    return found == keys.end() ? PcKeyState{} : found->second;
  }
  void Hold(int32_t deviceKind, int32_t code, int32_t frames = 1) {
    keys[{deviceKind, code}] = {true, frames == 1, false, frames};
  }
  void Release(int32_t deviceKind, int32_t code) { keys.erase({deviceKind, code}); }

  int32_t kind = kDeviceKindKeyboard;
  std::string padGuid;
  int32_t xinputPads = 0;
  bool everythingDown = false;
  std::map<std::pair<int32_t, int32_t>, PcKeyState> keys;
};

class BindingInfoMgrTest : public test::UserRootTest {
protected:
  void SetUp() override {
    UserRootTest::SetUp();
    Start();
  }
  void Start() {
    manager_.reset();
    file_ = std::make_unique<VersionedIniFile>(MakeUserDataPath(KeyBindingFileRelativePath(1)), kKeyBindingFileVersion);
    file_->Load();
    manager_ = std::make_unique<QBindingInfoMgr>(file_.get(), &input_);
    manager_->Initialize();
  }
  QBindingInfo& Main() { return manager_->GetBindingInfo(0); }
  QBindingInfo& Alt() { return manager_->GetBindingInfo(1); }

  FakeInput input_;
  std::unique_ptr<VersionedIniFile> file_;
  std::unique_ptr<QBindingInfoMgr> manager_;
};

TEST_F(BindingInfoMgrTest, InitializeBuildsBothKeyboardSetsInMemoryForm) {
  ASSERT_EQ(manager_->GetBindingInfoCount(), 2);
  EXPECT_EQ(Main().sectionName, "KEYBOARD_AND_MOUSE");
  EXPECT_EQ(Main().displayTextId, 30004092u);
  EXPECT_EQ(Alt().displayName, "Keyboard & Mouse Alt");
  EXPECT_EQ(Main().bindings[15], (QBinding{kLeftButton, kLeftShift}));
  EXPECT_EQ(Main().defaultBindings[0], (QBinding{'W', 300}));
  EXPECT_EQ(Alt().bindings[8], (QBinding{258, 300}));
  EXPECT_EQ(Alt().bindings[9], QBinding{});
  EXPECT_EQ(Main().sharedPairs.size(), 2u);
}

TEST_F(BindingInfoMgrTest, ShiftedMouseBindingSuppressesThePlainOne) {
  Main().bindings[14] = {kLeftButton, 300};
  Main().bindings[15] = {kLeftButton, kLeftShift};
  input_.Hold(kDeviceKindMouse, 0);
  input_.Hold(kDeviceKindKeyboard, kLeftShift);
  EXPECT_TRUE(manager_->IsActionDown(15));
  EXPECT_FALSE(manager_->IsActionDown(14));
  input_.Release(kDeviceKindKeyboard, kLeftShift);
  EXPECT_TRUE(manager_->IsActionDown(14));
  EXPECT_FALSE(manager_->IsActionDown(15));
}

TEST_F(BindingInfoMgrTest, TheMouseCurrentReadsOnlyMouseBindings) {
  input_.kind = kDeviceKindMouse;
  input_.Hold(kDeviceKindKeyboard, 'W');
  EXPECT_FALSE(manager_->IsActionDown(0));
  input_.Hold(kDeviceKindMouse, 0, 30);
  EXPECT_TRUE(manager_->IsActionDown(14));
  EXPECT_EQ(manager_->GetActionHoldFrames(14), 30);
  EXPECT_FALSE(manager_->IsActionPressed(14));
  // The shifted binding needs a mouse modifier while the mouse is current.
  input_.Hold(kDeviceKindKeyboard, kLeftShift);
  EXPECT_FALSE(manager_->IsActionDown(15));
  // The alternate set is tried after the main one.
  input_.Hold(kDeviceKindMouse, 2);
  EXPECT_TRUE(manager_->IsActionDown(8));
}

TEST_F(BindingInfoMgrTest, DisablingAnActionSilencesEveryQueryButNotTheFile) {
  input_.Hold(kDeviceKindMouse, 0, 5);
  ASSERT_TRUE(manager_->IsActionDown(14));
  const std::string before = ReadText(file_->GetPath());
  manager_->SetActionDisabledInAll(14, true);
  EXPECT_FALSE(manager_->IsActionDown(14));
  EXPECT_FALSE(manager_->IsActionPressed(14));
  EXPECT_FALSE(manager_->IsActionReleased(14));
  EXPECT_EQ(manager_->GetActionHoldFrames(14), 0);
  EXPECT_EQ(ReadText(file_->GetPath()), before);
  manager_->SetActionDisabledInAll(14, false);
  EXPECT_EQ(manager_->GetActionHoldFrames(14), 5);
  manager_->SetAllActionsDisabled(true);
  EXPECT_FALSE(manager_->IsActionDown(14));
}

TEST_F(BindingInfoMgrTest, CodesOutsideTheirDeviceNeverFire) {
  WriteText(file_->GetPath(), "[META]\nFILE_VERSION=18\n[KEYBOARD_AND_MOUSE]\nACTION_Move_Forward=270\n"
                              "ACTION_Move_Back=-5\nACTION_Move_Right=99999999999\nACTION_Move_Left=30\n"
                              "ACTION_Move_Left_mod=-2147483648\n[XINPUT]\nACTION_Move_Forward=24\n"
                              "ACTION_Move_Back=-1\n[" +
                                  std::string(kPadGuid) + "]\nACTION_Move_Forward=32\nACTION_Move_Back=-32\n");
  Start();
  input_.xinputPads = 1;
  manager_->SyncXInputBindingInfo();
  manager_->AddDirectInputBindingInfo(kPadGuid, "", "Pad");
  input_.everythingDown = true;
  for (int32_t kind : {kDeviceKindKeyboard, kDeviceKindMouse, kDeviceKindXInput, kDeviceKindDirectInput}) {
    input_.kind = kind;
    input_.padGuid = kPadGuid;
    EXPECT_FALSE(manager_->IsActionDown(0)) << kind;
    EXPECT_FALSE(manager_->IsActionDown(1)) << kind;
  }
  input_.kind = kDeviceKindKeyboard;
  EXPECT_FALSE(manager_->IsActionDown(2));
  EXPECT_FALSE(manager_->IsActionDown(3)) << "a modifier out of range is never held";
  EXPECT_TRUE(manager_->IsActionDown(4)) << "a valid binding still fires";
}

TEST_F(BindingInfoMgrTest, OneXInputSetForAnyNumberOfPads) {
  input_.xinputPads = 2;
  manager_->SyncXInputBindingInfo();
  manager_->SyncXInputBindingInfo();
  ASSERT_EQ(manager_->GetBindingInfoCount(), 3);
  EXPECT_EQ(manager_->GetBindingInfo(2).sectionName, "XINPUT");
  EXPECT_EQ(manager_->GetBindingInfo(2).bindings[0].primary, 18);
  input_.kind = kDeviceKindXInput;
  EXPECT_EQ(manager_->GetCurrentBindingInfoIndex(), 2);
  input_.Hold(kDeviceKindXInput, 11);
  EXPECT_TRUE(manager_->IsActionDown(19));
  EXPECT_TRUE(manager_->IsActionDown(30));
  input_.xinputPads = 0;
  manager_->SyncXInputBindingInfo();
  EXPECT_EQ(manager_->GetBindingInfoCount(), 2);
  EXPECT_EQ(input_.kind, kDeviceKindKeyboard);
}

TEST_F(BindingInfoMgrTest, AReconnectedDirectInputPadReloadsItsSet) {
  manager_->AddDirectInputBindingInfo(kPadGuid, ListedModelProductGuids[1], "Listed Pad");
  ASSERT_EQ(manager_->GetBindingInfoCount(), 3);
  EXPECT_TRUE(manager_->IsListedModel(2));
  EXPECT_EQ(manager_->GetBindingInfo(2).displayTextId, 30004096u);
  EXPECT_EQ(manager_->GetBindingInfo(2).bindings[8].primary, 27);
  file_->SetInt(kPadGuid, "ACTION_Camera_Lockon", 29);
  manager_->RemoveBindingInfo(kPadGuid);
  EXPECT_EQ(manager_->GetBindingInfoCount(), 2);
  manager_->AddDirectInputBindingInfo(kPadGuid, ListedModelProductGuids[1], "Listed Pad");
  EXPECT_EQ(manager_->GetBindingInfo(2).bindings[8].primary, 29);
  file_->SetInt(kPadGuid, "ACTION_Camera_Lockon", 28);
  manager_->AddDirectInputBindingInfo(kPadGuid, ListedModelProductGuids[1], "Listed Pad");
  EXPECT_EQ(manager_->GetBindingInfoCount(), 3);
  EXPECT_EQ(manager_->GetBindingInfo(2).bindings[8].primary, 28);
  input_.kind = kDeviceKindDirectInput;
  input_.padGuid = kPadGuid;
  EXPECT_EQ(manager_->GetCurrentBindingInfoIndex(), 2);
  input_.Hold(kDeviceKindDirectInput, 28);
  EXPECT_TRUE(manager_->IsActionDown(8));
  input_.padGuid = "{unknown}";
  EXPECT_FALSE(manager_->IsActionDown(8));
  EXPECT_EQ(manager_->GetCurrentBindingInfoIndex(), 3);
  manager_->RemoveBindingInfo("{unknown}");
  EXPECT_EQ(manager_->GetBindingInfoCount(), 3);
}

TEST_F(BindingInfoMgrTest, ReservedBindingsDependOnTheCurrentDevice) {
  struct Case {
    int32_t kind;
    QBinding binding;
    bool reserved;
  };
  const Case cases[] = {
      {kDeviceKindKeyboard, {226, 42}, true},    {kDeviceKindKeyboard, {27, 42}, false},
      {kDeviceKindKeyboard, {27, 300}, true},    {kDeviceKindKeyboard, {255, 300}, true},
      {kDeviceKindKeyboard, {225, 300}, false},  {kDeviceKindXInput, {2, 300}, true},
      {kDeviceKindXInput, {16, 300}, true},      {kDeviceKindXInput, {23, 300}, true},
      {kDeviceKindXInput, {24, 300}, false},     {kDeviceKindDirectInput, {25, 300}, true},
      {kDeviceKindDirectInput, {11, 300}, true}, {kDeviceKindDirectInput, {10, 300}, false},
      {kDeviceKindMouse, {27, 300}, false},
  };
  for (const Case& c : cases) {
    input_.kind = c.kind;
    EXPECT_EQ(manager_->IsReservedBinding(c.binding), c.reserved) << c.kind << " " << c.binding.primary;
  }
}

TEST_F(BindingInfoMgrTest, SharesPrimaryBindingComparesEffectivePrimaries) {
  EXPECT_TRUE(manager_->SharesPrimaryBinding(19, 19, 21));
  EXPECT_TRUE(manager_->SharesPrimaryBinding(19, 20, 21));
  EXPECT_FALSE(manager_->SharesPrimaryBinding(8, 9, 10));
  // Unbound entries of the alternate set share their "no input".
  EXPECT_TRUE(manager_->SharesPrimaryBinding(19, 21, 25));
  input_.kind = kDeviceKindDirectInput;
  input_.padGuid = kPadGuid;
  EXPECT_FALSE(manager_->SharesPrimaryBinding(19, 19, 21));
}

TEST_F(BindingInfoMgrTest, SaveWritesWorkingBindingsOnceAndTheyLoadAgain) {
  input_.xinputPads = 1;
  manager_->SyncXInputBindingInfo();
  Main().workingBindings[0] = {'Z', kLeftShift};
  Main().workingBindings[1] = {16, 300};
  manager_->GetBindingInfo(2).workingBindings[19] = {12, 300};
  const uint64_t writes = file_->GetWriteCount();
  manager_->Save();
  EXPECT_EQ(file_->GetWriteCount(), writes + 1);
  EXPECT_EQ(Main().bindings[0], (QBinding{'Z', kLeftShift}));
  const std::string text = ReadText(file_->GetPath());
  EXPECT_NE(text.find("ACTION_Move_Forward = 44\nACTION_Move_Forward_mod = 42\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ACTION_Move_Back = 300\n"), std::string::npos);
  Start();
  EXPECT_EQ(Main().bindings[0], (QBinding{'Z', kLeftShift}));
  EXPECT_EQ(Main().bindings[1], QBinding{});
  manager_->SyncXInputBindingInfo();
  EXPECT_EQ(manager_->GetBindingInfo(2).bindings[19].primary, 12);
}

TEST_F(BindingInfoMgrTest, IndexLookupsAnswerWithoutInserting) {
  EXPECT_EQ(manager_->IndexOfBindingInfo("nothing"), 2);
  EXPECT_EQ(manager_->IndexOfFirstBindingInfoOfKind(kBindingKindXInput), 2);
  EXPECT_EQ(manager_->FindBindingInfo("nothing"), nullptr);
  EXPECT_EQ(manager_->FindBindingInfosOfKind(kBindingKindKeyboardMouse).size(), 2u);
  EXPECT_TRUE(manager_->FindBindingInfosOfKind(7).empty());
  EXPECT_EQ(BindingKindOfDeviceKind(3), 1);
  EXPECT_EQ(BindingKindOfDeviceKind(5), 3);
  EXPECT_EQ(BindingKindOfDeviceKind(4), 0);
  EXPECT_EQ(manager_->GetBindingInfoCount(), 2);
  input_.kind = 0;
  EXPECT_EQ(manager_->GetCurrentBindingInfoIndex(), 0);
}

using BindingInfoMgrDeathTest = BindingInfoMgrTest;

TEST_F(BindingInfoMgrDeathTest, IndexesOutOfRangeStopTheProcess) {
  EXPECT_DEATH(manager_->GetBindingInfo(2), "index");
  EXPECT_DEATH(manager_->IsListedModel(-1), "index");
  manager_->BeginEdit(&Main(), {});
  EXPECT_DEATH(manager_->CheckConflict(0, {}, 0, 45), "conflict");
  EXPECT_DEATH(manager_->CheckConflict(44, {}, 0, 44), "conflict");
}

std::vector<int32_t> Sorted(std::vector<int32_t> list) {
  std::sort(list.begin(), list.end());
  return list;
}

TEST_F(BindingInfoMgrTest, PadConflictsLeaveSharedPairsAlone) {
  input_.xinputPads = 1;
  manager_->SyncXInputBindingInfo();
  QBindingInfo& pad = manager_->GetBindingInfo(2);
  manager_->BeginEdit(&pad, {});
  EXPECT_FALSE(manager_->CheckConflict(21, {11, 300}, 25, 38) && pad.conflictsAfter.empty());
  pad.conflictsAfter.clear();
  pad.conflictsBefore.clear();
  EXPECT_TRUE(manager_->CheckConflict(21, {11, 300}, 0, 25));
  EXPECT_EQ(Sorted(pad.conflictsAfter), (std::vector<int32_t>{19, 20, 21, 21}));
  EXPECT_TRUE(pad.conflictsBefore.empty());
  EXPECT_TRUE(pad.hasConflict);
  EXPECT_FALSE(manager_->HasEditConflict()) << "a single set leaves the flag alone";
  manager_->CommitEdit(21, &pad, false);
  EXPECT_EQ(pad.workingBindings[21].primary, 11);
  EXPECT_EQ(pad.workingBindings[19].primary, 11);
  EXPECT_EQ(pad.bindings[21].primary, 12) << "nothing in force before saving";
}

TEST_F(BindingInfoMgrTest, AModifierUsedAsAKeyConflictsAcrossKeyboardSets) {
  manager_->BeginEdit(&Main(), manager_->FindBindingInfosOfKind(kBindingKindKeyboardMouse));
  EXPECT_FALSE(manager_->CheckConflict(14, {kLeftShift, 300}, 29, 38));
  EXPECT_TRUE(manager_->CheckConflict(14, {kLeftShift, 300}, 0, 29));
  EXPECT_TRUE(manager_->HasEditConflict());
  std::vector<int32_t> after = Sorted(Main().conflictsAfter);
  after.erase(std::unique(after.begin(), after.end()), after.end());
  EXPECT_EQ(after, (std::vector<int32_t>{10, 11, 14, 15, 17}));
  EXPECT_TRUE(Main().conflictsBefore.empty()) << "Space is shared by back step and jump";
  EXPECT_TRUE(Alt().conflictsAfter.empty()) << "unbound alternate entries never conflict";
}

TEST_F(BindingInfoMgrTest, UnboundMainEntriesConflictAndTheRangeEndCounts) {
  Main().workingBindings[30] = {};
  Main().workingBindings[31] = {};
  manager_->BeginEdit(&Alt(), manager_->FindBindingInfosOfKind(kBindingKindKeyboardMouse));
  EXPECT_TRUE(manager_->CheckConflict(37, {'F', 300}, 29, 38));
  EXPECT_NE(std::count(Main().conflictsBefore.begin(), Main().conflictsBefore.end(), 30), 0);
  EXPECT_NE(std::count(Main().conflictsBefore.begin(), Main().conflictsBefore.end(), 31), 0);
  // Alternate 37 against main 32 (F).
  EXPECT_NE(std::count(Alt().conflictsAfter.begin(), Alt().conflictsAfter.end(), 37), 0);
  EXPECT_NE(std::count(Main().conflictsAfter.begin(), Main().conflictsAfter.end(), 32), 0);
  EXPECT_EQ(std::count(Alt().conflictsBefore.begin(), Alt().conflictsBefore.end(), 37), 0);
}

TEST_F(BindingInfoMgrTest, UnbindingConflictsAndRestoringDefaults) {
  manager_->BeginEdit(&Main(), manager_->FindBindingInfosOfKind(kBindingKindKeyboardMouse));
  ASSERT_TRUE(manager_->CheckConflict(14, {kLeftShift, 300}, 0, 29));
  manager_->AcceptConflicts();
  manager_->CommitEdit(14, &Main(), true);
  EXPECT_EQ(Main().workingBindings[14], (QBinding{kLeftShift, 300}));
  for (int32_t action : {10, 11, 15, 17})
    EXPECT_EQ(Main().workingBindings[action], QBinding{}) << action;
  EXPECT_EQ(Main().conflictsBefore, Main().conflictsAfter);
  manager_->RestoreDefaults();
  EXPECT_EQ(Main().workingBindings, Main().defaultBindings);
  EXPECT_TRUE(Main().conflictsAfter.empty());
}

TEST_F(BindingInfoMgrTest, AConfirmedConflictKeepsBothBindingsThroughSave) {
  manager_->BeginEdit(&Main(), manager_->FindBindingInfosOfKind(kBindingKindKeyboardMouse));
  ASSERT_TRUE(manager_->CheckConflict(21, {'R', 300}, 0, 29));
  manager_->CommitEdit(21, &Main(), false);
  manager_->Save();
  Start();
  EXPECT_EQ(Main().bindings[21].primary, 'R');
  EXPECT_EQ(Main().bindings[18].primary, 'R');
}

TEST_F(BindingInfoMgrTest, ACheckWithoutAnEditRecordsNothing) {
  manager_->BeginEdit(nullptr, {});
  EXPECT_FALSE(manager_->CheckConflict(0, {'W', 300}, 0, 44));
}

} // namespace

} // namespace binding_info_mgr_test
} // namespace NS_PYRN
