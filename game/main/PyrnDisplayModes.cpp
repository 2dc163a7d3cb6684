// This file implements the display-mode lists: their exchange, the
// enumeration of the graphics output and the windowed and initial modes.
#include "game/main/PyrnDisplayModes.h"

#include <algorithm>
#include <mutex>

#include "platform/gpu/Gpu.h"

namespace NS_PYRN {

namespace gpu = platform::gpu;

namespace {

struct SharedLists {
  std::mutex lock;
  PyrnDisplayModeLists lists;
};

SharedLists& Shared() {
  static auto* shared = new SharedLists; // immortal: the menus may read at exit
  return *shared;
}

constexpr gpu::Format kEnumeratedFormats[] = {gpu::Format::R8G8B8A8Unorm, gpu::Format::R16G16B16A16Unorm,
                                              gpu::Format::R10G10B10A2Unorm};

void AppendModesOf(gpu::Output* output, gpu::Format format, PyrnDisplayModeList& list) {
  uint32_t count = 0;
  if (!gpu::Succeeded(output->GetDisplayModeList(format, 0, &count, nullptr)) || count == 0) return;
  KSUT::KSVector<gpu::DisplayModeDesc> modes(count);
  if (!gpu::Succeeded(output->GetDisplayModeList(format, 0, &count, modes.data()))) return;
  for (uint32_t i = 0; i < count && i < modes.size(); ++i) {
    const gpu::DisplayModeDesc& m = modes[i];
    list.push_back(PyrnDisplayMode{m.width, m.height, RoundRefreshRate(m.refreshNumerator, m.refreshDenominator),
                                   m.refreshNumerator, m.refreshDenominator, PixelFormatCode(format), 0});
  }
}

} // namespace

PyrnDisplayModeLists GetDisplayModeLists() {
  SharedLists& s = Shared();
  std::lock_guard lock(s.lock);
  return s.lists;
}

void SetDisplayModeLists(PyrnDisplayModeLists lists) {
  SharedLists& s = Shared();
  std::lock_guard lock(s.lock);
  std::swap(s.lists, lists);
}

uint32_t RoundRefreshRate(uint32_t numerator, uint32_t denominator) {
  if (denominator == 0) return 0;
  return static_cast<uint32_t>((uint64_t{numerator} * 2 + denominator) / (uint64_t{denominator} * 2));
}

int32_t PixelFormatCode(gpu::Format format) {
  switch (format) {
  case gpu::Format::R8G8B8A8Unorm:
    return kPixelFormatR8G8B8A8;
  case gpu::Format::R10G10B10A2Unorm:
    return kPixelFormatR10G10B10A2;
  case gpu::Format::R16G16B16A16Unorm:
    return kPixelFormatR16G16B16A16;
  default:
    return kPixelFormatOther;
  }
}

PyrnDisplayMode ListedMode(uint32_t width, uint32_t height) {
  return PyrnDisplayMode{width, height, 0, 0, 0, kPixelFormatListed, kListedModeLastWord};
}

void EnumerateDisplayModes(uint32_t adapterIndex, PyrnDisplayModeList& list) {
  for (gpu::Format format : kEnumeratedFormats) {
    gpu::Ref<gpu::Factory> factory;
    gpu::Ref<gpu::Adapter> adapter;
    gpu::Ref<gpu::Output> output;
    if (!gpu::Succeeded(gpu::CreateFactory(factory.Out())) ||
        !gpu::Succeeded(factory->EnumAdapters(adapterIndex, adapter.Out())) ||
        !gpu::Succeeded(adapter->EnumOutputs(0, output.Out())))
      continue;
    AppendModesOf(output.Get(), format, list);
  }
}

void RemoveSmallModes(PyrnDisplayModeList& list) {
  std::erase_if(list, [](const PyrnDisplayMode& m) { return m.width < kMinModeWidth || m.height < kMinModeHeight; });
}

PyrnDisplayModeList BuildWindowedList(const PyrnDisplayModeList& fullScreen, uint32_t desktopWidth,
                                      uint32_t desktopHeight) {
  PyrnDisplayModeList windowed;
  for (const PyrnDisplayMode& m : fullScreen)
    if (m.width <= desktopWidth && m.height <= desktopHeight) windowed.push_back(ListedMode(m.width, m.height));
  std::stable_sort(windowed.begin(), windowed.end(), [](const PyrnDisplayMode& a, const PyrnDisplayMode& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  auto sameSize = [](const PyrnDisplayMode& a, const PyrnDisplayMode& b) {
    return a.width == b.width && a.height == b.height;
  };
  windowed.erase(std::unique(windowed.begin(), windowed.end(), sameSize), windowed.end());
  return windowed;
}

PyrnDisplayMode InitialDisplayMode(const PyrnDisplayModeList& windowed) {
  return windowed.empty() ? ListedMode(kFallbackModeWidth, kFallbackModeHeight) : windowed.back();
}

} // namespace NS_PYRN
