// This file implements the graphics manager's facade, the game's graphics-
// system configuration and its heap transporters.
#include "game/render/HgMan.h"

#include <new>

#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"
#include "game/render/PyrnRenderComponents.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

namespace {

constexpr const char* kSource = "HgMan";
constexpr const char16_t* kCommandDumpPath = u"host:/HgCommandBuffer.dump";

using TransporterHeap =
    KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

HgManImp* g_hgMan = nullptr;
Mh_HGSystemConfig_PhysicalHeapTransporterCargo* g_physical = nullptr;
Mh_HGSystemConfig_MappedHeapTransporterCargo* g_mapped = nullptr;
// The game's own components (render targets, draw-context factory, screen
// shot, gamma ramp), living as long as the manager Create makes.
PyrnRenderComponents g_components;
int32_t g_drawModeOverride = 0;
bool g_debugDisplay = false;

HgManImp& Manager() {
  if (!g_hgMan) KS_PANIC(kSource, __LINE__, "the graphics manager is used before HgMan::Create or after Destroy");
  return *g_hgMan;
}

// The game's graphics heap, or the system heap where the domains are not set
// up (test programs).
KSKR::KSAllocator* GraphicsHeap() {
  KSKR::KSAllocator* heap = g_MemoryDomainAllocator[MD_HGSYS];
  return heap ? heap : KSGetSystemHeapAllocator();
}

KSKR::KSAllocator* DebugHeap() {
  KSKR::KSAllocator* heap = g_MemoryDomainAllocator[MD_DEBUG];
  return heap ? heap : GraphicsHeap();
}

} // namespace

Mh_HGSystemConfig_HeapTransporterCargo::Mh_HGSystemConfig_HeapTransporterCargo(KSKR::KSAllocator* source, uint64_t size,
                                                                               uint64_t alignment)
    : source_(source), size_(size), alignment_(alignment) {}

Mh_HGSystemConfig_HeapTransporterCargo::~Mh_HGSystemConfig_HeapTransporterCargo() {
  if (heap_) static_cast<TransporterHeap*>(heap_)->~TransporterHeap();
  KSFreeTo(heap_, source_);
  heap_ = nullptr;
  FreeOwnBlock();
}

void Mh_HGSystemConfig_HeapTransporterCargo::FreeOwnBlock() {
  if (ownsBlock_) KSFreeTo(block_, alignment_, source_);
  block_ = nullptr;
  ownsBlock_ = false;
}

void Mh_HGSystemConfig_HeapTransporterCargo::Build(void* block) {
  if (!heap_) {
    void* memory = KSAllocateFrom(sizeof(TransporterHeap), alignof(TransporterHeap), source_);
    if (!memory) return;
    heap_ = new (memory) TransporterHeap();
  } else {
    // A rebuild starts from a new heap object over the new block.
    static_cast<TransporterHeap*>(heap_)->~TransporterHeap();
    heap_ = new (heap_) TransporterHeap();
  }
  if (block) static_cast<TransporterHeap*>(heap_)->Initialize(block, static_cast<size_t>(size_), 0);
}

KSKR::KSAllocator* Mh_HGSystemConfig_HeapTransporterCargo::GetHeap() {
  return heap_ && block_ ? static_cast<TransporterHeap*>(heap_)->GetAllocator() : nullptr;
}

Mh_HGSystemConfig_PhysicalHeapTransporterCargo::Mh_HGSystemConfig_PhysicalHeapTransporterCargo(
    KSKR::KSAllocator* source, uint64_t size)
    : Mh_HGSystemConfig_HeapTransporterCargo(source, size, kAlignment) {
  block_ = KSAllocateFrom(static_cast<size_t>(size_), static_cast<size_t>(alignment_), source_);
  ownsBlock_ = block_ != nullptr;
  Build(block_);
}

Mh_HGSystemConfig_MappedHeapTransporterCargo::Mh_HGSystemConfig_MappedHeapTransporterCargo(KSKR::KSAllocator* source,
                                                                                           uint64_t size)
    : Mh_HGSystemConfig_HeapTransporterCargo(source, size, kAlignment) {
  block_ = KSAllocateFrom(static_cast<size_t>(size_), static_cast<size_t>(alignment_), source_);
  ownsBlock_ = block_ != nullptr;
  Build(block_);
}

void Mh_HGSystemConfig_MappedHeapTransporterCargo::Reset(void* block, uint64_t size) {
  FreeOwnBlock();
  block_ = block;
  size_ = block ? size : 0;
  Build(block_);
}

void ApplyGameHgSystemConfig(KSHG::HGSystemConfig& config, KSKR::KSAllocator* heap, KSKR::KSAllocator* debugHeap,
                             KSHG::HGSystemConfig_HeapTransporter* physical,
                             KSHG::HGSystemConfig_HeapTransporter* mapped, PyrnGameWindow* window, uint32_t width,
                             uint32_t height) {
  config.allocator = heap;
  config.secondAllocator = debugHeap;
  config.SetEntityManageNum(HgManGameConfig::kEntityCount);
  config.commandBufferSize = HgManGameConfig::kCommandBufferSize;
  config.renderThreadPriority = HgManGameConfig::kRenderThreadPriority;
  config.renderThreadTemporaryHeapSize = HgManGameConfig::kRenderThreadTemporaryHeap;
  config.physicalHeapTransporter = physical;
  config.mappedHeapTransporter = mapped;
  config.unusedSizes[0] = HgManGameConfig::kUnusedSizes[0];
  config.unusedSizes[1] = HgManGameConfig::kUnusedSizes[1];
  config.commandBufferDumpPath = kCommandDumpPath;
  config.display.width = config.display.targetWidth = width;
  config.display.height = config.display.targetHeight = height;
  config.display.refreshRate = HgManGameConfig::kRefreshRate;
  // The game's display-mode records carry format word 6 (8-bit BGRA); the
  // engine default 0 names no format a swap chain can show.
  config.display.colorSurfaceKind = HgManGameConfig::kDisplaySurfaceKind;
  config.display.secondPresentFlag = 1;
  config.display.paced = 1;
  config.window = window;
}

namespace HgMan {

void Create(PyrnGameWindow* window, uint32_t width, uint32_t height) {
  if (g_hgMan) return;
  // The graphics domain is far smaller than the physical transporter's
  // block, which comes from the runtime heap; pages are committed on use.
  KSKR::KSAllocator* runtime = KSGetRuntimeHeapAllocator();
  g_physical = KSNewObject<Mh_HGSystemConfig_PhysicalHeapTransporterCargo>(runtime, runtime);
  g_mapped = KSNewObject<Mh_HGSystemConfig_MappedHeapTransporterCargo>(runtime, runtime);
  KSHG::HGSystemConfig config;
  ApplyGameHgSystemConfig(config, GraphicsHeap(), DebugHeap(), g_physical, g_mapped, window, width, height);
  CreateWithConfig(config, window, width, height, MakePyrnRenderComponents(g_components));
}

void CreateWithConfig(KSHG::HGSystemConfig& config, PyrnGameWindow* window, uint32_t width, uint32_t height,
                      const HgManComponents& components) {
  if (g_hgMan) return;
  KSKR::KSAllocator* heap = config.allocator ? config.allocator : GraphicsHeap();
  config.allocator = heap;
  HgManImp* man = KSNewObject<HgManImp>(heap, config, components);
  if (!man) KS_PANIC(kSource, __LINE__, "no memory for the graphics manager");
  g_hgMan = man;
  man->Initialize(width, height, window);
}

void Destroy() {
  HgManImp* man = g_hgMan;
  if (!man) return;
  g_hgMan = nullptr;
  KSDeleteObject(man);
  KSDeleteObject(g_mapped);
  g_mapped = nullptr;
  KSDeleteObject(g_physical);
  g_physical = nullptr;
}

bool Exists() { return g_hgMan != nullptr; }
HgManImp* Get() { return g_hgMan; }

void CreateMenuAndMovie() { Manager().CreateMenuAndMovie(); }
void Update() { Manager().Update(); }
KSHG::HGSystemHolder* GetRenderLock() { return Manager().GetHolder(); }
KSHG::HGCommandBuffer& GetCommandBuffer() { return Manager().GetCommandBuffer(); }
PyrnEntityFactory* GetEntityFactory() { return Manager().GetEntityFactory(); }
void SetSceneDrawPlan(uint32_t plan) { Manager().SetSceneDrawPlan(plan); }
void SetAuxDrawPlan(uint32_t plan) { Manager().SetAuxDrawPlan(plan); }
uint32_t GetDrawContextFactory() { return Manager().GetDrawContextFactory(); }
void AddDrawContextFactoryToPlan(uint32_t plan) { Manager().AddDrawContextFactoryToPlan(plan); }
uint32_t GetClearPlan() { return Manager().GetClearPlan(); }
KyDraw* GetKyDraw() { return Manager().GetKyDraw(kKyDrawMain); }
KyDraw* GetKyDraw2() { return Manager().GetKyDraw(kKyDrawSecond); }
KyDraw* GetKyDraw3() { return Manager().GetKyDraw(kKyDrawThird); }
KyDraw* GetOverlayKyDraw(int32_t index) { return Manager().GetOverlayKyDraw(index); }
MenuRend* GetMenuRend() { return Manager().GetMenuRend(); }
PyrnMovie* GetMovie() { return Manager().GetMovie(); }
const float* GetScreenSize() { return Manager().GetScreenSize(); }

void StoreScreenSize(uint32_t width, uint32_t height) {
  HgManImp* man = g_hgMan;
  if (!man) return;
  man->StoreScreenSize(width, height);
  man->ResizeScreenTargets(width, height);
}

void SetFlipBrightness(float r, float g, float b) { Manager().SetFlipBrightness(r, g, b); }
void SkipNextFrame() { Manager().SkipNextFrame(); }
bool WasLastFrameSkipped() { return Manager().WasLastFrameSkipped(); }
bool IsModelMatrixShiftOnCamPos() { return Manager().IsModelMatrixShiftOnCamPos(); }
void SetGameRend(GameRend* renderer) { Manager().SetGameRend(renderer); }
PyrnHgInfo* GetCurrentHgInfo() { return Manager().GetCurrentHgInfo(); }
PyrnWin32Util* GetCurrentWin32Util() { return Manager().GetCurrentWin32Util(); }

const PyrnWin32Util* GetMouseButtonState() {
  // The slot handed over next was handed over three frames before and
  // finished by the render thread before this frame's submit returned.
  return g_hgMan ? g_hgMan->GetCurrentWin32Util() : nullptr;
}

int32_t GetToneMapMode() { return Manager().GetToneMapMode(); }
void SetScreenShotName(const char16_t* name) { Manager().SetScreenShotName(name); }
void UpdateCaptureMode() { Manager().UpdateCaptureMode(); }
float GetFps() { return Manager().GetFps(); }
float GetFps2() { return Manager().GetFps2(); }
void BuildDebugPage() { Manager().BuildDebugPage(nullptr); }
void ReleaseDebugPage() { Manager().ReleaseDebugPage(); }
DbgMenuStaticLabelNode* GetDebugPage() { return Manager().GetDebugPage(); }

void SetDrawModeOverride(int32_t mode) { g_drawModeOverride = mode; }
int32_t GetDrawModeOverride() { return g_drawModeOverride; }
void ToggleDebugDisplay() { g_debugDisplay = !g_debugDisplay; }
bool IsDebugDisplayOn() { return g_debugDisplay; }

} // namespace HgMan

} // namespace NS_PYRN
