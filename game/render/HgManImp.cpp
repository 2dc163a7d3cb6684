// This file implements the game graphics manager: construction,
// initialisation in its fixed order, the fixed plans, the per-frame work and
// destruction.
#include "game/render/HgManImp.h"

#include <bit>
#include <cstring>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnCommandDispatcherCustomEntity.h"
#include "game/render/PyrnEntityFactory.h"
#include "game/render/ShaderMan.h"
#include "game/res/ShaderProgramMan.h"
#include "game/sys/GameProperty.h"
#include "game/sys/PcOptionData.h"
#include "platform/os/time/Clock.h"

namespace NS_PYRN {

namespace {

using KSHG::HGDrawPlanKind;
using KSHG::kHGDrawPlanCategoryAdd;
using KSHG::kHGDrawPlanCategoryBegin;
using KSHG::kHGDrawPlanCategoryEnd;

constexpr const char* kHgManSource = "HgManImp";
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kCubeFaces = 6;
constexpr int32_t kGICaptureMode = 3;
constexpr uint32_t kSetGammaCommand = 0x8078;
constexpr uint32_t kClearColourFlag = 1;
constexpr float kClearDepth = 1.0f;

constexpr HgManFrameRateMode kModes[kFrameRateModeCount] = {
    {u"30FPS(TEST)", 0},    {u"30FPS(MH1)", 1}, {u"30FPS(NO SKIP)", 0},
    {u"60FPS(NO SKIP)", 1}, {u"60FPS", 1},      {u"140FPS", 1},
};

uint64_t PackSize(float width, float height) {
  return uint64_t{std::bit_cast<uint32_t>(width)} | uint64_t{std::bit_cast<uint32_t>(height)} << 32;
}

} // namespace

const HgManFrameRateMode& GetFrameRateModeInfo(int32_t mode) {
  // A mode outside the table paces as mode 0 does.
  return kModes[mode >= 0 && mode < kFrameRateModeCount ? mode : 0];
}

void HgManFrameMarker::Close() {
  const int64_t now = platform::os::PerformanceCounter();
  if (start != 0) lastTicks = now - start;
  start = now;
}

HgManImp::HgManImp(KSHG::HGSystemConfig& config, const HgManComponents& components) : components_(components) {
  KSKR::KSAllocator* heap = config.allocator ? config.allocator : KSGetSystemHeapAllocator();
  screenSize_ = static_cast<float*>(KSAllocateFrom(2 * sizeof(float), alignof(float), heap));
  win32Ring_ = static_cast<PyrnWin32Util*>(KSAllocateFrom(kRingSize * sizeof(PyrnWin32Util), 8, heap));
  infoRing_ = static_cast<PyrnHgInfo*>(KSAllocateFrom(kRingSize * sizeof(PyrnHgInfo), alignof(PyrnHgInfo), heap));
  if (!screenSize_ || !win32Ring_ || !infoRing_) KS_PANIC(kHgManSource, __LINE__, "no memory for the graphics manager");
  screenSize_[0] = screenSize_[1] = 0.0f;
  for (int32_t i = 0; i < kRingSize; ++i) {
    new (&win32Ring_[i]) PyrnWin32Util();
    new (&infoRing_[i]) PyrnHgInfo();
  }
  holder_ = config.CreateSystem();
  system_ = holder_->GetSystem();
  // The program capsules make their shader entities in this system.
  SetResGraphicsSystem(system_);
  factory_ = KSNewObject<PyrnEntityFactory>(heap, holder_);
  if (!factory_) KS_PANIC(kHgManSource, __LINE__, "no memory for the entity factory");
}

HgManImp::~HgManImp() {
  ReleaseDebugPage();
  KSHG::HGCommandBuffer& buffer = GetCommandBuffer();
  auto release = [&buffer](uint32_t& handle) {
    if (handle) KSHG::RecordRelease(buffer, handle);
    handle = 0;
  };
  for (uint32_t* handle : {&gammaPlan_, &gammaCamera_, &gammaScene_, &flipWaitPlan_, &flipWaitCamera_, &flipWaitScene_,
                           &giPlan_, &screenShotEntity_, &hqCaptureTexture_})
    release(*handle);
  if (components_.destroyComponents) components_.destroyComponents(components_.context, *this);
  menuRend_ = nullptr;
  movie_ = nullptr;
  for (KyDraw*& kyDraw : kyDraws_)
    kyDraw = nullptr;
  if (drawEnv_) {
    drawEnv_->UnregisterEntity(kDrawEnvSlotWin32Util);
    drawEnv_->UnregisterEntity(kDrawEnvSlotHgInfo);
  }
  release(win32Entity_);
  release(infoEntity_);
  for (uint32_t* handle :
       {&rootPlan_, &defaultScenePlan_, &clearPlan_, &emptyPlan_, &drawContextFactory_, &customDispatcher_})
    release(*handle);
  if (drawEnv_ == NS_PYRN::GetDrawEnvMan()) DrawEnvMan::Destroy();
  drawEnv_ = nullptr;
  KSDeleteObject(factory_);
  factory_ = nullptr;
  // The holder's system flushes the releases above in its teardown, then
  // drops what is left and joins the render thread and the workers.
  if (GetResGraphicsSystem() == system_) SetResGraphicsSystem(nullptr);
  KSDeleteObject(holder_);
  holder_ = nullptr;
  system_ = nullptr;
  for (int32_t i = 0; i < kRingSize; ++i)
    infoRing_[i].~PyrnHgInfo();
  KSDelete(infoRing_);
  KSDelete(win32Ring_);
  KSDelete(screenSize_);
}

KSHG::HGCommandBuffer& HgManImp::GetCommandBuffer() const { return system_->GetCommandBuffer(); }

void HgManImp::Initialize(uint32_t width, uint32_t height, PyrnGameWindow* window) {
  // 1. The screen size, in both the shared word and the callers' pair.
  StoreScreenSize(width, height);
  screenSize_[0] = static_cast<float>(width);
  screenSize_[1] = static_cast<float>(height);
  // The draw environment comes before any entity whose seed carries its
  // handle, and before any manager registers itself in it.
  drawEnv_ = DrawEnvMan::Create(*factory_);
  // 2. Render-target manager.
  if (components_.createRenderTargetMan) components_.createRenderTargetMan(components_.context, *this, width, height);
  // 3. Pacing entity, default draw-context factory, root plan.
  customDispatcher_ = factory_->CreatePyrnCommandDispatcherCustomEntity();
  if (components_.createDrawContextFactory)
    drawContextFactory_ = components_.createDrawContextFactory(components_.context, *this);
  rootPlan_ = KSHG::CreateDrawPlanEntity(system_);
  // 4. The fixed plans.
  BuildFixedPlans();
  // 5. The environment entities of slots 4 and 5.
  infoEntity_ = factory_->CreatePyrnHgInfoEntity();
  drawEnv_->RegisterEntity(kDrawEnvSlotHgInfo, infoEntity_);
  win32Entity_ = factory_->CreatePyrnWin32UtilEntity(window);
  drawEnv_->RegisterEntity(kDrawEnvSlotWin32Util, win32Entity_);
  // 6. Immediate draw buffers and the texture-renderer manager.
  if (components_.createKyDrawBuffers) components_.createKyDrawBuffers(components_.context, *this);
  if (components_.createTexRendMan) components_.createTexRendMan(components_.context, *this);
  // 7. Screen shot and HQ capture texture; the GI capture plan.
  if (components_.createScreenShot) components_.createScreenShot(components_.context, *this);
  giPlan_ = KSHG::CreateDrawPlanEntity(system_);
  // 8. The flip-wait plan.
  flipWaitPlan_ = KSHG::CreateDrawPlanEntity(system_);
  flipWaitCamera_ = KSHG::CreateCameraEntity(system_);
  flipWaitScene_ = factory_->CreateDbgDisableFlipWaitSceneEntity();
  BuildTargetCameraPlan(flipWaitPlan_, flipWaitCamera_, flipWaitScene_);
  // 9. The gamma plan, around the gamma-ramp scene of the render targets.
  if (components_.createGammaRampScene) {
    gammaScene_ = components_.createGammaRampScene(components_.context, *this);
    if (gammaScene_) {
      gammaPlan_ = KSHG::CreateDrawPlanEntity(system_);
      gammaCamera_ = KSHG::CreateCameraEntity(system_);
      BuildTargetCameraPlan(gammaPlan_, gammaCamera_, gammaScene_);
    }
  }
  // 10. GI map maker.
  if (components_.createGIMapMaker) components_.createGIMapMaker(components_.context, *this);
}

void HgManImp::BuildFixedPlans() {
  KSHG::HGCommandBuffer& buffer = GetCommandBuffer();
  const uint32_t surface = system_->GetSystemSurface(0);
  auto record = [&](uint32_t plan) {
    KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanDrawStageMask),
                              kDefaultSceneStageMask);
    KSHG::HGDrawPlanAppendRecord(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetSurface))
        .U32(surface)
        .U32(0)
        .U32(0);
    KSHG::AppendDrawPlanValue(buffer, plan,
                              HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceViewportRect), surface);
    KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceScissorBox),
                              surface);
    KSHG::HGDrawPlanAppendRecord(buffer, plan, KSHG::kHGDrawPlanClearRenderTarget)
        .U32(kClearColourFlag)
        .U32(0)
        .Float(kClearDepth)
        .U32(0);
    KSHG::AppendDrawPlanKind(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetSurface));
  };
  defaultScenePlan_ = KSHG::CreateDrawPlanEntity(system_);
  record(defaultScenePlan_);
  clearPlan_ = KSHG::CreateDrawPlanEntity(system_);
  record(clearPlan_);
  emptyPlan_ = KSHG::CreateDrawPlanEntity(system_);
}

void HgManImp::BuildTargetCameraPlan(uint32_t plan, uint32_t camera, uint32_t scene) {
  KSHG::HGCommandBuffer& buffer = GetCommandBuffer();
  const uint32_t surface = system_->GetSystemSurface(0);
  KSHG::HGDrawPlanAppendRecord(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetSurface))
      .U32(surface)
      .U32(0)
      .U32(0);
  KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceViewportRect),
                            surface);
  KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanSurfaceScissorBox),
                            surface);
  KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanDrawStageMask),
                            kFlipWaitStageMask);
  KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetCamera),
                            camera);
  KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanCullingCamera),
                            camera);
  KSHG::AppendDrawPlanValue(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanTargetScene),
                            scene);
  KSHG::AppendDrawPlanKind(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetScene));
  KSHG::AppendDrawPlanKind(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetCamera));
  KSHG::AppendDrawPlanKind(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanTargetSurface));
}

void HgManImp::CreateMenuAndMovie() {
  if (components_.createMenuRendAndMovie) components_.createMenuRendAndMovie(components_.context, *this);
  // The display defaults: the source gamma per channel and one destination
  // gamma for all three.
  const PyrnDisplayDefaults defaults = GetPyrnDisplayDefaults();
  const float source[3] = {defaults.x, defaults.y, defaults.z};
  for (int32_t i = 0; i < 3; ++i) {
    sourceGamma_[i] = source[i];
    destinationGamma_[i] = defaults.x;
  }
  vsync_ = IsHgManVSyncEnabled() ? 1 : 0;
  overlaysEnabled_ = 1;
}

void HgManImp::AddDrawContextFactoryToPlan(uint32_t plan) {
  KSHG::AppendDrawPlanValue(GetCommandBuffer(), plan,
                            HGDrawPlanKind(kHGDrawPlanCategoryAdd, KSHG::kHGDrawPlanDrawContextFactory),
                            drawContextFactory_);
}

void HgManImp::StoreScreenSize(uint32_t width, uint32_t height) {
  pendingScreenSize_.store(PackSize(static_cast<float>(width), static_cast<float>(height)), std::memory_order_release);
}

void HgManImp::ResizeScreenTargets(uint32_t width, uint32_t height) {
  if (components_.resizeScreenTargets) components_.resizeScreenTargets(components_.context, width, height);
}

void HgManImp::SetScreenShotName(const char16_t* name) {
  nameGiven_ = 1;
  size_t length = 0;
  while (screenShotName_[length])
    ++length;
  constexpr size_t kRoom = sizeof screenShotName_ / sizeof screenShotName_[0] - 1;
  for (size_t i = 0; name && name[i] && length < kRoom; ++i)
    screenShotName_[length++] = name[i];
  screenShotName_[length] = 0;
}

void HgManImp::SetFlipBrightness(float r, float g, float b) {
  const float values[3] = {r, g, b};
  for (int32_t i = 0; i < 3; ++i) {
    // Below -0.6 the gamma would reach 0 or less, which no ramp can use.
    const float v = values[i] < 0.0f ? 0.0f : values[i] > 1.0f ? 1.0f : values[i];
    float gamma = 2.0f * v - 1.0f;
    if (gamma > 0.0f) gamma *= 0.8f;
    destinationGamma_[i] = gamma + 2.2f;
  }
}

void HgManImp::SetFrameRateMode(int32_t mode) {
  frameRateMode_ = mode;
  disableFlipWait_ = GetFrameRateModeInfo(mode).disableFlipWait;
}

float HgManImp::GetFps() const {
  const int64_t ticks = markers_[1].lastTicks;
  return ticks > 0 ? static_cast<float>(platform::os::PerformanceFrequency()) / static_cast<float>(ticks) : 0.0f;
}

float HgManImp::GetFps2() const {
  const int64_t ticks = markers_[0].lastTicks;
  return ticks > 0 ? static_cast<float>(platform::os::PerformanceFrequency()) / static_cast<float>(ticks) : 0.0f;
}

void HgManImp::Wrap(uint32_t plan) {
  KSHG::HGCommandBuffer& buffer = GetCommandBuffer();
  KSHG::AppendDrawPlanKind(buffer, rootPlan_, HGDrawPlanKind(kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanDrawPlan));
  KSHG::AppendDrawPlanInclude(buffer, rootPlan_, plan, 0, 0);
  KSHG::AppendDrawPlanKind(buffer, rootPlan_, HGDrawPlanKind(kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanDrawPlan));
}

void HgManImp::WrapKyDraw(KyDraw* buffer) {
  if (!buffer || !components_.kyDrawPlan) return;
  Wrap(components_.kyDrawPlan(components_.context, buffer));
}

void HgManImp::Update() {
  RecordFrame();
  // 15. Frame-skip chain and submit.
  SubmitWithSkipChain();
  FinishFrame();
}

void HgManImp::RecordFrame() {
  KSHG::HGCommandBuffer& buffer = GetCommandBuffer();
  const uint64_t size = pendingScreenSize_.load(std::memory_order_acquire);
  screenSize_[0] = std::bit_cast<float>(static_cast<uint32_t>(size));
  screenSize_[1] = std::bit_cast<float>(static_cast<uint32_t>(size >> 32));

  // 1-3: the root plan from scratch, texture renderers, then the scene.
  KSHG::RecordClearNodes(buffer, rootPlan_);
  if (components_.textureRendererPlan) {
    for (int32_t i = 0;; ++i) {
      const uint32_t plan = components_.textureRendererPlan(components_.context, i);
      if (!plan) break;
      Wrap(plan);
    }
  }
  Wrap(scenePlan_ ? scenePlan_ : defaultScenePlan_);
  // 4. GI capture.
  if (gameRend_ && components_.giSpotReady && components_.giSpotReady(components_.context)) RunGICapture();
  // 5. Menus.
  if (components_.menuPlan) {
    const uint32_t plan = components_.menuPlan(components_.context);
    if (plan) {
      Wrap(plan);
      if (components_.menuFrameReset) components_.menuFrameReset(components_.context);
    }
  }
  // 6. The second draw buffer.
  if (overlaysEnabled_) WrapKyDraw(kyDraws_[kKyDrawSecond]);
  // 7. Sync interval from the player's option.
  if (KSGR::KSDrawDevice* device = system_->GetDrawDevice())
    device->SetPresentSyncInterval(GetPcOptionData()->GetPcOption(kPcOptionVerticalSync) ? 1 : 0);
  // 8. The third buffer and the overlays in one block.
  if (overlaysEnabled_ && kyDraws_[kKyDrawThird] && components_.kyDrawPlan) {
    KSHG::AppendDrawPlanKind(buffer, rootPlan_, HGDrawPlanKind(kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanDrawPlan));
    KSHG::AppendDrawPlanInclude(buffer, rootPlan_, components_.kyDrawPlan(components_.context, kyDraws_[kKyDrawThird]));
    for (int32_t i = 0; i < kOverlayKyDrawCount; ++i)
      if (KyDraw* overlay = kyDraws_[kKyDrawOverlay0 + i])
        KSHG::AppendDrawPlanInclude(buffer, rootPlan_, components_.kyDrawPlan(components_.context, overlay), 0, 0);
    KSHG::AppendDrawPlanKind(buffer, rootPlan_, HGDrawPlanKind(kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanDrawPlan));
  }
  // 9-11: flip wait, frame-rate mode, gamma.
  if (flipWaitPlan_) {
    Wrap(flipWaitPlan_);
    RecordSetDisableFlipWait(buffer, flipWaitScene_, disableFlipWait_);
  }
  if (customDispatcher_) RecordFrameRateMode(buffer, customDispatcher_, frameRateMode_);
  if (gammaPlan_) {
    Wrap(gammaPlan_);
    buffer.BeginCommand(kSetGammaCommand, gammaScene_);
    buffer.Write(sourceGamma_, 4);
    buffer.Write(destinationGamma_, 4);
    buffer.EndCommand();
  }
  // 12. Every draw buffer closes its frame.
  if (components_.closeKyDrawFrame)
    for (KyDraw* kyDraw : kyDraws_)
      if (kyDraw) components_.closeKyDrawFrame(components_.context, kyDraw);
  // 13-14.
  const uint32_t info = drawEnv_ ? drawEnv_->GetRegisteredEntity(kDrawEnvSlotHgInfo) : 0;
  if (info) RecordEndHgInfoSection(buffer, info, 0);
  // The shader manager's per-frame commands go with the frame's other
  // recordings, once, before the marker that ends them.
  ShaderMan::UpdateFrame();
  markers_[0].Close();
}

void HgManImp::FinishFrame() {
  // 16.
  markers_[1].Close();
  // 17-18.
  HandOverRings();
  // 19.
  if (movie_ && components_.advanceMovie) components_.advanceMovie(components_.context, kFrameTime);
}

void HgManImp::SubmitWithSkipChain() {
  skipHistory_ <<= 1;
  if (skipOnce_) {
    skipOnce_ = 0;
    Submit(0);
    skipHistory_ |= 1;
  } else if (chainLength_ <= 0) {
    Submit(rootPlan_);
  } else if (countdown_ > 0) {
    Submit(0);
    --countdown_;
    skipHistory_ |= 1;
  } else {
    Submit(rootPlan_);
    countdown_ = chainLength_;
  }
}

void HgManImp::Submit(uint32_t plan) {
  system_->Submit(plan);
  ++(plan ? submitCounts_.withRoot : submitCounts_.withoutPlan);
  // The frame just swapped out is the one the statistics' other slot holds.
  const KSHG::HGBufferStatistics& statistics = system_->GetBufferStatistics();
  const uint32_t last = statistics.current ^ 1u;
  const uint64_t header = statistics.headerBytes[last];
  const uint64_t payload = statistics.payloadBytes[last];
  if (header + payload > submitCounts_.peakHeaderBytes + submitCounts_.peakPayloadBytes) {
    submitCounts_.peakHeaderBytes = header;
    submitCounts_.peakPayloadBytes = payload;
  }
  // The swap flipped the debug record: its other half is the frame the render
  // thread finished before this submit, which it no longer writes.
  if (const KSHG::HGDebugRecord* record = system_->GetDebugRecord())
    for (int32_t i = 0; i < SubmitCounts::kTimedItemCount; ++i) {
      const KSHG::HGPhaseTimer& timer = record->GetPreviousTimer(SubmitCounts::kTimedItems[i]);
      submitCounts_.timedTicks[i] += timer.total;
      submitCounts_.timedCounts[i] += timer.count;
    }
}

void HgManImp::HandOverRings() {
  KSHG::HGCommandBuffer& buffer = GetCommandBuffer();
  if (!drawEnv_) return;
  if (const uint32_t info = drawEnv_->GetRegisteredEntity(kDrawEnvSlotHgInfo)) {
    RecordSetHgInfoTarget(buffer, info, &infoRing_[infoIndex_]);
    RecordBeginHgInfoSection(buffer, info, 0);
    infoIndex_ = (infoIndex_ + 1) % kRingSize;
  }
  if (const uint32_t util = drawEnv_->GetRegisteredEntity(kDrawEnvSlotWin32Util)) {
    RecordSetWin32Util(buffer, util, &win32Ring_[win32Index_]);
    RecordSampleMouseButtons(buffer, util);
    win32Index_ = (win32Index_ + 1) % kRingSize;
  }
}

void HgManImp::RunGICapture() {
  KSHG::HGCommandBuffer& buffer = GetCommandBuffer();
  if (customDispatcher_) RecordFrameRateMode(buffer, customDispatcher_, kGICaptureMode);
  for (int32_t face = 0; face < kCubeFaces; ++face) {
    KSHG::RecordClearNodes(buffer, giPlan_);
    KSHG::AppendDrawPlanKind(buffer, giPlan_, HGDrawPlanKind(kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanDrawPlan));
    if (components_.giRecordFace) components_.giRecordFace(components_.context, giPlan_, face);
    KSHG::AppendDrawPlanKind(buffer, giPlan_, HGDrawPlanKind(kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanDrawPlan));
    system_->Submit(giPlan_);
  }
  if (components_.giFinish) components_.giFinish(components_.context);
}

} // namespace NS_PYRN
