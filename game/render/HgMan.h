#pragma once
// The global functions through which the rest of the game reaches the
// graphics manager, the game's graphics-system configuration and the two
// heap transporters it hands the render thread.
//
// Contract: main thread only, between Create and Destroy; a call outside
// that span stops the program in checked builds (the single manager is read
// from a global). GetMouseButtonState and the screen-size store of the
// window also run on the render thread's behalf, as noted.
#include <cstdint>

#include "engine/graphics/system/HGSystemConfig.h"
#include "game/render/HgManImp.h"

namespace KSKR {
class KSAllocator;
}

namespace NS_PYRN {

// A transporter: a heap built over a block of the source allocator.
class Mh_HGSystemConfig_HeapTransporterCargo : public KSHG::HGSystemConfig_HeapTransporter {
public:
  Mh_HGSystemConfig_HeapTransporterCargo(KSKR::KSAllocator* source, uint64_t size, uint64_t alignment);
  ~Mh_HGSystemConfig_HeapTransporterCargo() override;
  KSKR::KSAllocator* GetHeap() override;
  uint64_t GetSize() const { return size_; }
  uint64_t GetAlignment() const { return alignment_; }

protected:
  void Build(void* block);
  void FreeOwnBlock();

  KSKR::KSAllocator* source_;
  void* block_ = nullptr;
  bool ownsBlock_ = false;
  void* heap_ = nullptr;
  uint64_t size_;
  uint64_t alignment_;
};

class Mh_HGSystemConfig_PhysicalHeapTransporterCargo : public Mh_HGSystemConfig_HeapTransporterCargo {
public:
  static constexpr uint64_t kSize = 131072000;
  static constexpr uint64_t kAlignment = 4096;
  explicit Mh_HGSystemConfig_PhysicalHeapTransporterCargo(KSKR::KSAllocator* source, uint64_t size = kSize);
};

class Mh_HGSystemConfig_MappedHeapTransporterCargo : public Mh_HGSystemConfig_HeapTransporterCargo {
public:
  static constexpr uint64_t kSize = 3145728;
  static constexpr uint64_t kAlignment = 4096;
  explicit Mh_HGSystemConfig_MappedHeapTransporterCargo(KSKR::KSAllocator* source, uint64_t size = kSize);
  // Rebuilds the heap over the given block, which the caller keeps.
  void Reset(void* block, uint64_t size) override;
};

// The game's values over the engine defaults.
struct HgManGameConfig {
  static constexpr uint32_t kEntityCount = 10240;
  static constexpr uint64_t kCommandBufferSize = 3670016;
  static constexpr int32_t kRenderThreadPriority = 6;
  static constexpr uint64_t kRenderThreadTemporaryHeap = 65536;
  static constexpr uint32_t kUnusedSizes[2] = {6287360, 9437184};
  static constexpr uint32_t kRefreshRate = 60;
  static constexpr int32_t kDisplaySurfaceKind = 6;
};
void ApplyGameHgSystemConfig(KSHG::HGSystemConfig& config, KSKR::KSAllocator* heap, KSKR::KSAllocator* debugHeap,
                             KSHG::HGSystemConfig_HeapTransporter* physical,
                             KSHG::HGSystemConfig_HeapTransporter* mapped, PyrnGameWindow* window, uint32_t width,
                             uint32_t height);

namespace HgMan {

// Builds the game configuration, the manager and its initialisation with
// the window's size.
void Create(PyrnGameWindow* window, uint32_t width, uint32_t height);
// The same over a configuration the caller made (tests: a small heap); the
// caller keeps the configuration's transporters alive until Destroy.
void CreateWithConfig(KSHG::HGSystemConfig& config, PyrnGameWindow* window, uint32_t width, uint32_t height,
                      const HgManComponents& components = HgManComponents{});
// Releases what the manager made, destroys it and the graphics system (every
// thread joined) and clears the global. Nothing without a manager.
void Destroy();
bool Exists();
HgManImp* Get();

void CreateMenuAndMovie();
void Update();
inline void UpdateFrame() { Update(); }

KSHG::HGSystemHolder* GetRenderLock();
inline KSHG::HGSystemHolder* GetRenderLock2() { return GetRenderLock(); }
KSHG::HGCommandBuffer& GetCommandBuffer();
PyrnEntityFactory* GetEntityFactory();
void SetSceneDrawPlan(uint32_t plan);
inline void SetActiveScene(uint32_t plan) { SetSceneDrawPlan(plan); }
inline void SetMainDrawPlan(uint32_t plan) { SetSceneDrawPlan(plan); }
void SetAuxDrawPlan(uint32_t plan);
uint32_t GetDrawContextFactory();
void AddDrawContextFactoryToPlan(uint32_t plan);
uint32_t GetClearPlan();
inline uint32_t GetAltScene() { return GetClearPlan(); }
KyDraw* GetKyDraw();
KyDraw* GetKyDraw2();
KyDraw* GetKyDraw3();
KyDraw* GetOverlayKyDraw(int32_t index);
MenuRend* GetMenuRend();
PyrnMovie* GetMovie();
inline PyrnMovie* GetMovie2() { return GetMovie(); }
const float* GetScreenSize();
inline const float* GetScreenSize2() { return GetScreenSize(); }
// Render thread, during a display-mode change: the new size, and the
// screen-sized targets resized to it. Nothing without a manager.
void StoreScreenSize(uint32_t width, uint32_t height);
void SetFlipBrightness(float r, float g, float b);
void SkipNextFrame();
bool WasLastFrameSkipped();
bool IsModelMatrixShiftOnCamPos();
void SetGameRend(GameRend* renderer);
PyrnHgInfo* GetCurrentHgInfo();
PyrnWin32Util* GetCurrentWin32Util();
// The newest mouse-button record the render thread has finished; null
// without a manager.
const PyrnWin32Util* GetMouseButtonState();
int32_t GetToneMapMode();
void SetScreenShotName(const char16_t* name);
void UpdateCaptureMode();
inline void RequestCapture(const char16_t* name) {
  SetScreenShotName(name);
  UpdateCaptureMode();
}
float GetFps();
inline float GetFrameRate() { return GetFps(); }
float GetFps2();
void BuildDebugPage();
void ReleaseDebugPage();
inline void BuildDbgMenu() { BuildDebugPage(); }
inline void DetachDbgMenu() { ReleaseDebugPage(); }
DbgMenuStaticLabelNode* GetDebugPage();

// Callers elsewhere ask for two words that no graphics code reads: a draw-
// mode override and a debug-display toggle. They are kept here.
void SetDrawModeOverride(int32_t mode);
int32_t GetDrawModeOverride();
void ToggleDebugDisplay();
bool IsDebugDisplayOn();

} // namespace HgMan

inline void StartGraphicsSystem(PyrnGameWindow* window, uint32_t width, uint32_t height) {
  HgMan::Create(window, width, height);
}
inline void DestroyHgMan() { HgMan::Destroy(); }
inline void CreateMenuRendAndMovie() { HgMan::CreateMenuAndMovie(); }

} // namespace NS_PYRN
