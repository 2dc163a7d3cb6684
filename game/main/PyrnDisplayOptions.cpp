// This file implements the display options' request: the window's pending
// request, the record for each display kind and the fallbacks.
#include "game/main/PyrnDisplayOptions.h"

#include "game/main/PyrnDisplayModes.h"
#include "game/main/PyrnWindow.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnWin32Util.h"
#include "game/sys/PcOptionData.h"

namespace NS_PYRN {

namespace {

constexpr uint32_t kFallbackWidth = 1920;
constexpr uint32_t kFallbackHeight = 1080;
constexpr uint32_t kFallbackRefresh = 60;
// The format words of a windowed record: the swap chain's colour format and
// the spare word.
constexpr int32_t kWindowedFormat = kPixelFormatR8G8B8A8;
constexpr uint32_t kWindowedSpare = 0;

KSGR::KSDisplayMode WindowedRecord(uint32_t width, uint32_t height) {
  return KSGR::KSDisplayMode{width, height, kFallbackRefresh, kFallbackRefresh, 1, kWindowedFormat, kWindowedSpare};
}

bool HasWindowSize(const PyrnDisplayModeList& list, uint32_t width, uint32_t height) {
  for (const PyrnDisplayMode& mode : list)
    if (mode.width == width && mode.height == height) return true;
  return false;
}

// The adapter's mode of the size and refresh rate, the one of the option's
// format when there are several.
const PyrnDisplayMode* FindFullScreenMode(const PyrnDisplayModeList& list, uint32_t width, uint32_t height,
                                          uint32_t refresh, int32_t format) {
  const PyrnDisplayMode* found = nullptr;
  for (const PyrnDisplayMode& mode : list) {
    if (mode.width != width || mode.height != height) continue;
    if (RoundRefreshRate(mode.refreshNumerator, mode.refreshDenominator) != refresh) continue;
    if (mode.surfaceKind == format) return &mode;
    if (!found) found = &mode;
  }
  return found;
}

int32_t Option(PcOptionData* options, int32_t kind) { return options->GetPcOption(kind); }
uint32_t Size(PcOptionData* options, int32_t kind) {
  const int32_t value = options->GetPcOption(kind);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

} // namespace

PyrnDisplayRequestResult ApplyDisplayOptions() { return ApplyDisplayOptions(GetPyrnWindow()); }

PyrnDisplayRequestResult ApplyDisplayOptions(PyrnGameWindow* window) {
  PcOptionData* options = GetPcOptionData();
  int32_t kind = Option(options, kPcOptionWindowMode);
  // 2. The user's pending request goes into the options first; without one,
  // the window's own kind wins over an option that disagrees.
  if (window) {
    const PyrnGameWindow::DisplayRequest request = window->GetDisplayRequest();
    if (request.pending) {
      options->SetPcOption(kPcOptionWindowMode, request.pendingKind);
      if (request.pendingWidth && request.pendingHeight) {
        options->SetPcOption(kPcOptionWindowWidth, static_cast<int32_t>(request.pendingWidth));
        options->SetPcOption(kPcOptionWindowHeight, static_cast<int32_t>(request.pendingHeight));
      }
      window->ClearDisplayRequest();
      kind = request.pendingKind;
    } else if (request.currentKind != kind) {
      options->SetPcOption(kPcOptionWindowMode, request.currentKind);
      kind = request.currentKind;
    }
  }
  // 3-4. The record for the kind, or the fallback.
  const PyrnDisplayModeLists lists = GetDisplayModeLists();
  PyrnDisplayRequestResult result;
  bool valid = false;
  if (kind == kDisplayWindowed) {
    const uint32_t width = Size(options, kPcOptionWindowWidth);
    const uint32_t height = Size(options, kPcOptionWindowHeight);
    result.mode = WindowedRecord(width, height);
    valid = HasWindowSize(lists.windowed, width, height);
  } else if (kind == kDisplayBorderless) {
    if (!lists.desktop.empty()) {
      result.mode = WindowedRecord(lists.desktop.front().width, lists.desktop.front().height);
      valid = true;
    }
  } else if (kind == kDisplayFullScreen) {
    const PyrnDisplayMode* mode = FindFullScreenMode(
        lists.fullScreen, Size(options, kPcOptionFullScreenWidth), Size(options, kPcOptionFullScreenHeight),
        Size(options, kPcOptionRefreshRate), Option(options, kPcOptionSurfaceFormat));
    if (mode) {
      result.mode = *mode;
      valid = true;
    }
  }
  result.kind = kind;
  if (!valid) {
    result.kind = kDisplayWindowed;
    if (window) {
      const KSGR::KSDisplayMode current = window->GetDisplayRequest().current;
      result.mode = WindowedRecord(current.width, current.height);
    } else {
      result.mode = WindowedRecord(kFallbackWidth, kFallbackHeight);
    }
  }
  // 5. The request, when the display-mode entity is in its slot.
  DrawEnvMan* environment = GetDrawEnvMan();
  const uint32_t entity = environment ? environment->GetRegisteredEntity(kDrawEnvSlotWin32Util) : 0;
  if (entity) {
    RecordSetDisplayMode(environment->GetCommandBuffer(), entity, result.kind, result.mode);
    result.recorded = true;
  }
  return result;
}

} // namespace NS_PYRN
