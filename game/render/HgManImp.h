#pragma once
// The game's single graphics manager. It owns the graphics system (through
// its holder), the game's entity factory, the draw environment, the root
// draw plan and the fixed plans under it, and the per-frame records it hands
// to the render thread in three-slot rings (display-mode records and timing
// records). Once per frame, after all game logic, Update rebuilds the root
// plan, records the per-frame commands and submits the frame, skipping
// frames as the frame-skip chain asks.
//
// Components of later work (render-target manager and gamma plan, draw-
// context factory, screen shot, GI map maker, immediate draw buffers, menu
// renderer, movie, texture renderers) plug in through HgManComponents at
// their fixed place in the order; a step whose component is absent is
// skipped.
//
// Contract: main thread only, except the screen size, which the render thread
// rewrites during mode changes (one 64-bit atomic) and Update copies into the
// pair main-thread callers read. Ring records are reused only three frames
// after they were handed over, by when the render thread (at most one frame
// behind) has finished with them.
#include <atomic>
#include <cstdint>

#include "engine/graphics/system/HGSystemConfig.h"
#include "game/sys/GameProperty.h"
#include "game/render/PyrnSceneEntity.h"
#include "game/render/PyrnWin32Util.h"

namespace KSHG {
class HGSystem;
class HGSystemHolder;
class HGCommandBuffer;
} // namespace KSHG

namespace NS_PYRN {

class DbgMenuNode;
class DbgMenuStaticLabelNode;
class DrawEnvMan;
class HgManImp;
class KyDraw;
class MenuRend;
class PyrnEntityFactory;
class PyrnMovie;
class GameRend;

// The immediate draw buffers: main, second, third and four overlays.
enum HgManKyDraw : int32_t {
  kKyDrawMain = 0,
  kKyDrawSecond = 1,
  kKyDrawThird = 2,
  kKyDrawOverlay0 = 3,
  kKyDrawCount = 7,
};
constexpr int32_t kOverlayKyDrawCount = 4;
constexpr uint32_t kKyDrawMainBytes = 1300480;
constexpr uint32_t kKyDrawSecondBytes = 65536;
constexpr uint32_t kKyDrawThirdBytes = 2048;
constexpr uint32_t kKyDrawOverlayBytes = 6144;

// The named places where later components join the manager. Every hook may
// be null; context goes to each.
struct HgManComponents {
  void* context = nullptr;
  // Initialisation, in order: step 2, step 3 (answers the default factory's
  // handle), step 6 (buffers, then the texture-renderer manager), step 7,
  // step 9 (answers the gamma-ramp scene entity), step 10.
  void (*createRenderTargetMan)(void* context, HgManImp& man, uint32_t width, uint32_t height) = nullptr;
  uint32_t (*createDrawContextFactory)(void* context, HgManImp& man) = nullptr;
  void (*createKyDrawBuffers)(void* context, HgManImp& man) = nullptr;
  void (*createTexRendMan)(void* context, HgManImp& man) = nullptr;
  void (*createScreenShot)(void* context, HgManImp& man) = nullptr;
  uint32_t (*createGammaRampScene)(void* context, HgManImp& man) = nullptr;
  void (*createGIMapMaker)(void* context, HgManImp& man) = nullptr;
  // Late initialisation: the menu renderer and the movie player.
  void (*createMenuRendAndMovie)(void* context, HgManImp& man) = nullptr;
  // Per frame: the plan of the texture renderer at the index (0 ends the
  // list); the menu renderer's plan (0: none) and its frame reset; the plan
  // of an immediate draw buffer; each buffer's frame end; the movie step.
  uint32_t (*textureRendererPlan)(void* context, int32_t index) = nullptr;
  uint32_t (*menuPlan)(void* context) = nullptr;
  void (*menuFrameReset)(void* context) = nullptr;
  uint32_t (*kyDrawPlan)(void* context, KyDraw* buffer) = nullptr;
  void (*closeKyDrawFrame)(void* context, KyDraw* buffer) = nullptr;
  void (*advanceMovie)(void* context, float seconds) = nullptr;
  // The GI capture: whether a spot is ready, one cube face recorded into the
  // plan, the capture's write when the six frames are out.
  bool (*giSpotReady)(void* context) = nullptr;
  void (*giRecordFace)(void* context, uint32_t plan, int32_t face) = nullptr;
  void (*giFinish)(void* context) = nullptr;
  // The render thread, after a display-mode change: the screen-sized
  // targets follow the new size.
  void (*resizeScreenTargets)(void* context, uint32_t width, uint32_t height) = nullptr;
  // Destruction: the movie, the menu renderer, the texture-renderer manager
  // and the buffers the components made.
  void (*destroyComponents)(void* context, HgManImp& man) = nullptr;
};

// The display defaults the gamma values start from.
using PyrnDisplayDefaults = FloatTriple;
inline PyrnDisplayDefaults GetPyrnDisplayDefaults() { return MakeDefaultGammaTriple(); }

// Frame-rate modes: label and disable-flip-wait byte.
struct HgManFrameRateMode {
  const char16_t* name;
  uint8_t disableFlipWait;
};
constexpr int32_t kFrameRateModeCount = 6;
const HgManFrameRateMode& GetFrameRateModeInfo(int32_t mode);

// Closed once per frame: the ticks between two closes.
struct HgManFrameMarker {
  int64_t start = 0;
  int64_t lastTicks = 0;
  void Close();
};

class HgManImp {
public:
  static constexpr int32_t kRingSize = 3;
  static constexpr uint32_t kDefaultSceneStageMask = 0x01000100;
  static constexpr uint32_t kHqCaptureFormat = 45;

  // Construction: defaults, the ring records, the graphics system from the
  // configuration and the entity factory over its holder.
  explicit HgManImp(KSHG::HGSystemConfig& config, const HgManComponents& components = HgManComponents{});
  // Releases what the manager made, then destroys the graphics system.
  ~HgManImp();
  HgManImp(const HgManImp&) = delete;
  HgManImp& operator=(const HgManImp&) = delete;

  // Initialisation with the window's size; the window object is the one the
  // display-mode entity applies modes through (null: none).
  void Initialize(uint32_t width, uint32_t height, PyrnGameWindow* window);
  void CreateMenuAndMovie();
  // The per-frame work: the recording steps (1 to 14), the submit with the
  // frame-skip chain (15), then the hand-overs after it (16 to 19).
  void Update();
  void RecordFrame();
  void FinishFrame();

  KSHG::HGSystemHolder* GetHolder() const { return holder_; }
  KSHG::HGSystem* GetSystem() const { return system_; }
  KSHG::HGCommandBuffer& GetCommandBuffer() const;
  PyrnEntityFactory* GetEntityFactory() const { return factory_; }
  DrawEnvMan* GetDrawEnvMan() const { return drawEnv_; }

  void SetSceneDrawPlan(uint32_t plan) { scenePlan_ = plan; }
  uint32_t GetSceneDrawPlan() const { return scenePlan_; }
  void SetAuxDrawPlan(uint32_t plan) { auxPlan_ = plan; }
  uint32_t GetAuxDrawPlan() const { return auxPlan_; }
  uint32_t GetDrawContextFactory() const { return drawContextFactory_; }
  void AddDrawContextFactoryToPlan(uint32_t plan);
  uint32_t GetRootPlan() const { return rootPlan_; }
  uint32_t GetDefaultScenePlan() const { return defaultScenePlan_; }
  uint32_t GetClearPlan() const { return clearPlan_; }
  uint32_t GetEmptyPlan() const { return emptyPlan_; }
  uint32_t GetFlipWaitPlan() const { return flipWaitPlan_; }
  uint32_t GetFlipWaitScene() const { return flipWaitScene_; }
  uint32_t GetGammaPlan() const { return gammaPlan_; }
  uint32_t GetGammaRampScene() const { return gammaScene_; }
  uint32_t GetGICapturePlan() const { return giPlan_; }
  uint32_t GetCustomDispatcherEntity() const { return customDispatcher_; }
  uint32_t GetHgInfoEntity() const { return infoEntity_; }
  uint32_t GetWin32UtilEntity() const { return win32Entity_; }

  KyDraw* GetKyDraw(int32_t index) const { return index >= 0 && index < kKyDrawCount ? kyDraws_[index] : nullptr; }
  KyDraw* GetOverlayKyDraw(int32_t index) const {
    return index >= 0 && index < kOverlayKyDrawCount ? kyDraws_[kKyDrawOverlay0 + index] : nullptr;
  }
  void SetKyDraw(int32_t index, KyDraw* buffer) {
    if (index >= 0 && index < kKyDrawCount) kyDraws_[index] = buffer;
  }
  MenuRend* GetMenuRend() const { return menuRend_; }
  PyrnMovie* GetMovie() const { return movie_; }
  void SetMenuRendAndMovie(MenuRend* menu, PyrnMovie* movie) {
    menuRend_ = menu;
    movie_ = movie;
  }
  GameRend* GetGameRend() const { return gameRend_; }
  void SetGameRend(GameRend* renderer) { gameRend_ = renderer; }
  void SetScreenShotEntities(uint32_t screenShot, uint32_t hqTexture) {
    screenShotEntity_ = screenShot;
    hqCaptureTexture_ = hqTexture;
  }
  uint32_t GetScreenShotEntity() const { return screenShotEntity_; }
  uint32_t GetHqCaptureTexture() const { return hqCaptureTexture_; }
  void SetScreenShotName(const char16_t* name);
  const char16_t* GetScreenShotName() const { return screenShotName_; }
  bool IsScreenShotNameGiven() const { return nameGiven_ != 0; }
  void UpdateCaptureMode() { captureMode_ = hqCapture_ ? 2 : 1; }
  int32_t GetCaptureMode() const { return captureMode_; }

  // The pair main-thread callers read; Update refreshes it.
  const float* GetScreenSize() const { return screenSize_; }
  // Any thread (the render thread during mode changes).
  void StoreScreenSize(uint32_t width, uint32_t height);
  void ResizeScreenTargets(uint32_t width, uint32_t height);

  // Each v is clamped to [0, 1]; g = 2v - 1, times 0.8 when positive, + 2.2.
  void SetFlipBrightness(float r, float g, float b);
  const float* GetSourceGamma() const { return sourceGamma_; }
  const float* GetDestinationGamma() const { return destinationGamma_; }

  void SkipNextFrame() { skipOnce_ = 1; }
  bool WasLastFrameSkipped() const { return (skipHistory_ & 1u) != 0; }
  uint32_t GetSkipHistory() const { return skipHistory_; }
  void SetFrameSkipChain(int8_t length) { chainLength_ = length; }
  int8_t GetFrameSkipChain() const { return chainLength_; }

  // 0 to 5; other values are kept and paced as the pacing entity decides.
  void SetFrameRateMode(int32_t mode);
  int32_t GetFrameRateMode() const { return frameRateMode_; }
  uint8_t GetDisableFlipWait() const { return disableFlipWait_; }
  // Read by the model contexts' writers on the render thread and the
  // workers while the debug page may change it.
  bool IsModelMatrixShiftOnCamPos() const { return modelMatrixShift_.load(std::memory_order_relaxed) != 0; }
  void SetModelMatrixShiftOnCamPos(bool on) { modelMatrixShift_.store(on ? 1 : 0, std::memory_order_relaxed); }
  bool IsVSyncEnabled() const { return vsync_ != 0; }
  bool AreOverlaysEnabled() const { return overlaysEnabled_ != 0; }
  int32_t GetToneMapMode() const { return toneMapMode_; }

  PyrnHgInfo* GetCurrentHgInfo() { return &infoRing_[infoIndex_]; }
  int32_t GetHgInfoIndex() const { return infoIndex_; }
  PyrnWin32Util* GetCurrentWin32Util() { return &win32Ring_[win32Index_]; }
  int32_t GetWin32UtilIndex() const { return win32Index_; }
  PyrnWin32Util* GetWin32UtilRecord(int32_t index) { return &win32Ring_[index]; }

  // What the submits of this manager did, for the program's report.
  struct SubmitCounts {
    uint64_t withRoot = 0;
    uint64_t withoutPlan = 0;
    // The largest frame's command bytes (headers and payloads) so far.
    uint64_t peakHeaderBytes = 0;
    uint64_t peakPayloadBytes = 0;
    // The render thread's timing items of every finished frame, added up:
    // the whole frame, the replay, the plan's execution and the present
    // (debug-record items 0, 1, 2 and 7), in counter ticks, and how many
    // times each ran.
    static constexpr int32_t kTimedItemCount = 4;
    static constexpr int32_t kTimedItems[kTimedItemCount] = {0, 1, 2, 7};
    uint64_t timedTicks[kTimedItemCount] = {};
    uint64_t timedCounts[kTimedItemCount] = {};
  };
  const SubmitCounts& GetSubmitCounts() const { return submitCounts_; }

  // Frames per second from the markers; 0 before a frame has been timed.
  float GetFps() const;
  float GetFps2() const;

  void BuildDebugPage(DbgMenuNode* parent);
  void ReleaseDebugPage();
  DbgMenuStaticLabelNode* GetDebugPage() const { return debugPage_; }

private:
  void BuildFixedPlans();
  void BuildTargetCameraPlan(uint32_t plan, uint32_t camera, uint32_t scene);
  void Wrap(uint32_t plan);
  void WrapKyDraw(KyDraw* buffer);
  void RunGICapture();
  void SubmitWithSkipChain();
  void HandOverRings();
  void Submit(uint32_t plan);

  HgManComponents components_;
  KSHG::HGSystemHolder* holder_ = nullptr;
  KSHG::HGSystem* system_ = nullptr;
  PyrnEntityFactory* factory_ = nullptr;
  DrawEnvMan* drawEnv_ = nullptr;

  uint32_t customDispatcher_ = 0;
  uint32_t drawContextFactory_ = 0;
  uint32_t rootPlan_ = 0;
  uint32_t defaultScenePlan_ = 0;
  uint32_t clearPlan_ = 0;
  uint32_t scenePlan_ = 0;
  uint32_t emptyPlan_ = 0;
  uint32_t flipWaitPlan_ = 0;
  uint32_t flipWaitCamera_ = 0;
  uint32_t flipWaitScene_ = 0;
  uint32_t gammaPlan_ = 0;
  uint32_t gammaCamera_ = 0;
  uint32_t gammaScene_ = 0;
  uint32_t auxPlan_ = 0;
  uint32_t infoEntity_ = 0;
  uint32_t win32Entity_ = 0;
  uint8_t overlaysEnabled_ = 0;
  KyDraw* kyDraws_[kKyDrawCount] = {};
  HgManFrameMarker markers_[2];
  MenuRend* menuRend_ = nullptr;
  PyrnMovie* movie_ = nullptr;
  float* screenSize_ = nullptr;
  std::atomic<uint64_t> pendingScreenSize_{0};
  int32_t win32Index_ = 0;
  PyrnWin32Util* win32Ring_ = nullptr;
  int32_t captureMode_ = 0;
  uint8_t gammaCorrect_ = 0;
  float ntscGamma_ = 2.2f;
  float pcGamma_ = 1.8f;
  uint8_t hqCapture_ = 0;
  float hqCaptureOffset_ = 0.25f;
  uint32_t screenShotEntity_ = 0;
  uint32_t hqCaptureTexture_ = 0;
  GameRend* gameRend_ = nullptr;
  uint8_t skipOnce_ = 0;
  int8_t chainLength_ = 0;
  int8_t countdown_ = 0;
  uint32_t skipHistory_ = 0;
  float sourceGamma_[3] = {2.2f, 2.2f, 2.2f};
  float destinationGamma_[3] = {2.2f, 2.2f, 2.2f};
  uint8_t gammaTest_ = 0;
  DbgMenuStaticLabelNode* debugPage_ = nullptr;
  int32_t frameRateMode_ = 4;
  uint8_t disableFlipWait_ = 1;
  uint8_t toneMapDisable_ = 0;
  uint8_t toneMapExposureFrequency_ = 0;
  std::atomic<uint8_t> modelMatrixShift_{1};
  uint8_t vsync_ = 1;
  int32_t infoIndex_ = 0;
  PyrnHgInfo* infoRing_ = nullptr;
  uint32_t giPlan_ = 0;
  uint8_t nameGiven_ = 0;
  char16_t screenShotName_[65] = {};
  int32_t toneMapMode_ = 0;
  SubmitCounts submitCounts_;

  friend class HgManDebugPage;
};

} // namespace NS_PYRN
