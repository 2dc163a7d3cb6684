// The resource manager root: slot orders on creation and destruction, the
// three managers made only when absent, empty slots, the update, start-up
// failures, the "RESOURCE" node and misuse.
#include "game/res/ResMan.h"

#include "engine/kernel/allocator/KSNew.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/MemoryDomain.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace res_man_test {

namespace {

using namespace NS_PYRN;

KSKR::KSAllocator* Main() { return g_MemoryDomainAllocator[MD_MAIN]; }

std::vector<std::string> g_log;
// The slot whose create leaves no manager, or throws.
int32_t g_failAt = -1;
int32_t g_throwAt = -1;

struct Thrower {
  Thrower() { throw std::logic_error("constructor failed"); }
};

// A stand-in manager per slot: a block on MAIN held in its own global.
template <int32_t N> struct Recorder {
  static inline void* global = nullptr;
  static const char* Name() { return GetResManSlotName(static_cast<ResManSlot>(N)); }
  static void Create() {
    g_log.push_back(std::string("+") + Name());
    if (N == g_throwAt) (void)KSNewObject<Thrower>(Main());
    if (N != g_failAt && !global) global = KSAllocateFrom(16, 8, Main());
  }
  static void Destroy() {
    g_log.push_back(std::string("-") + Name());
    KSDelete(global);
    global = nullptr;
  }
  static bool Exists() { return global != nullptr; }
  static void Update() { g_log.push_back(std::string("u") + Name()); }
  static ResManSlotFunctions Functions() { return {&Create, &Destroy, &Exists, &Update}; }
};

template <size_t... I> std::array<ResManSlotFunctions, sizeof...(I)> MakeAll(std::index_sequence<I...>) {
  return {Recorder<static_cast<int32_t>(I)>::Functions()...};
}
const std::array<ResManSlotFunctions, kResManSlotCount> kRecorders =
    MakeAll(std::make_index_sequence<kResManSlotCount>());

template <size_t... I> std::vector<void*> GlobalsOf(std::index_sequence<I...>) {
  return {Recorder<static_cast<int32_t>(I)>::global...};
}
std::vector<void*> Globals() { return GlobalsOf(std::make_index_sequence<kResManSlotCount>()); }

void Fill(ResManSlot slot) { RegisterResManSlot(slot, kRecorders[static_cast<size_t>(slot)]); }

std::vector<std::string> Prefixed(const char* prefix, std::vector<std::string> names) {
  for (std::string& n : names)
    n = prefix + n;
  return names;
}

const std::vector<std::string> kCreation = {
    "FileMan",    "TexMan",          "TpfMan",      "CcmMan",       "VpoMan",
    "FpoMan",     "CpoMan",          "ShaderMan",   "MtdMan",       "FlverMan",
    "AnibndMan",  "ParamdefMan",     "ParamMan",    "SoloParamMan", "PyrnEventResManImp",
    "CameraMan",  "FontMan",         "MsgMan",      "HkxMan",       "MsbMan",
    "MspMan",     "DrawParamManImp", "LuaMan",      "BfxMan",       "EnemyBankMan",
    "AIBankMan",  "ThrowBankMan",    "EsdMan",      "NvmMan",       "McpMan",
    "McgMan",     "HkxPwvMan",       "GameBankMan", "ObjbndMan",    "PartsbndMan",
    "RemobndMan", "RumblebndMan",    "EneDatManImp"};

const std::vector<std::string> kDestruction = {
    "EneDatManImp", "RumblebndMan", "RemobndMan",  "PartsbndMan", "ObjbndMan",       "GameBankMan",
    "HkxPwvMan",    "McgMan",       "McpMan",      "NvmMan",      "EsdMan",          "ThrowBankMan",
    "AIBankMan",    "EnemyBankMan", "BfxMan",      "LuaMan",      "DrawParamManImp", "MspMan",
    "MsbMan",       "HkxMan",       "MsgMan",      "FontMan",     "CameraMan",       "PyrnEventResManImp",
    "SoloParamMan", "ParamMan",     "ParamdefMan", "AnibndMan",   "FlverMan",        "MtdMan",
    "ShaderMan",    "FpoMan",       "VpoMan",      "CpoMan",      "CcmMan",          "TpfMan",
    "TexMan",       "FileMan"};

class ResManRoot : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(g_ResMan, nullptr);
    // The file manager lives in this module and fills its slot; these tests
    // put recorders in every slot instead and give it back afterwards.
    for (int32_t i = 0; i < kResManSlotCount; ++i) {
      const auto slot = static_cast<ResManSlot>(i);
      if (const ResManSlotFunctions* owner = GetResManSlot(slot)) owners_.push_back({slot, *owner});
      ClearResManSlot(slot);
    }
    ASSERT_EQ(CountWiredResManSlots(), 0);
    g_log.clear();
    g_failAt = g_throwAt = -1;
    mainBlocks_ = Main()->GetAllocatedBlockCount();
  }
  void TearDown() override {
    ResMan::Destroy();
    for (int32_t i = 0; i < kResManSlotCount; ++i)
      ClearResManSlot(static_cast<ResManSlot>(i));
    for (const auto& [slot, owner] : owners_)
      RegisterResManSlot(slot, owner);
    EXPECT_EQ(g_ResMan, nullptr);
    for (void* global : Globals())
      EXPECT_EQ(global, nullptr);
    EXPECT_EQ(Main()->GetAllocatedBlockCount(), mainBlocks_);
  }
  std::vector<std::pair<ResManSlot, ResManSlotFunctions>> owners_;
  void FillAll() {
    for (int32_t i = 0; i < kResManSlotCount; ++i)
      Fill(static_cast<ResManSlot>(i));
  }

private:
  size_t mainBlocks_ = 0;
};

TEST_F(ResManRoot, CreatesAndDestroysEveryFilledSlotInItsOwnOrder) {
  FillAll();
  EXPECT_EQ(CountWiredResManSlots(), kResManSlotCount);
  ResMan::Create();
  ASSERT_NE(g_ResMan, nullptr);
  EXPECT_EQ(g_log, Prefixed("+", kCreation));
  for (void* global : Globals())
    EXPECT_NE(global, nullptr);
  g_log.clear();
  ResMan::Destroy();
  EXPECT_EQ(g_log, Prefixed("-", kDestruction)) << "CpoMan goes after VpoMan";
  EXPECT_EQ(g_ResMan, nullptr);
  for (void* global : Globals())
    EXPECT_EQ(global, nullptr);
}

TEST_F(ResManRoot, EmptySlotsCreateAndDestroyNothing) {
  ResMan::Create();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(FormatResManWiredReport(), "resource managers: 0 of " + std::to_string(kResManSlotCount) + " wired");
  ResMan::Destroy();
  Fill(ResManSlot::CpoMan);
  Fill(ResManSlot::FileMan);
  Fill(ResManSlot::EsdMan);
  EXPECT_EQ(CountWiredResManSlots(), 3);
  EXPECT_EQ(FormatResManWiredReport(), "resource managers: 3 of 38 wired");
  ResMan::Create();
  ResMan::Destroy();
  EXPECT_EQ(g_log, (std::vector<std::string>{"+FileMan", "+CpoMan", "+EsdMan", "-EsdMan", "-CpoMan", "-FileMan"}));
}

TEST_F(ResManRoot, ThreeManagersAreMadeOnlyWhenAbsentButAlwaysTakenDown) {
  FillAll();
  for (ResManSlot slot :
       {ResManSlot::PyrnEventResManImp, ResManSlot::DrawParamManImp, ResManSlot::EneDatManImp, ResManSlot::TpfMan}) {
    GetResManSlot(slot)->create(); // made by other code first
  }
  g_log.clear();
  ResMan::Create();
  std::vector<std::string> expected = Prefixed("+", kCreation);
  std::erase(expected, "+PyrnEventResManImp");
  std::erase(expected, "+DrawParamManImp");
  std::erase(expected, "+EneDatManImp");
  EXPECT_EQ(g_log, expected) << "the other managers' create runs even when they exist";
  g_log.clear();
  ResMan::Destroy();
  EXPECT_EQ(g_log, Prefixed("-", kDestruction));
}

TEST_F(ResManRoot, UpdateRunsTheFileManagerThenTheEnemyDataManagerWhileTheyExist) {
  ResMan::Update(); // nothing filled
  FillAll();
  ResMan::Create();
  g_log.clear();
  ResMan::Update();
  EXPECT_EQ(g_log, (std::vector<std::string>{"uFileMan", "uEneDatManImp"})) << "no other slot's update runs";
  GetResManSlot(ResManSlot::FileMan)->destroy();
  g_log.clear();
  ResMan::UpdateFrame();
  EXPECT_EQ(g_log, std::vector<std::string>{"uEneDatManImp"});
  GetResManSlot(ResManSlot::EneDatManImp)->destroy();
  g_log.clear();
  ResMan::Update();
  EXPECT_TRUE(g_log.empty());
}

TEST_F(ResManRoot, AManagerWithoutRoomStopsStartUpNamingItAndWhatWasMadeIsStillTakenDown) {
  FillAll();
  g_failAt = static_cast<int32_t>(ResManSlot::TpfMan);
  try {
    ResMan::Create();
    FAIL() << "no error";
  } catch (const ResStartupError& e) {
    EXPECT_NE(std::string(e.what()).find("MAIN heap has no room for a resource manager (TpfMan)"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"+FileMan", "+TexMan", "+TpfMan"}));
  g_log.clear();
  ResMan::Destroy();
  EXPECT_EQ(g_log, (std::vector<std::string>{"-TexMan", "-FileMan"}));
}

TEST_F(ResManRoot, AThrowingConstructorGivesItsBlockBackAndTheErrorGoesOn) {
  FillAll();
  g_throwAt = static_cast<int32_t>(ResManSlot::MsgMan);
  EXPECT_THROW(ResMan::Create(), std::logic_error);
  EXPECT_EQ(g_log.back(), "+MsgMan");
  EXPECT_EQ(Recorder<static_cast<int32_t>(ResManSlot::MsgMan)>::global, nullptr);
  g_log.clear();
  ResMan::Destroy(); // the fixture checks that MAIN has every block back
  EXPECT_EQ(g_log.front(), "-FontMan");
  EXPECT_EQ(g_log.back(), "-FileMan");
}

TEST_F(ResManRoot, NoRoomForTheRootItselfIsAStartUpErrorWithNothingMade) {
  FillAll();
  TestAllocator empty;
  empty.budget = 0;
  KSKR::KSAllocator* saved = g_MemoryDomainAllocator[MD_MAIN];
  g_MemoryDomainAllocator[MD_MAIN] = &empty;
  std::string message;
  try {
    ResMan::Create();
  } catch (const ResStartupError& e) {
    message = e.what();
  }
  g_MemoryDomainAllocator[MD_MAIN] = saved;
  EXPECT_NE(message.find("(ResMan)"), std::string::npos) << message;
  EXPECT_EQ(g_ResMan, nullptr);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(ResManRoot, TheResourceNodeHangsUnderADebugRootOnly) {
  ResMan::Create();
  EXPECT_EQ(ResMan::GetDebugMenuRoot(), nullptr) << "the shipped configuration has no debug root";
  ResMan::Destroy();
  EXPECT_EQ(ResMan::GetDebugMenuRoot(), nullptr);

  DbgMenuStaticLabelNode* root = DbgMenuStaticLabelNode::Create(u"ROOT");
  ASSERT_NE(root, nullptr);
  ResMan::CreateUnder(root);
  ASSERT_NE(ResMan::GetDebugMenuRoot(), nullptr);
  ASSERT_EQ(root->GetChildCount(), 1u);
  EXPECT_EQ(root->GetChild(0), ResMan::GetDebugMenuRoot());
  KSTX::KSWString label;
  ResMan::GetDebugMenuRoot()->GetLabel(label);
  EXPECT_EQ(std::u16string_view(label.data(), label.size()), u"RESOURCE");
  ResMan::Destroy();
  EXPECT_EQ(root->GetChildCount(), 0u) << "detached when the root goes";
  delete root;
}

TEST_F(ResManRoot, PieceFourNamesAreTheSameOperations) {
  Fill(ResManSlot::FileMan);
  CreateResMan();
  EXPECT_NE(g_ResMan, nullptr);
  DestroyResMan();
  EXPECT_EQ(g_ResMan, nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"+FileMan", "-FileMan"}));
}

TEST_F(ResManRoot, MisuseStops) {
  ResMan::Create();
  EXPECT_NE(PanicMessageOf([] { ResMan::Create(); }).find("already exist"), std::string::npos);
  Fill(ResManSlot::TexMan);
  Fill(ResManSlot::TexMan); // the same owner again
  EXPECT_NE(PanicMessageOf([] { RegisterResManSlot(ResManSlot::TexMan, kRecorders[0]); }).find("TexMan slot"),
            std::string::npos);
  EXPECT_NE(PanicMessageOf([] {
              RegisterResManSlot(ResManSlot::McgMan, ResManSlotFunctions{nullptr, nullptr, nullptr, nullptr});
            }).find("McgMan slot needs"),
            std::string::npos);
  EXPECT_EQ(GetResManSlot(ResManSlot::McgMan), nullptr);
}

} // namespace

} // namespace res_man_test
