#pragma once
// The one configuration record of the graphics-device stand-in. Tests set it
// directly; the program fills it from its "Platform.Gpu.*" entries. The
// defaults are what unit tests want: a device exists, no vertical-blank
// waits, full draw logs, mapped memory poisoned.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gpu/GpuTypes.h"

namespace platform::gpu {

// Call kinds whose failure tests can inject.
enum class CallKind : uint8_t {
  CreateDevice,
  CreateBuffer,
  CreateTexture,
  CreateView,
  CreateState,
  CreateProgram,
  CreateInputLayout,
  CreateQuery,
  CreateDeferredContext,
  CreateSwapChain,
  ListDisplayModes,
  ResizeBuffers,
  Map,
  QueryData, // answers "not ready"
  Count,
};

// Lets `skip` calls of the kind succeed, then fails the next `count`.
struct FailurePlan {
  uint32_t skip = 0;
  uint32_t count = 0;
};

enum class DrawLogMode : uint8_t {
  Full,      // one record per draw and dispatch
  CountOnly, // counters only, for benchmarks
};

struct DisplaySize {
  uint32_t width = 0;
  uint32_t height = 0;
  // The refresh rate as a rational; 0/0 takes the record's refreshRate over 1.
  uint32_t refreshNumerator = 0;
  uint32_t refreshDenominator = 0;
  // Unknown: listed for every displayable format; otherwise for that format
  // only.
  Format format = Format::Unknown;
};

constexpr uint32_t kMaxDisplaySizes = 16;
constexpr uint32_t kMaxScreenshotPath = 256;
constexpr uint32_t kMaxScreenshotFrames = 32;

struct GpuConfig {
  bool deviceAvailable = true;             // "Platform.Gpu.NoDevice" = "true" clears it
  bool vsyncEmulation = false;             // "Platform.Gpu.Vsync": presents with a sync interval wait on the clock
  uint32_t refreshRate = 60;               // "Platform.Gpu.RefreshRate": of the display modes and the emulated vsync
  bool poisonMappedMemory = true;          // "Platform.Gpu.Poison": discarded storage starts as 0xCD bytes
  DrawLogMode drawLog = DrawLogMode::Full; // "Platform.Gpu.DrawLog": "full" or "count"
  // "Platform.Gpu.DisplayModes": "800x600,1280x720@60000/1001,...", listed in
  // this order (a refresh rate "@N" or "@N/D" is optional).
  uint32_t displaySizeCount = 7;
  DisplaySize displaySizes[kMaxDisplaySizes] = {{800, 600},  {1024, 768}, {1280, 720}, {1280, 1024},
                                                {1366, 768}, {1600, 900}, {1920, 1080}};
  // "Platform.Gpu.Screenshot": a file every swap-chain present writes its
  // back buffer to as a PNG image (the latest frame wins); empty = none.
  char screenshotPath[kMaxScreenshotPath] = {};
  // "Platform.Gpu.ScreenshotFrames": "1,60,600", the presents of a swap
  // chain (counted from 1) that write a picture, each to the screenshot
  // path with "-N" before its extension ("shot.png" -> "shot-60.png"), and
  // no others. None listed: every present writes, as above.
  uint32_t screenshotFrameCount = 0;
  uint32_t screenshotFrames[kMaxScreenshotFrames] = {};
  FailurePlan failures[static_cast<size_t>(CallKind::Count)] = {};
};

// Replaces the configuration; failure plans start counting afresh.
void SetGpuConfig(const GpuConfig& config);
GpuConfig GetGpuConfig();

// One "Platform.Gpu.*" entry; false for another key or a value it cannot read
// (the configuration is then unchanged).
bool ApplyGpuSetting(std::string_view key, std::string_view value);

// Convenience for tests: replaces the plan of one call kind.
void InjectFailure(CallKind kind, uint32_t skip, uint32_t count);

// Switches read on every context call, published whenever the configuration
// or the routine table changes. They live in constant-initialised storage
// (never destroyed, no first-use guard) so that reading one is one load.
struct HotSwitches {
  std::atomic<bool> anyFailurePlanned{false};
  std::atomic<bool> poison{true};
  std::atomic<bool> countOnly{false};
  std::atomic<size_t> routineCount{0};
};
extern HotSwitches gHotSwitches;

} // namespace platform::gpu
