// The shader loading step in the whole program: the real initialisation,
// file manager, pipeline and scheduler, the seven bundles the project's
// writer makes, and the step added on line 1 at priority 0 as the boot
// step adds it. It must finish, on the update the states count, with the
// bundles and program slots given back.
#include "game/render/ShaderStep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "game/main/SystemFrame.h"
#include "game/main/SystemInit.h"
#include "game/main/WindowDestroyed.h"
#include "game/render/ShaderMan.h"
#include "game/render/ShaderTables.h"
#include "game/res/FileMan.h"
#include "game/sys/GameProperty.h"
#include "game/sys/MemoryDomain.h"
#include "game/task/TaskManImp.h"
#include "platform/os/fs/Directory.h"
#include "platform/steam/SteamClient.h"
#include "tests/game/main/PadInputManagerScope.h"
#include "tests/game/render/ShaderBundleWriter.h"

namespace ShaderStepBootTest_test {
namespace {

using namespace NS_PYRN;

class ShaderStepBoot : public testing::Test {
public:
  void SetUp() override {
    if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
    ClearWindowDestroyed();
    ASSERT_TRUE(platform::steam::SteamInit());
    DestroyGamePropertyTable();
    // Requests are lower-cased, so the folder's own path must be.
    folder = "/tmp/morvath-shaderboot-" + std::to_string(getpid()) + "/";
    platform::os::RemoveTree(folder.c_str());
    ASSERT_EQ(platform::os::CreateDirectory(folder.c_str()), platform::os::FileError::None);
    ASSERT_EQ(shader_bundles::WriteBundleFiles(folder), "");
  }
  void TearDown() override {
    if (item) item->Release();
    FinalizeSystem();
    platform::steam::SteamShutdown();
    ClearWindowDestroyed();
    platform::os::RemoveTree(folder.c_str());
  }

  std::string folder;
  TaskItem* item = nullptr;
  // Start-up makes the pad manager; its input manager lives on a thread of
  // its own so this thread's COM state stays as the memory query wants it.
  test::ScopedPadInputManager padInput_;
};

TEST_F(ShaderStepBoot, FinishesOnLineOneAndGivesTheBundlesBack) {
  InitializeSystem(nullptr);
  ASSERT_TRUE(ShaderMan::Exists());
  ASSERT_NE(FileMan::GetInstance(), nullptr);
  // The run folder's bundles; the initialisation set the alias chain, which
  // this points at the test's folder.
  const std::u16string target(folder.begin(), folder.end());
  ASSERT_TRUE(KSIO::KSFileSystem::SetAliasRule(u"shader", target.c_str()));
  ASSERT_TRUE(UpdateSystemFrame());
  ASSERT_NE(g_TaskMan->GetLine(1), nullptr);

  auto* step = KSNewObject<ShaderStep>(GetTaskAllocator());
  item = g_TaskMan->AddTask(1, step, 0);
  item->AddRef();
  std::vector<int32_t> states;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (item->state != kTaskItemFinished && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(UpdateSystemFrame());
    states.push_back(item->state == kTaskItemFinished ? -1 : step->state);
    if (step->state == 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(item->state, kTaskItemFinished);
  // The first frame places the item and runs the request; after loading,
  // eight more frames, the last one finishing the item.
  ASSERT_GE(states.size(), 10u);
  EXPECT_EQ(states.front(), 1);
  EXPECT_EQ(std::vector<int32_t>(states.end() - 9, states.end()),
            (std::vector<int32_t>{3, 6, 7, 8, 9, 10, 11, 12, -1}));

  ShaderMan& man = *ShaderMan::GetInstance();
  int32_t sets = 0;
  for (int32_t set = 0; set < kShaderSetCount; ++set)
    sets += man.GetShaderSetHandle(set) ? 1 : 0;
  // Sets are recorded into the graphics system; until the graphics manager
  // makes one, the manager records nothing.
  EXPECT_EQ(sets, GetResGraphicsSystem() ? kBuiltInShaderSetCount : 0);
  EXPECT_EQ(man.FindShaderSetIndex(u"MH_Phn_ColDifLit"), 187) << "the names are registered";
  for (int32_t slot = 0; slot < kVertexProgramSlotCount; ++slot)
    ASSERT_EQ(man.GetVertexProgram(slot), nullptr) << slot;
  EXPECT_NE(man.GetComputeProgram(0), nullptr);
  EXPECT_EQ(man.GetComputeProgram(4), nullptr);
  for (const ShaderStep::BundleRequest& request : ShaderStep::kBundleRequests)
    EXPECT_EQ(FileMan::Find(request.path), nullptr);
  EXPECT_EQ(FileMan::GetInstance()->GetLoggedFailures(), 0u);
}

} // namespace
} // namespace ShaderStepBootTest_test
