#pragma once
// The present system: the one process-wide object that turns a finished frame
// into a presented one. It composes the frame's main colour texture into the
// back buffer through a gamma ramp held in a line texture (or copies it when
// composition is off), keeps a virtual vertical-blank clock derived from the
// performance counter and a nominal refresh rate, and paces presents: an
// early frame waits for its blank, a slightly late one drops the next.
#include <cstdint>

namespace KSGR {

class KSDrawDevice;
class KSTexture2D;
class KSTextureLine;
class KSVertexShader;
class KSPixelShader;
class KSVertexDeclaration;
class KSSamplerState11;
class KSBlendState;
class KSDepthStencilState;
class KSRasterizerState;
struct KSDrawDeviceParams;

// Only the high byte of each entry is used; every table starts as the
// identity (entry i holds i * 256).
struct KSGammaRamp {
  float scale[3];
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
};

struct KSPresentHistoryEntry {
  int64_t time;
  int32_t target; // the virtual blank the next present aims at
  uint8_t late;
  uint8_t skipNext;
};

// What a paced present answers when it asks for the next one to be dropped.
constexpr int32_t KS_PRESENT_DROP_NEXT = 2;

// Contract: driven on the render thread with the device's main draw context;
// no locks. The refresh rate and present option are written by the frame-rate
// code and the ramp by SetGammaRamp on the same thread.
class KSPresentSystem {
public:
  static constexpr uint32_t kHistory = 4;
  static constexpr uint32_t kGammaWidth = 256;
  static constexpr int32_t kGammaFormat = 47; // blue-first, no alpha

  // Made on first use in static storage under the singleton-creation lock.
  static KSPresentSystem* Get();
  static KSPresentSystem* Create();
  // Hands the object out once (null afterwards) and forgets it; the next
  // Create makes a fresh one.
  static KSPresentSystem* Detach();

  // False when already initialised (the first state stays) or when a
  // composition shader, the declaration or the gamma texture cannot be made.
  bool Initialize(KSDrawDevice* device, const KSDrawDeviceParams& params);
  void Finalize();
  bool IsInitialized() const { return initialized_; }
  // The device it was initialised for (null when not initialised).
  KSDrawDevice* GetDevice() const { return device_; }

  // Stops the clock and clears the present count and history.
  void SetRefreshRate(uint32_t rate, bool windowed);
  uint32_t GetRefreshRate() const { return refreshRate_; }
  void SetSourceSize(uint32_t width, uint32_t height);
  int64_t GetVerticalBlankCount() const;
  // Returns once the count reaches the target; at once for a rate of 0.
  void WaitUntilVerticalBlank(int32_t target);
  void WaitForVerticalBlank() {}
  uint32_t GetPresentCount() const { return presentCount_; }
  int64_t GetClockBase() const { return clockBase_; }
  const KSPresentHistoryEntry& GetHistory(uint32_t index) const { return history_[index]; }

  void Compose(KSDrawDevice* device, KSTexture2D* texture);
  void Present(KSDrawDevice* device, KSTexture2D* texture);
  // Plain or paced by the mode: 0, or 1 without pacing, presents plainly; 1
  // with pacing paces; other modes present nothing once the clock runs.
  int32_t PresentInterval(KSDrawDevice* device, int32_t intervalMode, KSTexture2D* texture, const void* block);
  // 0, or KS_PRESENT_DROP_NEXT when this frame was late and the last was
  // not dropped for lateness.
  int32_t PresentPaced(KSDrawDevice* device, KSTexture2D* texture, const void* block);
  void EndFrame(KSDrawDevice* device, bool skip);

  void SetGammaRamp(const KSGammaRamp& ramp);
  const KSGammaRamp& GetGammaRamp() const { return ramp_; }
  void ClearPresentOption() { presentOption_ = 0; }
  void RestorePresentOption() { presentOption_ = savedPresentOption_; }
  bool GetPresentOption() const { return presentOption_ != 0; }
  bool IsComposing() const { return compose_ != 0; }
  // Frames per present of the interval mode stored at initialisation; 0
  // outside the table.
  uint32_t GetFramesPerPresent() const;
  KSTextureLine* GetGammaTexture() const { return gammaTexture_; }

private:
  struct Rect {
    int32_t left, top, right, bottom;
  };

  KSPresentSystem();
  bool CreateCompositionObjects(KSDrawDevice* device);
  void CreateCompositionStates(KSDrawDevice* device);
  Rect DestinationRect(KSDrawDevice* device) const;
  void UploadGammaRamp(KSDrawDevice* device);
  void DrawComposition(KSDrawDevice* device, KSTexture2D* texture, const Rect& rect);
  void CopyToBackBuffer(KSDrawDevice* device, KSTexture2D* texture);
  void StartClock();
  int64_t CounterOfBlank(int64_t blank) const;

  bool initialized_ = false;
  uint8_t presentOption_ = 0;
  uint8_t savedPresentOption_ = 0;
  uint8_t compose_ = 0;
  uint8_t paced_ = 0;
  uint8_t fit_ = 0;
  uint32_t sourceWidth_ = 0;
  uint32_t sourceHeight_ = 0;
  KSVertexShader* vertexShader_ = nullptr;
  KSPixelShader* pixelShader_ = nullptr;
  KSVertexDeclaration* declaration_ = nullptr;
  KSTextureLine* gammaTexture_ = nullptr;
  KSSamplerState11* gammaSampler_ = nullptr;
  KSSamplerState11* pictureSampler_ = nullptr;
  KSBlendState* blend_ = nullptr;
  KSDepthStencilState* depthStencil_ = nullptr;
  KSRasterizerState* rasterizer_ = nullptr;
  uint32_t refreshRate_ = 0;
  int32_t intervalMode_ = 0;
  uint8_t windowed_ = 0;
  uint8_t rampDirty_ = 0;
  KSGammaRamp ramp_;
  int64_t clockBase_ = 0;
  uint32_t presentCount_ = 0;
  KSPresentHistoryEntry history_[kHistory] = {};
  KSDrawDevice* device_ = nullptr;
};

} // namespace KSGR
