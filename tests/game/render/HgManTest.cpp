// Tests of the game graphics manager on a real render thread: the game's
// configuration, initialisation order and handles, the fixed plans, the
// per-frame steps (root plan, frame skipping, pacing and flip-wait commands,
// sync interval, the two rings), the facade and its aliases, and teardown.
// Run under the thread sanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/graphics/dispatch/HGCommandDispatcher.h"
#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/system/HGEntityHandle.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/HgMan.h"
#include "game/render/PyrnCommandDispatcherCustomEntity.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/PyrnEntityFactory.h"
#include "game/render/PyrnRenderComponents.h"
#include "game/render/PyrnRenderTextureEntity.h"
#include "game/render/PyrnScreenShotEntity.h"
#include "game/render/RenderTargetManImp.h"
#include "game/render/SetGammaRampSceneEntity.h"
#include "game/render/PyrnShaderConstantEntity.h"
#include "game/render/ShaderMan.h"
#include "game/res/ShaderProgramMan.h"
#include "game/sys/PcOptionData.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace HgManTest_test {
namespace {

using namespace NS_PYRN;
using KSHG::HGDrawPlanKind;

struct PlanNode {
  uint32_t category;
  uint32_t id;
  uint32_t value;
  friend bool operator==(const PlanNode&, const PlanNode&) = default;
};

std::ostream& operator<<(std::ostream& out, const PlanNode& node) {
  return out << "{" << node.category << "," << node.id << "," << node.value << "}";
}

// The main window as the render side sees it: a native window the GPU
// stand-in can make a swap chain for, and the display modes it was asked to
// apply.
class FakeGameWindow : public PyrnGameWindow {
public:
  // Applying a mode hands its size to the manager, on the render thread, as
  // the game's window does.
  bool storeSize = false;
  void CreateNativeWindow(KSHG::HGWindowOutput* output) override {
    output->window = &native;
    output->windowed = 1;
  }
  void ApplyDisplayMode(KSGR::KSDrawDevice* device, int32_t kind, const KSGR::KSDisplayMode& mode) override {
    applied.push_back({device != nullptr, kind, mode});
    if (storeSize) HgMan::StoreScreenSize(mode.width, mode.height);
  }
  DisplayRequest GetDisplayRequest() const override { return request; }
  void ClearDisplayRequest() override { request.pending = false; }

  struct Applied {
    bool hadDevice;
    int32_t kind;
    KSGR::KSDisplayMode mode;
  };
  int native = 0;
  std::vector<Applied> applied;
  DisplayRequest request;
};

// What the hooks of a component did, in order.
struct ComponentLog {
  KSHG::HGSystem* system = nullptr;
  std::vector<uint32_t> handles;
  uint32_t texturePlans[2] = {};
  int32_t resized = 0;
  int32_t giFaces = 0;
  bool giReady = false;
};

class HgManTest : public testing::Test {
protected:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    GetPcOptionData()->LoadDefaults();
    previousModel_ = KSGetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext());
    config.allocator = heap.Get();
    config.graphicsObjectAllocator = &allocators.objects;
    config.secondGraphicsObjectAllocator = &model;
    config.entityCount = 256;
    config.commandBufferSize = 256u << 10;
    config.display.colorSurfaceKind = 6;
  }
  void TearDown() override {
    Destroy();
    KSSetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext(), previousModel_);
    GetPcOptionData()->LoadDefaults();
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
  }
  void Create(const HgManComponents& components = HgManComponents{}) {
    config.window = &window;
    HgMan::CreateWithConfig(config, &window, 320, 200, components);
    man = HgMan::Get();
    ASSERT_NE(man, nullptr);
    system = man->GetSystem();
  }
  void Destroy() {
    if (!HgMan::Exists()) return;
    HgMan::Destroy();
    man = nullptr;
    system = nullptr;
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "entities or manager objects left alive";
    EXPECT_EQ(allocators.objects.liveBlocks, 0u) << "device objects left alive";
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u) << "stand-in objects left alive";
  }
  // One frame of the manager, then waits until the render thread has
  // executed it, so the test may read entities.
  void Frame() {
    HgMan::Update();
    Settle();
  }
  void Settle() { system->GetDispatcher()->Sync(); }

  template <class T> T* Find(uint32_t handle) { return KSHG::HGFindEntity<T>(system, handle); }
  std::vector<PlanNode> Nodes(uint32_t plan) {
    std::vector<PlanNode> nodes;
    auto* entity = Find<KSHG::HGDrawPlanEntity>(plan);
    if (!entity) return nodes;
    for (uint32_t i = 0; i < entity->GetNodeCount(); ++i) {
      const KSHG::HGDrawPlan* node = entity->GetNode(i);
      uint32_t value = 0;
      if (node->GetCategory() == KSHG::kHGDrawPlanCategoryAdd && node->GetId() == KSHG::kHGDrawPlanDrawPlan)
        value = static_cast<const KSHG::HGDrawPlan_AddDrawPlan*>(node)->GetDrawPlanEntity();
      nodes.push_back({node->GetCategory(), node->GetId(), value});
    }
    return nodes;
  }
  // The plans the root includes, in order.
  std::vector<uint32_t> RootIncludes() {
    std::vector<uint32_t> plans;
    for (const PlanNode& node : Nodes(man->GetRootPlan()))
      if (node.category == KSHG::kHGDrawPlanCategoryAdd && node.id == KSHG::kHGDrawPlanDrawPlan)
        plans.push_back(node.value);
    return plans;
  }

  FakeGameWindow window;
  device_test::ScopedGraphicsAllocators allocators;
  TestAllocator model{7104};
  graphics_test::TestHeap heap{8u << 20};
  KSHG::HGSystemConfig config;
  HgManImp* man = nullptr;
  KSHG::HGSystem* system = nullptr;

private:
  KSKR::KSAllocator* previousModel_ = nullptr;
};

TEST(HgManConfigTest, TheGameValuesOverTheEngineDefaults) {
  KSHG::HGSystemConfig config;
  graphics_test::TestHeap heap(1u << 20);
  Mh_HGSystemConfig_MappedHeapTransporterCargo mapped(heap.Get(), 64u << 10);
  Mh_HGSystemConfig_PhysicalHeapTransporterCargo physical(heap.Get(), 128u << 10);
  ApplyGameHgSystemConfig(config, heap.Get(), nullptr, &physical, &mapped, nullptr, 1600, 900);
  EXPECT_EQ(config.entityCount, 10240u);
  EXPECT_EQ(config.commandBufferSize, 3670016u);
  EXPECT_EQ(config.renderThreadPriority, 6);
  EXPECT_EQ(config.renderThreadStackSize, 65536u);
  EXPECT_EQ(config.renderThreadTemporaryHeapSize, 65536u);
  EXPECT_EQ(config.unusedSizes[0], 6287360u);
  EXPECT_EQ(config.unusedSizes[1], 9437184u);
  EXPECT_EQ(config.display.width, 1600u);
  EXPECT_EQ(config.display.targetWidth, 1600u);
  EXPECT_EQ(config.display.height, 900u);
  EXPECT_EQ(config.display.targetHeight, 900u);
  EXPECT_EQ(config.display.refreshRate, 60u);
  EXPECT_EQ(config.display.secondPresentFlag, 1);
  EXPECT_EQ(config.display.paced, 1);
  EXPECT_EQ(config.physicalHeapTransporter, &physical);
  EXPECT_EQ(config.mappedHeapTransporter, &mapped);
  EXPECT_EQ(config.reserved1, 14) << "the reserved words keep the engine's values";
  EXPECT_EQ(Mh_HGSystemConfig_PhysicalHeapTransporterCargo::kSize, 131072000u);
  EXPECT_EQ(Mh_HGSystemConfig_MappedHeapTransporterCargo::kSize, 3145728u);
  EXPECT_EQ(physical.GetAlignment(), 4096u);
  EXPECT_EQ(mapped.GetAlignment(), 4096u);

  // Each transporter's heap serves blocks out of its own area.
  KSKR::KSAllocator* physicalHeap = physical.GetHeap();
  ASSERT_NE(physicalHeap, nullptr);
  void* block = physicalHeap->Allocate(256);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(physicalHeap->Contains(block));
  physicalHeap->Free(block);
  // The mapped transporter rebuilds its heap over a block it is handed.
  alignas(4096) static uint8_t area[32u << 10];
  mapped.Reset(area, sizeof area);
  KSKR::KSAllocator* mappedHeap = mapped.GetHeap();
  ASSERT_NE(mappedHeap, nullptr);
  void* inside = mappedHeap->Allocate(64);
  EXPECT_GE(static_cast<uint8_t*>(inside), area);
  EXPECT_LT(static_cast<uint8_t*>(inside), area + sizeof area);
  mappedHeap->Free(inside);
}

TEST_F(HgManTest, FixedPlansMatchTheGoldenNodeLists) {
  Create();
  Frame();
  const uint32_t surface = system->GetSystemSurface(0);
  ASSERT_NE(surface, 0u);
  using KSHG::kHGDrawPlanCategoryAdd;
  using KSHG::kHGDrawPlanCategoryBegin;
  using KSHG::kHGDrawPlanCategoryEnd;
  using KSHG::kHGDrawPlanCategoryNone;
  // The clear leaf appends its node and the leaf's end.
  const std::vector<PlanNode> golden = {
      {kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanDrawStageMask, 0},
      {kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetSurface, 0},
      {kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceViewportRect, 0},
      {kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceScissorBox, 0},
      {kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanClearRenderTarget, 0},
      {kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanClearRenderTarget, 0},
      {kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetSurface, 0},
  };
  EXPECT_EQ(Nodes(man->GetDefaultScenePlan()), golden);
  EXPECT_EQ(Nodes(man->GetClearPlan()), golden) << "the clear plan equals the default scene plan";
  EXPECT_TRUE(Nodes(man->GetEmptyPlan()).empty());
  EXPECT_NE(man->GetClearPlan(), man->GetDefaultScenePlan());
  EXPECT_EQ(HgMan::GetClearPlan(), HgMan::GetAltScene());

  auto* plan = Find<KSHG::HGDrawPlanEntity>(man->GetDefaultScenePlan());
  ASSERT_NE(plan, nullptr);
  auto* mask = static_cast<const KSHG::HGDrawPlan_AddDrawStageMask*>(plan->GetNode(0));
  EXPECT_EQ(mask->GetValue(), HgManImp::kDefaultSceneStageMask);
  auto* target = static_cast<const KSHG::HGDrawPlan_BeginTargetSurface*>(plan->GetNode(1));
  EXPECT_EQ(target->GetRenderTargetSurfaceEntity(), surface);

  const std::vector<PlanNode> flipWait = {
      {kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetSurface, 0},
      {kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceViewportRect, 0},
      {kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceScissorBox, 0},
      {kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanDrawStageMask, 0},
      {kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetCamera, 0},
      {kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanCullingCamera, 0},
      {kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetScene, 0},
      {kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetScene, 0},
      {kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetCamera, 0},
      {kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetSurface, 0},
  };
  EXPECT_EQ(Nodes(man->GetFlipWaitPlan()), flipWait);
  (void)kHGDrawPlanCategoryNone;
}

uint32_t MakeScene(void* context, HgManImp& m) {
  auto* log = static_cast<ComponentLog*>(context);
  const uint32_t handle = m.GetEntityFactory()->CreatePyrnDrawSceneEntity();
  log->handles.push_back(handle);
  return handle;
}
void MakeSceneOnly(void* context, HgManImp& m) { MakeScene(context, m); }

uint32_t Index(uint32_t handle) { return KSHG::HGHandleIndex(handle); }

TEST_F(HgManTest, InitialisationRunsInOrderAndComponentsJoinAtTheirPlace) {
  ComponentLog log;
  HgManComponents components;
  components.context = &log;
  // Each hook creates one entity, so the handle order shows where it ran.
  components.createRenderTargetMan = [](void* context, HgManImp& m, uint32_t, uint32_t) { MakeScene(context, m); };
  components.createDrawContextFactory = MakeScene;
  components.createKyDrawBuffers = MakeSceneOnly;
  components.createTexRendMan = MakeSceneOnly;
  components.createScreenShot = MakeSceneOnly;
  components.createGammaRampScene = MakeScene;
  components.createGIMapMaker = MakeSceneOnly;
  Create(components);
  ASSERT_EQ(log.handles.size(), 7u);
  DrawEnvMan* environment = GetDrawEnvMan();
  ASSERT_NE(environment, nullptr);
  const uint32_t expected[] = {
      environment->GetEntityHandle(), // before the first seed that carries it
      log.handles[0],                 // render-target manager
      man->GetCustomDispatcherEntity(),
      log.handles[1], // draw-context factory
      man->GetRootPlan(),
      man->GetDefaultScenePlan(),
      man->GetClearPlan(),
      man->GetEmptyPlan(),
      man->GetHgInfoEntity(),
      man->GetWin32UtilEntity(),
      log.handles[2], // draw buffers
      log.handles[3], // texture renderers
      log.handles[4], // screen shot
      man->GetGICapturePlan(),
      man->GetFlipWaitPlan(),
      man->GetFlipWaitScene(),
      log.handles[5], // gamma-ramp scene
      man->GetGammaPlan(),
      log.handles[6], // GI map maker
  };
  for (size_t i = 1; i < sizeof expected / sizeof expected[0]; ++i)
    EXPECT_LT(Index(expected[i - 1]), Index(expected[i])) << "creation " << i << " out of order";
  EXPECT_EQ(man->GetDrawContextFactory(), log.handles[1]);
  EXPECT_EQ(man->GetGammaRampScene(), log.handles[5]);
  EXPECT_EQ(environment->GetRegisteredEntity(kDrawEnvSlotHgInfo), man->GetHgInfoEntity());
  EXPECT_EQ(environment->GetRegisteredEntity(kDrawEnvSlotWin32Util), man->GetWin32UtilEntity());
  Frame();
  auto* env = Find<DrawEnvManEntity>(environment->GetEntityHandle());
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->GetRegisteredEntity(kDrawEnvSlotHgInfo), system->GetEntity(man->GetHgInfoEntity()));
  EXPECT_EQ(env->GetRegisteredEntity(kDrawEnvSlotWin32Util), system->GetEntity(man->GetWin32UtilEntity()));
  EXPECT_NE(Find<PyrnCommandDispatcherCustomEntity>(man->GetCustomDispatcherEntity()), nullptr);
  // The gamma plan wraps the component's scene like the flip-wait plan.
  EXPECT_EQ(Nodes(man->GetGammaPlan()).size(), Nodes(man->GetFlipWaitPlan()).size());
}

TEST_F(HgManTest, TheRootIsRebuiltEveryFrameAroundTheScenePlan) {
  ComponentLog log;
  HgManComponents components;
  components.context = &log;
  components.textureRendererPlan = [](void* context, int32_t index) {
    auto* l = static_cast<ComponentLog*>(context);
    return index < 2 ? l->texturePlans[index] : 0u;
  };
  Create(components);
  log.texturePlans[0] = KSHG::CreateDrawPlanEntity(system);
  log.texturePlans[1] = KSHG::CreateDrawPlanEntity(system);
  Frame();
  std::vector<uint32_t> expected = {log.texturePlans[0], log.texturePlans[1], man->GetDefaultScenePlan(),
                                    man->GetFlipWaitPlan()};
  EXPECT_EQ(RootIncludes(), expected);
  const uint32_t game = KSHG::CreateDrawPlanEntity(system);
  HgMan::SetSceneDrawPlan(game);
  Frame();
  expected[2] = game;
  EXPECT_EQ(RootIncludes(), expected) << "the root is cleared, not appended to";
  HgMan::SetActiveScene(0);
  Frame();
  expected[2] = man->GetDefaultScenePlan();
  EXPECT_EQ(RootIncludes(), expected) << "0 falls back to the default scene plan";
  // Each include sits in its own Begin/End DrawPlan block.
  const std::vector<PlanNode> nodes = Nodes(man->GetRootPlan());
  ASSERT_EQ(nodes.size(), 3 * expected.size());
  for (size_t i = 0; i < nodes.size(); i += 3) {
    EXPECT_EQ(nodes[i].category, KSHG::kHGDrawPlanCategoryBegin);
    EXPECT_EQ(nodes[i + 2].category, KSHG::kHGDrawPlanCategoryEnd);
  }
}

// Stand-in draw buffers, menu and movie: each buffer is its own plan.
struct Components {
  KSHG::HGSystem* system = nullptr;
  uint32_t plans[kKyDrawCount] = {};
  KyDraw* buffers[kKyDrawCount] = {};
  uint32_t menuPlan = 0;
  int32_t closed = 0;
  int32_t menuResets = 0;
  float movieTime = 0.0f;
  MenuRend* menu = nullptr;
  PyrnMovie* movie = nullptr;
};

int32_t BufferIndex(const Components& c, KyDraw* buffer) {
  for (int32_t i = 0; i < kKyDrawCount; ++i)
    if (c.buffers[i] == buffer) return i;
  return -1;
}

TEST_F(HgManTest, DrawBuffersMenuAndMovieJoinTheFrameOnceTheyExist) {
  Components c;
  HgManComponents components;
  components.context = &c;
  components.createKyDrawBuffers = [](void* context, HgManImp& m) {
    auto* k = static_cast<Components*>(context);
    // Main, third and two overlays; no second buffer.
    for (int32_t i : {int32_t{kKyDrawMain}, int32_t{kKyDrawThird}, int32_t{kKyDrawOverlay0}, kKyDrawOverlay0 + 2}) {
      k->buffers[i] = reinterpret_cast<KyDraw*>(&k->plans[i]);
      k->plans[i] = KSHG::CreateDrawPlanEntity(m.GetSystem());
      m.SetKyDraw(i, k->buffers[i]);
    }
  };
  components.kyDrawPlan = [](void* context, KyDraw* buffer) {
    auto* k = static_cast<Components*>(context);
    return k->plans[BufferIndex(*k, buffer)];
  };
  components.closeKyDrawFrame = [](void* context, KyDraw*) { ++static_cast<Components*>(context)->closed; };
  components.createMenuRendAndMovie = [](void* context, HgManImp& m) {
    auto* k = static_cast<Components*>(context);
    k->menuPlan = KSHG::CreateDrawPlanEntity(m.GetSystem());
    m.SetMenuRendAndMovie(reinterpret_cast<MenuRend*>(&k->menu), reinterpret_cast<PyrnMovie*>(&k->movie));
  };
  components.menuPlan = [](void* context) { return static_cast<Components*>(context)->menuPlan; };
  components.menuFrameReset = [](void* context) { ++static_cast<Components*>(context)->menuResets; };
  components.advanceMovie = [](void* context, float seconds) {
    static_cast<Components*>(context)->movieTime += seconds;
  };
  Create(components);
  EXPECT_EQ(HgMan::GetKyDraw(), c.buffers[kKyDrawMain]);
  EXPECT_EQ(HgMan::GetKyDraw2(), nullptr);
  EXPECT_EQ(HgMan::GetKyDraw3(), c.buffers[kKyDrawThird]);
  EXPECT_EQ(HgMan::GetOverlayKyDraw(2), c.buffers[kKyDrawOverlay0 + 2]);
  Frame();
  // Before the late initialisation: no menu, no overlays, but every buffer
  // closes its frame.
  EXPECT_EQ(RootIncludes(), (std::vector<uint32_t>{man->GetDefaultScenePlan(), man->GetFlipWaitPlan()}));
  EXPECT_EQ(c.closed, 4);
  HgMan::CreateMenuAndMovie();
  Frame();
  const std::vector<uint32_t> expected = {man->GetDefaultScenePlan(),   c.menuPlan,
                                          c.plans[kKyDrawThird],        c.plans[kKyDrawOverlay0],
                                          c.plans[kKyDrawOverlay0 + 2], man->GetFlipWaitPlan()};
  EXPECT_EQ(RootIncludes(), expected);
  // The third buffer and the overlays share one block.
  const std::vector<PlanNode> nodes = Nodes(man->GetRootPlan());
  ASSERT_EQ(nodes.size(), 3u + 3u + 5u + 3u);
  EXPECT_EQ(nodes[6].category, KSHG::kHGDrawPlanCategoryBegin);
  EXPECT_EQ(nodes[10].category, KSHG::kHGDrawPlanCategoryEnd);
  EXPECT_EQ(c.menuResets, 1);
  EXPECT_EQ(c.closed, 8);
  EXPECT_EQ(c.movieTime, 1.0f / 60.0f);
  EXPECT_EQ(HgMan::GetMenuRend(), reinterpret_cast<MenuRend*>(&c.menu));
  EXPECT_EQ(HgMan::GetMovie2(), reinterpret_cast<PyrnMovie*>(&c.movie));
}

TEST_F(HgManTest, FrameSkipChainAndSkipNextFrame) {
  Create();
  // Chain 0: every frame drawn.
  for (int i = 0; i < 5; ++i)
    HgMan::Update();
  EXPECT_EQ(man->GetSkipHistory(), 0u);
  EXPECT_FALSE(HgMan::WasLastFrameSkipped());
  // Chain 2: drawn, skipped, skipped, drawn, ...
  man->SetFrameSkipChain(2);
  std::vector<bool> skipped;
  for (int i = 0; i < 7; ++i) {
    HgMan::Update();
    skipped.push_back(HgMan::WasLastFrameSkipped());
  }
  EXPECT_EQ(skipped, (std::vector<bool>{false, true, true, false, true, true, false}));
  EXPECT_EQ(man->GetSkipHistory() & 0x7Fu, 0b0110110u);
  // Skip-once: exactly the next frame, whatever the chain.
  man->SetFrameSkipChain(0);
  HgMan::Update();
  HgMan::SkipNextFrame();
  HgMan::Update();
  EXPECT_TRUE(HgMan::WasLastFrameSkipped());
  HgMan::Update();
  EXPECT_FALSE(HgMan::WasLastFrameSkipped());
  EXPECT_EQ(man->GetSkipHistory() & 0x7u, 0b010u);
}

TEST_F(HgManTest, PacingAndFlipWaitReceiveTheModeEveryFrame) {
  Create();
  Frame();
  auto* pacing = Find<PyrnCommandDispatcherCustomEntity>(man->GetCustomDispatcherEntity());
  auto* flipWait = Find<DbgDisableFlipWaitSceneEntity>(man->GetFlipWaitScene());
  ASSERT_NE(pacing, nullptr);
  ASSERT_NE(flipWait, nullptr);
  EXPECT_EQ(pacing->GetFrameRateMode(), 4);
  EXPECT_EQ(flipWait->GetDisableFlipWait(), 1);
  PyrnFlipper* flipper = pacing->GetFlipper();
  Frame();
  EXPECT_EQ(pacing->GetFlipper(), flipper) << "the same mode again keeps the policy";
  // A mode whose byte is 0 reaches both entities on the next frame.
  man->SetFrameRateMode(2);
  Frame();
  EXPECT_EQ(pacing->GetFrameRateMode(), 2);
  EXPECT_EQ(flipWait->GetDisableFlipWait(), 0);
  man->SetFrameRateMode(4);
  Frame();
  EXPECT_EQ(flipWait->GetDisableFlipWait(), 1);
}

TEST_F(HgManTest, SyncIntervalFollowsTheVSyncOption) {
  Create();
  KSGR::KSDrawDevice* device = system->GetDrawDevice();
  ASSERT_NE(device, nullptr);
  GetPcOptionData()->SetPcOption(kPcOptionVerticalSync, 1);
  HgMan::Update();
  EXPECT_EQ(device->GetPresentSyncInterval(), 1);
  GetPcOptionData()->SetPcOption(kPcOptionVerticalSync, 0);
  HgMan::Update();
  EXPECT_EQ(device->GetPresentSyncInterval(), 0);
}

TEST_F(HgManTest, RingsAdvanceModuloThreeAndReuseARecordThreeFramesLater) {
  Create();
  std::vector<PyrnWin32Util*> handed;
  std::vector<PyrnHgInfo*> infos;
  for (int i = 0; i < 4; ++i) {
    handed.push_back(man->GetCurrentWin32Util());
    infos.push_back(man->GetCurrentHgInfo());
    HgMan::Update();
  }
  EXPECT_NE(handed[0], handed[1]);
  EXPECT_NE(handed[1], handed[2]);
  EXPECT_NE(handed[0], handed[2]);
  EXPECT_EQ(handed[3], handed[0]) << "a record comes back after three frames";
  EXPECT_EQ(infos[3], infos[0]);
  EXPECT_EQ(man->GetWin32UtilIndex(), 1);
  EXPECT_EQ(man->GetHgInfoIndex(), 1);
  Settle();
  // The display-mode entity took the record one frame behind.
  auto* util = Find<PyrnWin32UtilEntity>(man->GetWin32UtilEntity());
  ASSERT_NE(util, nullptr);
  // What a frame hands over is recorded after its submit: the entity holds
  // the record of the frame before.
  EXPECT_EQ(util->GetCurrentRecord(), man->GetWin32UtilRecord(2));
  auto* info = Find<PyrnHgInfoEntity>(man->GetHgInfoEntity());
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info->GetTarget(), nullptr);
  // The mouse reads the slot that is handed over next: finished already.
  EXPECT_EQ(HgMan::GetMouseButtonState(), man->GetCurrentWin32Util());
}

TEST_F(HgManTest, FlipBrightnessOverlaysAndScreenSize) {
  Create();
  struct Case {
    float v;
    float gamma;
  };
  for (const Case& c : {Case{0.0f, 1.2f}, Case{0.5f, 2.2f}, Case{1.0f, 3.0f}, Case{-1.0f, 1.2f}, Case{2.0f, 3.0f}}) {
    HgMan::SetFlipBrightness(c.v, c.v, c.v);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(man->GetDestinationGamma()[i], c.gamma, 1e-6f) << "brightness " << c.v;
  }
  EXPECT_EQ(HgMan::GetOverlayKyDraw(4), nullptr);
  EXPECT_EQ(HgMan::GetOverlayKyDraw(-1), nullptr);

  const float* size = HgMan::GetScreenSize();
  EXPECT_EQ(size[0], 320.0f);
  EXPECT_EQ(size[1], 200.0f);
  // The render thread's store reaches callers at the next Update.
  HgMan::StoreScreenSize(1280, 720);
  EXPECT_EQ(size[0], 320.0f);
  HgMan::Update();
  EXPECT_EQ(HgMan::GetScreenSize(), size) << "callers keep one address";
  EXPECT_EQ(size[0], 1280.0f);
  EXPECT_EQ(size[1], 720.0f);

  HgMan::Update();
  EXPECT_GT(HgMan::GetFps(), 0.0f) << "two frames timed";
  EXPECT_GT(HgMan::GetFps2(), 0.0f);
  HgMan::CreateMenuAndMovie();
  EXPECT_TRUE(man->AreOverlaysEnabled());
  EXPECT_TRUE(man->IsVSyncEnabled());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(man->GetSourceGamma()[i], 2.2f);
  HgMan::RequestCapture(u"shot");
  EXPECT_EQ(man->GetCaptureMode(), 1);
  EXPECT_TRUE(man->IsScreenShotNameGiven());
  EXPECT_EQ(std::u16string(man->GetScreenShotName()), u"shot");
}

TEST_F(HgManTest, GICaptureSubmitsSixFramesBeforeTheNormalOne) {
  ComponentLog log;
  HgManComponents components;
  components.context = &log;
  components.giSpotReady = [](void* context) { return static_cast<ComponentLog*>(context)->giReady; };
  components.giRecordFace = [](void* context, uint32_t, int32_t) { ++static_cast<ComponentLog*>(context)->giFaces; };
  Create(components);
  Frame();
  const uint64_t before = system->GetDispatcher()->GetExecutedFrames();
  log.giReady = true;
  HgMan::SetGameRend(reinterpret_cast<GameRend*>(&log));
  Frame();
  EXPECT_EQ(log.giFaces, 6);
  EXPECT_EQ(system->GetDispatcher()->GetExecutedFrames() - before, 7u);
  // The capture frames ran in mode 3; the regular frame sends 4 again.
  EXPECT_EQ(Find<PyrnCommandDispatcherCustomEntity>(man->GetCustomDispatcherEntity())->GetFrameRateMode(), 4);
}

// Each submit adds up the timing items of the frame the render thread
// finished before it; the whole-frame item encloses the other three.
TEST_F(HgManTest, SubmitsAddUpTheFinishedFramesTimingItems) {
  Create();
  man->SetFrameRateMode(3);
  Frame();
  const HgManImp::SubmitCounts start = man->GetSubmitCounts();
  constexpr uint64_t kFrames = 5;
  for (uint64_t i = 0; i < kFrames; ++i)
    Frame();
  const HgManImp::SubmitCounts counts = man->GetSubmitCounts();
  for (int32_t i = 0; i < HgManImp::SubmitCounts::kTimedItemCount; ++i)
    EXPECT_EQ(counts.timedCounts[i] - start.timedCounts[i], kFrames)
        << "item " << HgManImp::SubmitCounts::kTimedItems[i] << ": one run per finished frame";
  EXPECT_GE(counts.timedTicks[0], counts.timedTicks[1] + counts.timedTicks[2] + counts.timedTicks[3]);
  // A frame submitted with plan 0 replays but neither draws nor presents.
  man->SkipNextFrame();
  Frame();
  Frame();
  const HgManImp::SubmitCounts& after = man->GetSubmitCounts();
  EXPECT_EQ(after.timedCounts[0] - counts.timedCounts[0], 2u);
  EXPECT_EQ(after.timedCounts[1] - counts.timedCounts[1], 2u);
  EXPECT_EQ(after.timedCounts[2] - counts.timedCounts[2], 1u);
  EXPECT_EQ(after.timedCounts[3] - counts.timedCounts[3], 1u);
}

// The threads of this process that run or are not joined yet.
size_t ProcessThreads() {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

// A joined thread is still listed for a moment after its join returns: the
// count once it is at most `most`, or after five seconds.
size_t ProcessThreadsOnceAtMost(size_t most) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  size_t count = ProcessThreads();
  while (count > most && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = ProcessThreads();
  }
  return count;
}

// The count once threads joined by earlier tests have left the list: the
// same for 20 ms in a row, or after a second.
size_t SettledProcessThreads() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  size_t count = ProcessThreads();
  for (int32_t same = 0; same < 20 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t now = ProcessThreads();
    same = now == count ? same + 1 : 0;
    count = now;
  }
  return count;
}

// The manager as the game makes it, run for many frames with its render
// thread and workers busy, then destroyed directly rather than through the
// system's teardown.
TEST_F(HgManTest, DestroyAfterManyFramesJoinsEveryThreadAndLeavesNoEntityOrDeviceObject) {
  const size_t threadsBefore = SettledProcessThreads();
  ASSERT_GT(threadsBefore, 0u);
  config.entityCount = 512;
  PyrnRenderComponents state;
  Create(MakePyrnRenderComponents(state));
  constexpr int32_t kFrames = 60;
  for (int32_t i = 0; i < kFrames; ++i)
    HgMan::Update();
  EXPECT_EQ(ProcessThreads(), threadsBefore + 1 + KSHG::HGCommandWorkers::kWorkerCount)
      << "the render thread and its two workers run";
  EXPECT_GT(system->GetEntityManager().GetAllocatedCount(), 0u);
  EXPECT_GT(platform::gpu::LiveObjectTotal(), 0u);
  HgMan::Destroy();
  man = nullptr;
  system = nullptr;
  EXPECT_EQ(ProcessThreadsOnceAtMost(threadsBefore), threadsBefore) << "every thread the manager started is joined";
  EXPECT_EQ(heap.LiveBlocks(), 0u) << "entities or manager objects left alive";
  EXPECT_EQ(allocators.objects.liveBlocks, 0u) << "device objects left alive";
  EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u) << "stand-in objects left alive";
  EXPECT_EQ(GetRenderTargetMan(), nullptr);
  EXPECT_EQ(GetDrawEnvMan(), nullptr);
}

TEST_F(HgManTest, DestroyLeavesNothingAliveAndTheFacadeRefusesLaterCalls) {
  Create();
  for (int i = 0; i < 3; ++i)
    HgMan::Update();
  Destroy();
  EXPECT_EQ(GetDrawEnvMan(), nullptr);
  EXPECT_THAT(PanicMessageOf([] { HgMan::Update(); }), testing::HasSubstr("before HgMan::Create"));
  EXPECT_THAT(PanicMessageOf([] { HgMan::GetScreenSize(); }), testing::HasSubstr("before HgMan::Create"));
  EXPECT_EQ(HgMan::GetMouseButtonState(), nullptr);
  HgMan::StoreScreenSize(1, 1); // the window may still change modes: no manager, nothing
}

TEST_F(HgManTest, DisplayModeChangesOverManyFramesReachTheScreenSize) {
  window.storeSize = true;
  Create();
  const uint32_t util = man->GetDrawEnvMan()->GetRegisteredEntity(kDrawEnvSlotWin32Util);
  ASSERT_NE(util, 0u);
  for (int32_t frame = 0; frame < 200; ++frame) {
    if (frame % 10 == 0) {
      const uint32_t width = 640 + static_cast<uint32_t>(frame);
      RecordSetDisplayMode(HgMan::GetCommandBuffer(), util, frame % 20 == 0 ? 1 : 2,
                           KSGR::KSDisplayMode{width, 480, 60, 60, 1, 6, 0});
    }
    man->SetFrameRateMode(frame % 50 < 25 ? 4 : 3);
    HgMan::Update();
    (void)HgMan::GetScreenSize()[0];
    (void)HgMan::GetMouseButtonState()->left;
  }
  Settle();
  HgMan::Update();
  ASSERT_EQ(window.applied.size(), 20u);
  EXPECT_TRUE(window.applied[0].hadDevice);
  EXPECT_EQ(HgMan::GetScreenSize()[0], 640.0f + 190.0f);
}

TEST_F(HgManTest, RenderComponentsMakeTargetsFactoryScreenShotAndTheGammaPlanDrawnEveryFrame) {
  window.storeSize = true;
  config.entityCount = 512;
  PyrnRenderComponents state;
  Create(MakePyrnRenderComponents(state));
  ASSERT_NE(state.targets, nullptr);
  EXPECT_EQ(GetRenderTargetMan(), state.targets);
  ASSERT_NE(man->GetGammaRampScene(), 0u);
  ASSERT_NE(man->GetGammaPlan(), 0u);
  HgMan::SetFlipBrightness(0.0f, 0.0f, 0.0f);
  Frame();
  EXPECT_NE(Find<PyrnDrawContextFactoryEntity>(man->GetDrawContextFactory()), nullptr)
      << "the game's factory is the default";
  EXPECT_NE(Find<PyrnScreenShotEntity>(man->GetScreenShotEntity()), nullptr);
  auto* capture = Find<KSHG::HGTextureEntity>(man->GetHqCaptureTexture());
  ASSERT_NE(capture, nullptr);
  ASSERT_NE(capture->GetTexture(), nullptr);
  EXPECT_EQ(capture->GetTexture()->GetWidth(), 320u);
  Frame();
  Frame();
  auto* gamma = Find<SetGammaRampSceneEntity>(man->GetGammaRampScene());
  ASSERT_NE(gamma, nullptr);
  EXPECT_FLOAT_EQ(gamma->GetValues().display[0], 1.2f);
  EXPECT_FALSE(gamma->IsDirty()) << "the gamma plan draws the pass";
  const uint32_t builds = gamma->GetBuildCount();
  EXPECT_GE(builds, 1u);
  for (int32_t frame = 0; frame < 3; ++frame)
    Frame();
  EXPECT_EQ(gamma->GetBuildCount(), builds) << "unchanged values every frame build nothing";
  HgMan::SetFlipBrightness(1.0f, 1.0f, 1.0f);
  Frame();
  Frame();
  EXPECT_EQ(gamma->GetBuildCount(), builds + 1);

  // A display-mode change on the render thread resizes the screen targets.
  const uint32_t util = man->GetDrawEnvMan()->GetRegisteredEntity(kDrawEnvSlotWin32Util);
  RecordSetDisplayMode(HgMan::GetCommandBuffer(), util, 2, KSGR::KSDisplayMode{400, 240, 60, 60, 1, 6, 0});
  Frame();
  Frame();
  auto* depth = Find<PyrnRenderTextureEntity>(state.targets->GetSceneDepthTexture());
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(depth->GetTexture(), nullptr);
  EXPECT_EQ(depth->GetTexture()->GetWidth(), 400u);
  EXPECT_EQ(depth->GetTexture()->GetHeight(), 240u);
  Destroy();
  EXPECT_EQ(GetRenderTargetMan(), nullptr);
  EXPECT_EQ(state.targets, nullptr);
}

TEST_F(HgManTest, TheDebugPageHangsUnderTheSystemNode) {
  Create();
  HgMan::BuildDebugPage();
  EXPECT_EQ(HgMan::GetDebugPage(), nullptr) << "no SYSTEM node, no page";
  DbgMenuStaticLabelNode* root = DbgMenuStaticLabelNode::Create(u"SYSTEM");
  SetSystemDbgMenuNode(root);
  HgMan::BuildDbgMenu();
  DbgMenuStaticLabelNode* page = HgMan::GetDebugPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(std::u16string(page->GetLabelText()), u"HG MAN");
  const char16_t* groups[] = {u"FPS",        u"INFO",      u"SCREEN SHOT", u"FRAME SKIP",
                              u"FLIP GAMMA", u"COLOR BAR", u"OTHER",       u"FONT"};
  ASSERT_EQ(page->GetChildCount(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    auto* group = dynamic_cast<DbgMenuStaticLabelNode*>(page->GetChild(i));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(std::u16string(group->GetLabelText()), groups[i]);
  }
  auto line = [&](size_t group, size_t item) {
    dbgmenu_test::RecordingDraw draw;
    static_cast<DbgMenuItemNode*>(page->GetChild(group))->GetChild(item)->Print(draw);
    return draw.OnlyLine();
  };
  auto* fps = static_cast<DbgMenuItemNode*>(page->GetChild(0));
  EXPECT_EQ(line(0, 0), "FlipMode60FPS");
  EXPECT_EQ(line(0, 2), "VSync: ENABLE");
  EXPECT_EQ(line(1, 1).substr(0, 3), "00:");
  EXPECT_NE(line(1, 1).find("<DepthNormal"), std::string::npos);
  EXPECT_EQ(line(4, 3), "FlipDstGammaR:[2.200]");
  EXPECT_EQ(line(3, 1), "FrameSkipChainNum:[0]");
  // Stepping the mode up moves to 140 per second; the flip-wait byte follows.
  DbgMenuCtrl ctrl;
  ctrl.SetInput(kDbgMenuInputStepUp);
  fps->GetChild(0)->OnInput(ctrl);
  EXPECT_EQ(man->GetFrameRateMode(), 5);
  EXPECT_EQ(line(0, 0), "FlipMode140FPS");
  man->SetFrameRateMode(2);
  EXPECT_EQ(man->GetDisableFlipWait(), 0);
  ctrl.SetInput(kDbgMenuInputDecide);
  static_cast<DbgMenuItemNode*>(page->GetChild(2))->GetChild(0)->OnInput(ctrl);
  EXPECT_EQ(man->GetCaptureMode(), 1) << "the take-shot button";
  // The model shift is read by the render thread's writers: the item steps
  // the manager's own flag.
  EXPECT_EQ(line(6, 11), "Model Matrix Shift On CamPos:[ON]");
  ctrl.SetInput(kDbgMenuInputStepDown);
  static_cast<DbgMenuItemNode*>(page->GetChild(6))->GetChild(11)->OnInput(ctrl);
  EXPECT_FALSE(man->IsModelMatrixShiftOnCamPos());
  EXPECT_EQ(line(6, 11), "Model Matrix Shift On CamPos:[OFF]");
  man->SetModelMatrixShiftOnCamPos(true);
  HgMan::DetachDbgMenu();
  EXPECT_EQ(HgMan::GetDebugPage(), nullptr);
  EXPECT_EQ(root->GetChildCount(), 0u);
  SetSystemDbgMenuNode(nullptr);
  delete root;
}

TEST_F(HgManTest, TheGamesOwnCreationBuildsItsConfigurationAndTransporters) {
  // The game's configuration on the system heap, the transporters' blocks
  // on the runtime heap.
  HgMan::Create(&window, 640, 360);
  man = HgMan::Get();
  ASSERT_NE(man, nullptr);
  system = man->GetSystem();
  EXPECT_EQ(system->GetCommandBufferSize(), 3670016u);
  EXPECT_EQ(system->GetEntityManager().GetCapacity(), 10240u);
  EXPECT_EQ(HgMan::GetScreenSize()[0], 640.0f);
  Frame();
  HgMan::Destroy();
  man = nullptr;
  system = nullptr;
  EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u);
}

TEST(HgManStoredWordsTest, DrawModeOverrideAndDebugDisplayAreKept) {
  HgMan::SetDrawModeOverride(3);
  EXPECT_EQ(HgMan::GetDrawModeOverride(), 3);
  HgMan::SetDrawModeOverride(0);
  const bool before = HgMan::IsDebugDisplayOn();
  HgMan::ToggleDebugDisplay();
  EXPECT_NE(HgMan::IsDebugDisplayOn(), before);
  HgMan::ToggleDebugDisplay();
  EXPECT_EQ(HgMan::IsDebugDisplayOn(), before);
}

} // namespace
} // namespace HgManTest_test

namespace HgManTest_test {
namespace {

using namespace NS_PYRN;

// The header bytes of the frame submitted last.
uint64_t LastFrameHeaderBytes(const KSHG::HGSystem* system) {
  const KSHG::HGBufferStatistics& statistics = system->GetBufferStatistics();
  return statistics.headerBytes[statistics.current ^ 1];
}

TEST_F(HgManTest, TheShaderManagerSitsInDrawEnvironmentSlotOneAndRecordsOnceAFrame) {
  Create();
  EXPECT_EQ(GetResGraphicsSystem(), system) << "program capsules make their entities in the manager's system";
  ShaderMan::Create();
  ShaderMan* shaders = ShaderMan::GetInstance();
  ASSERT_NE(shaders, nullptr);
  EXPECT_EQ(GetDrawEnvMan()->GetRegisteredEntity(kShaderManDrawEnvSlot), shaders->GetEntityHandle());
  shaders->SetFrameShaderConstant(1, CreatePyrnShaderConstantEntity<1>(system));
  Frame();
  Frame();
  const uint64_t withShaders = LastFrameHeaderBytes(system);

  // The manager gives the constant's creation reference back.
  ShaderMan::Destroy();
  EXPECT_EQ(GetDrawEnvMan()->GetRegisteredEntity(kShaderManDrawEnvSlot), 0u);
  Frame();
  Frame();
  // The marked constant's one command: a header word and a handle word.
  EXPECT_EQ(withShaders - LastFrameHeaderBytes(system), 8u);
  Destroy();
  EXPECT_EQ(GetResGraphicsSystem(), nullptr);
}

} // namespace
} // namespace HgManTest_test
