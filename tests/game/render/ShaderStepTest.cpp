// Tests of the shader loading step over the real file manager and pipeline,
// with the seven bundles the project's writer makes: the updates its states
// take, what it creates in which order, what stays afterwards, destruction
// while waiting, a bundle shared with another owner, a bundle that does not
// load, and the size of the largest frame's commands.
#include "game/render/ShaderStep.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "game/render/PyrnShaderContextEntity.h"
#include "game/render/ShaderMan.h"
#include "game/render/ShaderTables.h"
#include "game/res/FileMan.h"
#include "game/res/ShaderbndFileCap.h"
#include "game/task/TaskManImp.h"
#include "platform/os/fs/Directory.h"
#include "tests/game/res/ShaderTestSupport.h"
#include "tests/game/render/ShaderBundleWriter.h"

namespace ShaderStepTest_test {
namespace {

using namespace NS_PYRN;
using shader_test::Command;

constexpr float kFrame = 1.0f / 60.0f;
// The game's command memory per frame.
constexpr uint64_t kCommandBufferSize = 3670016;

class ShaderStepTest : public testing::Test {
public:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    ASSERT_TRUE(device->Setup(nullptr));
    ASSERT_TRUE(device->Initialize(device_test::ZeroParams()));
    system.emplace(heap.Get(), 16384, kCommandBufferSize);
    system->SetDrawDevice(device);
    SetResGraphicsSystem(&*system);
    VpoMan::Create();
    FpoMan::Create();
    CpoMan::Create();
    ShaderMan::Create();
    man = ShaderMan::GetInstance();
    ASSERT_NE(man, nullptr);
    Frame();

    // Requests are lower-cased, so the folder's own path must be.
    folder = "/tmp/morvath-shaderstep-" + std::to_string(getpid()) + "/";
    platform::os::RemoveTree(folder.c_str());
    ASSERT_EQ(platform::os::CreateDirectory(folder.c_str()), platform::os::FileError::None);
    ASSERT_EQ(shader_bundles::WriteBundleFiles(folder), "");
    const std::u16string target(folder.begin(), folder.end());
    ASSERT_TRUE(KSIO::KSFileSystem::SetAliasRule(u"shader", target.c_str()));
    FileMan::Create();

    tasks.SetLine(1, KSNewObject<TaskLine>(GetTaskAllocator()));
  }
  void TearDown() override {
    if (item) item->Release();
    tasks.DeleteLine(1);
    FileMan::Destroy();
    KSIO::KSFileSystem::SetAliasRule(u"shader", u"shader:/");
    platform::os::RemoveTree(folder.c_str());
    ShaderMan::Destroy();
    CpoMan::Destroy();
    FpoMan::Destroy();
    VpoMan::Destroy();
    system->SubmitFrame();
    SetResGraphicsSystem(nullptr);
    EXPECT_EQ(system->DestroyLiveEntities(), 0u) << "entities left alive";
    system.reset();
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(factory);
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u) << "stand-in objects left alive";
  }

  // Adds the step on line 1 at priority 0, watched as the boot step does.
  void Start() {
    step = KSNewObject<ShaderStep>(GetTaskAllocator());
    item = tasks.AddTask(1, step, 0);
    item->AddRef();
  }
  // One frame: the file manager's cycle, the scheduler, then the frame's
  // commands (their size kept) and their replay.
  std::vector<Command> Update() {
    FileMan::Update();
    tasks.Update(kFrame);
    return Frame();
  }
  std::vector<Command> Frame() {
    KSHG::HGCommandBuffer& recording = system->GetCommandBuffer();
    lastBytes = recording.GetUsedPayloadBytes() + recording.GetUsedHeaderBytes();
    return shader_test::EndFrame(*system);
  }
  // The step's state after the update (-1 once its item finished).
  int32_t StateAfter(std::vector<Command>* commands = nullptr) {
    std::vector<Command> frame = Update();
    if (commands) *commands = std::move(frame);
    return item->state == kTaskItemFinished ? -1 : step->state;
  }
  // Updates while the step waits for its bundles (bounded in wall time).
  bool WaitWhileLoading() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StateAfter() == 1) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  void RunToEnd() {
    ASSERT_TRUE(WaitWhileLoading());
    for (int32_t n = 0; n < 20 && item->state != kTaskItemFinished; ++n)
      Update();
    ASSERT_EQ(item->state, kTaskItemFinished);
  }
  void HoldLoads(bool hold) {
    for (auto& row : FileMan::GetInstance()->loadNum)
      for (int32_t& n : row)
        n = hold ? 0 : 24;
  }
  static std::vector<int32_t> Payloads(const std::vector<Command>& commands, uint32_t kind, size_t word) {
    std::vector<int32_t> out;
    for (const Command& c : commands)
      if (c.kind == kind && c.words.size() > word) out.push_back(c.words[word]);
    return out;
  }
  static std::u16string PathOf(ShaderStep::Bundle bundle) {
    for (const ShaderStep::BundleRequest& request : ShaderStep::kBundleRequests)
      if (request.field == bundle) return request.path;
    return {};
  }
  int32_t CreatedSets() const {
    int32_t n = 0;
    for (int32_t set = 0; set < kShaderSetCount; ++set)
      n += man->GetShaderSetHandle(set) ? 1 : 0;
    return n;
  }

  device_test::ScopedGraphicsAllocators allocators;
  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  graphics_test::TestHeap heap{64u << 20};
  std::optional<KSHG::HGSystem> system;
  ShaderMan* man = nullptr;
  std::string folder;
  TaskManImp tasks;
  ShaderStep* step = nullptr;
  TaskItem* item = nullptr;
  uint64_t lastBytes = 0;
};

TEST_F(ShaderStepTest, RunsItsStatesInTheCountedUpdatesAndKeepsOnlyWhatTheSetsNeed) {
  HoldLoads(true);
  Start();
  std::vector<Command> frame;
  // The request, then waiting: nothing is created while a bundle loads.
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_EQ(StateAfter(&frame), 1);
    EXPECT_TRUE(frame.empty());
  }
  EXPECT_NE(step->waiter.GetCapsule(), nullptr);
  for (ShaderbndFileCap* bundle : step->bundles)
    EXPECT_NE(bundle, nullptr);
  EXPECT_EQ(CreatedSets(), 0);
  EXPECT_EQ(man->GetVertexProgram(53), nullptr);
  HoldLoads(false);
  ASSERT_TRUE(WaitWhileLoading());
  EXPECT_EQ(step->state, 3) << "programs are registered in the update loading ends in";
  EXPECT_NE(man->GetVertexProgram(53), nullptr);
  EXPECT_EQ(man->GetComputeProgram(4), nullptr);

  // Constants, contexts and declarations together.
  EXPECT_EQ(StateAfter(&frame), 6);
  EXPECT_EQ(Payloads(frame, kShaderManCommandSetShaderConstant, 1),
            (std::vector<int32_t>{1, 2, 3, 4, 6, 5, 8, 10, 11, 12, 13, 15, 16, 17, 19, 20, 18, 7, 25, 26}));
  EXPECT_EQ(Payloads(frame, kShaderManCommandSetShaderContext, 1), (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8}));
  // Each context was made after the constants it holds: the model context
  // holds all thirteen of its slots.
  auto* flver = KSHG::HGFindEntity<ShaderContext_FlverEntity>(&*system, man->GetShaderContextHandle(4));
  ASSERT_NE(flver, nullptr);
  for (int32_t i = 0; i < flver->GetHeldCount(); ++i)
    EXPECT_NE(flver->GetHeldConstant(i), nullptr) << ShaderContext_FlverEntity::kHeldSlots[i];
  EXPECT_EQ(man->GetShaderContextHandle(6), 0u) << "the effect library's context is not built";
  for (int32_t index : {1, 9, 10, 42, 57, 41, 74, 80})
    EXPECT_NE(man->GetVertexDeclarationHandle(index), 0u) << index;
  for (int32_t index : {0, 58, 73})
    EXPECT_EQ(man->GetVertexDeclarationHandle(index), 0u) << index;

  EXPECT_EQ(StateAfter(&frame), 7);
  EXPECT_EQ(Payloads(frame, kShaderManCommandSetComputeShader, 1),
            (std::vector<int32_t>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 14, 15, 12, 13}));
  EXPECT_EQ(CreatedSets(), 130);

  EXPECT_EQ(StateAfter(&frame), 8);
  EXPECT_EQ(shader_test::ShaderGraphicsTest::CountKind(frame, kShaderManCommandSetShaderSet), 2496u);
  // The material frame, the largest, fits well within the command memory.
  EXPECT_LE(lastBytes, kCommandBufferSize * 6 / 10) << lastBytes;
  std::printf("material frame: %llu bytes recorded\n", static_cast<unsigned long long>(lastBytes));

  for (int32_t expected : {9, 10, 11, 12})
    EXPECT_EQ(StateAfter(), expected);
  EXPECT_EQ(StateAfter(), -1) << "names and the release in the last update";
  EXPECT_EQ(step->state, -1);

  EXPECT_EQ(CreatedSets(), kBuiltInShaderSetCount);
  // Every set names the context of its family, or none for slot 6 (effects).
  std::vector<uint32_t> contexts;
  for (int32_t slot = 0; slot < kShaderContextSlotCount; ++slot)
    contexts.push_back(man->GetShaderContextHandle(slot));
  int32_t withContext = 0;
  for (int32_t index = 0; index < kShaderSetCount; ++index) {
    const uint32_t handle = man->GetShaderSetHandle(index);
    if (!handle) continue;
    auto* set = KSHG::HGFindEntity<KSHG::HGShaderSetEntity>(&*system, handle);
    ASSERT_NE(set, nullptr) << index;
    const uint32_t context = set->GetShaderContext();
    if (context == 0) continue;
    ++withContext;
    EXPECT_NE(std::find(contexts.begin(), contexts.end(), context), contexts.end()) << index;
  }
  EXPECT_GT(withContext, kBuiltInShaderSetCount * 9 / 10);
  auto* menuSet = KSHG::HGFindEntity<KSHG::HGShaderSetEntity>(&*system, man->GetShaderSetHandle(6));
  ASSERT_NE(menuSet, nullptr);
  EXPECT_EQ(menuSet->GetShaderContext(), man->GetShaderContextHandle(3)) << "the menu sets draw with the menu context";
  EXPECT_EQ(man->GetRefusals().emptyPermutations, 0) << "every bundle held every program";
  EXPECT_EQ(man->GetRefusals().records, 0);
  EXPECT_EQ(man->FindShaderSetIndex(u"MH_Ghost_ParamTod"), 46);
  EXPECT_EQ(man->FindShaderSetIndex(u"pyrn_phn_coldifspcbmpheight"), 192);
  for (int32_t slot = 0; slot < kVertexProgramSlotCount; ++slot)
    ASSERT_EQ(man->GetVertexProgram(slot), nullptr) << slot;
  for (int32_t slot = 0; slot < kFragmentProgramSlotCount; ++slot)
    ASSERT_EQ(man->GetFragmentProgram(slot), nullptr) << slot;
  for (int32_t slot = 0; slot < kComputeProgramSlotCount; ++slot)
    EXPECT_EQ(man->GetComputeProgram(slot) != nullptr, slot != 4) << slot;
  for (ShaderbndFileCap* bundle : step->bundles)
    EXPECT_EQ(bundle, nullptr);
  EXPECT_EQ(FileMan::Find(PathOf(ShaderStep::kMenu).c_str()), nullptr);
  EXPECT_EQ(VpoMan::Find(u"PYRN_Phn_PIN_D_Non"), nullptr) << "the vertex programs went with their bundles";
}

TEST_F(ShaderStepTest, DestroyedWhileWaitingUnlinksItsWaiterAndLeavesTheBundlesRegistered) {
  HoldLoads(true);
  auto* waiting = KSNewObject<ShaderStep>(GetTaskAllocator());
  EXPECT_TRUE(waiting->ExecuteNoItem(kFrame));
  EXPECT_TRUE(waiting->ExecuteNoItem(kFrame));
  EXPECT_EQ(waiting->state, 1);
  ShaderbndFileCap* bundles[ShaderStep::kBundleCount];
  std::copy(std::begin(waiting->bundles), std::end(waiting->bundles), bundles);
  FileCap* waitedOn = waiting->waiter.GetCapsule();
  ASSERT_NE(waitedOn, nullptr);
  EXPECT_EQ(waitedOn->GetWaiters(), &waiting->waiter);
  EXPECT_EQ(waiting->Release(), 0);
  EXPECT_EQ(waitedOn->GetWaiters(), nullptr);
  for (int32_t field = 0; field < ShaderStep::kBundleCount; ++field) {
    const auto bundle = static_cast<ShaderStep::Bundle>(field);
    EXPECT_EQ(FileMan::Find(PathOf(bundle).c_str()), bundles[field]) << field;
  }
  // The loads finish without a waiter to tell; the bundles are ours to give back.
  HoldLoads(false);
  for (int32_t n = 0; n < 200 && bundles[ShaderStep::kDeferred]->GetState() != FILECAP_DONE; ++n) {
    FileMan::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (ShaderbndFileCap* bundle : bundles)
    FileMan::Release(bundle);
}

TEST_F(ShaderStepTest, ABundleAnotherOwnerHoldsIsSharedAndOnlyTheStepsReferenceGoes) {
  FileCapWaiter ownWaiter;
  ShaderbndFileCap* menu = FileMan::OpenShaderbnd(PathOf(ShaderStep::kMenu).c_str(), &ownWaiter);
  ASSERT_NE(menu, nullptr);
  Start();
  Update();
  EXPECT_EQ(step->bundles[ShaderStep::kMenu], menu);
  EXPECT_EQ(menu->GetRefCount(), 2);
  RunToEnd();
  EXPECT_EQ(FileMan::Find(PathOf(ShaderStep::kMenu).c_str()), menu);
  EXPECT_EQ(menu->GetRefCount(), 1);
  EXPECT_NE(VpoMan::Find(u"PYRN_Menu_Common"), nullptr) << "the menu bundle still holds its programs";
  EXPECT_EQ(man->GetVertexProgram(4), nullptr);
  FileMan::Release(menu);
  EXPECT_EQ(VpoMan::Find(u"PYRN_Menu_Common"), nullptr);
}

TEST_F(ShaderStepTest, ABundleThatDoesNotLoadLeavesItsSlotsEmptyAndTheStepStillFinishes) {
  ASSERT_EQ(std::remove((folder + shader_bundles::FileNameOf(ShaderStep::kMenu)).c_str()), 0);
  Start();
  RunToEnd();
  EXPECT_EQ(CreatedSets(), kBuiltInShaderSetCount);
  // Sets 6 to 9 draw with the menu programs: their twelve permutations stay
  // empty, and nothing else does.
  EXPECT_EQ(man->GetRefusals().emptyPermutations, 12);
  EXPECT_NE(man->GetShaderSetHandle(6), 0u);
  EXPECT_EQ(FileMan::GetInstance()->GetLoggedFailures(), 1u);
}

} // namespace
} // namespace ShaderStepTest_test
