// This file implements the display side: factory, adapter, output 0 with its
// display modes, and swap chains with present counting and emulated vsync.
#include <algorithm>

#include "platform/gpu/Contract.h"
#include "platform/gpu/Format.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/Screenshot.h"
#include "platform/os/time/Clock.h"

namespace platform::gpu {

namespace {

// The headless window's client area, for swap chains that take the window's size.
constexpr uint32_t kClientWidth = 800;
constexpr uint32_t kClientHeight = 600;

Texture2DDesc BackBufferDesc(const SwapChainDesc& d) {
  Texture2DDesc t;
  t.width = d.width;
  t.height = d.height;
  t.format = d.format;
  t.bindFlags = kBindRenderTarget | kBindShaderResource;
  return t;
}

} // namespace

Result CreateFactory(Factory** factory) {
  *factory = new Factory;
  return Result::Ok;
}

Result Factory::EnumAdapters(uint32_t index, Adapter** adapter) {
  *adapter = nullptr;
  if (index != 0 || !GetGpuConfig().deviceAvailable) return Result::NotFound;
  *adapter = new Adapter;
  return Result::Ok;
}

Result Factory::MakeWindowAssociation(WindowHandle window, uint32_t flags) {
  window_ = window;
  associationFlags_ = flags;
  return Result::Ok;
}

Result Factory::CreateSwapChain(Device* device, const SwapChainDesc& desc, SwapChain** swapChain) {
  *swapChain = nullptr;
  if (!device) return Refuse(Result::InvalidArgument, "swap chain without a device");
  if (!desc.window) return Refuse(Result::InvalidArgument, "swap chain without a window");
  if (desc.bufferCount == 0 || desc.bufferCount > 16) return Refuse(Result::InvalidArgument, "swap chain buffer count");
  if (!GetFormatInfo(desc.format).displayable)
    return Refuse(Result::InvalidArgument, "swap chain format not displayable");
  if (desc.sampleCount != 1) return Refuse(Result::InvalidArgument, "multisampled swap chain");
  if (InjectedFailure(CallKind::CreateSwapChain)) return Result::Failed;
  *swapChain = new SwapChain(device, desc);
  return Result::Ok;
}

Result Adapter::GetParent(Factory** factory) { return CreateFactory(factory); }

Result Adapter::EnumOutputs(uint32_t index, Output** output) {
  *output = nullptr;
  if (index != 0) return Result::NotFound;
  *output = new Output;
  return Result::Ok;
}

Result Output::GetDisplayModeList(Format format, uint32_t, uint32_t* count, DisplayModeDesc* modes) {
  if (!count) return Refuse(Result::InvalidArgument, "display-mode list without a count");
  if (InjectedFailure(CallKind::ListDisplayModes)) return Result::Failed;
  const GpuConfig config = GetGpuConfig();
  const bool displayable = GetFormatInfo(format).displayable;
  uint32_t listed = 0;
  uint32_t written = 0;
  for (uint32_t i = 0; i < config.displaySizeCount && i < kMaxDisplaySizes; ++i) {
    const DisplaySize& size = config.displaySizes[i];
    if (size.format == Format::Unknown ? !displayable : size.format != format) continue;
    ++listed;
    if (!modes || written == *count) continue;
    DisplayModeDesc& m = modes[written++] = DisplayModeDesc();
    m.width = size.width;
    m.height = size.height;
    const bool own = size.refreshNumerator != 0 || size.refreshDenominator != 0;
    m.refreshNumerator = own ? size.refreshNumerator : config.refreshRate;
    m.refreshDenominator = own ? size.refreshDenominator : 1;
    m.format = format;
  }
  if (!modes) {
    *count = listed;
    return Result::Ok;
  }
  *count = written;
  return written < listed ? Result::MoreData : Result::Ok;
}

SwapChain::SwapChain(Device* device, const SwapChainDesc& desc)
    : Object(ObjectKind::SwapChain), device_(device), desc_(desc) {
  if (desc_.width == 0) desc_.width = kClientWidth;
  if (desc_.height == 0) desc_.height = kClientHeight;
  fullscreen_ = !desc_.windowed;
  device_->CreateTexture2D(BackBufferDesc(desc_), nullptr, &backBuffer_);
}

SwapChain::~SwapChain() {
  if (backBuffer_) backBuffer_->Release();
}

Result SwapChain::GetBuffer(uint32_t index, Texture2D** buffer) {
  *buffer = nullptr;
  if (index != 0 || !backBuffer_) return Refuse(Result::InvalidArgument, "only buffer 0 of a swap chain is reachable");
  backBuffer_->AddRef();
  *buffer = backBuffer_;
  return Result::Ok;
}

Result SwapChain::Present(uint32_t syncInterval, uint32_t) {
  ++presents_;
  const GpuConfig config = GetGpuConfig();
  if (config.screenshotPath[0] && backBuffer_) {
    const std::string path = ScreenshotPathOf(config, presents_);
    if (!path.empty()) WritePng(path.c_str(), *backBuffer_);
  }
  if (!config.vsyncEmulation || syncInterval == 0 || config.refreshRate == 0) return Result::Ok;
  // Vertical blanks fall on whole multiples of the refresh period of the clock.
  const int64_t frequency = os::PerformanceFrequency();
  const int64_t now = os::PerformanceCounter();
  const int64_t blank = now * config.refreshRate / frequency;
  const int64_t target = blank + syncInterval;
  os::WaitUntilCounter((target * frequency + config.refreshRate - 1) / config.refreshRate);
  return Result::Ok;
}

Result SwapChain::ResizeBuffers(uint32_t, uint32_t width, uint32_t height, Format format, uint32_t flags) {
  if (InjectedFailure(CallKind::ResizeBuffers)) return Result::Failed;
  // The swap chain's own reference is the only one allowed.
  if (backBuffer_) {
    const uint32_t held = backBuffer_->AddRef();
    backBuffer_->Release();
    if (held > 2) return Refuse(Result::Failed, "ResizeBuffers while a back-buffer reference is held");
  }
  if (format != Format::Unknown && !GetFormatInfo(format).displayable)
    return Refuse(Result::InvalidArgument, "swap chain format not displayable");
  if (width) desc_.width = width;
  if (height) desc_.height = height;
  if (format != Format::Unknown) desc_.format = format;
  desc_.flags = flags;
  if (backBuffer_) backBuffer_->Release();
  backBuffer_ = nullptr;
  return device_->CreateTexture2D(BackBufferDesc(desc_), nullptr, &backBuffer_);
}

Result SwapChain::SetFullscreenState(bool fullscreen, Output*) {
  fullscreen_ = fullscreen;
  return Result::Ok;
}

Result SwapChain::GetFullscreenState(bool* fullscreen, Output** target) {
  if (fullscreen) *fullscreen = fullscreen_;
  if (target) *target = nullptr;
  return Result::Ok;
}

Result SwapChain::ResizeTarget(const DisplayModeDesc& mode) {
  target_ = mode;
  return Result::Ok;
}

} // namespace platform::gpu
