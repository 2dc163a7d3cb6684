// One whole frame of the graphics manager in frame-rate mode 3 (not paced)
// with the default scene plan (a clear of the back buffer) and the present's
// gamma composition, against the sum of what such a frame cannot do without:
// the graphics system's submit ping-pong with its render thread (empty
// frames), one clear of a back buffer of the same size and one run of the
// composition routine over it. Bar: the manager's frame costs at most 1.2
// times the sum.
//
// The composition routine is the device stand-in's CPU work per pixel, so
// the back buffer's size sets how much of either side it is: 32 x 20 shows
// the manager's own costs, 320 x 200 a frame the routine dominates (there
// 1,000 frames, 10,000 at the small size).
//
// BM_ManagerFrameAgainstBaseline measures the four in turns, in rounds, in
// this one process and on the same render thread, so that load on a shared
// machine falls on both sides of the ratio; it reports the median ratio and
// its spread over the rounds. The single benchmarks beside it give each part
// on its own, and the manager's main-thread and render-thread CPU per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/support/BenchGameWindow.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/system/HGSystemConfig.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/HgMan.h"
#include "platform/gpu/Compose.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/ProgramBlob.h"

namespace gamerender_frame_bench {
namespace {

namespace gpu = platform::gpu;
using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr int32_t kUnpacedMode = 3;

// The back buffer of a run: range(0) by range(0) * 5 / 8.
uint32_t Width(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0)); }
uint32_t Height(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0) * 5 / 8); }

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The device stand-in counts draws instead of logging each one, as for every
// benchmark: a log kept over thousands of frames would grow all run long.
class CountOnlyDrawLog {
public:
  CountOnlyDrawLog() {
    gpu::GpuConfig config = gpu::GetGpuConfig();
    config.drawLog = gpu::DrawLogMode::CountOnly;
    gpu::SetGpuConfig(config);
  }
  ~CountOnlyDrawLog() { gpu::SetGpuConfig(gpu::GpuConfig()); }
};

// A manager of its own for the run, unless another benchmark of this binary
// made the single one already; the one made here goes at the end.
class ManagerScope {
public:
  ManagerScope(uint32_t width, uint32_t height) : width_(width), height_(height), memory_(32u << 20) {
    if (NS_PYRN::HgMan::Exists()) return;
    heap_.Initialize(memory_.data(), memory_.size(), 0);
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, heap_.GetAllocator());
    KSSetShaderBytecodeAllocator(context, heap_.GetAllocator());
    KSSetTextureUploadAllocator(context, heap_.GetAllocator());
    KSHG::HGSystemConfig config;
    config.allocator = heap_.GetAllocator();
    config.entityCount = 256;
    config.commandBufferSize = 1u << 20;
    config.display.colorSurfaceKind = NS_PYRN::HgManGameConfig::kDisplaySurfaceKind;
    config.display.width = config.display.targetWidth = width;
    config.display.height = config.display.targetHeight = height;
    // The picture reaches the back buffer through the gamma composition.
    config.display.compose = 1;
    config.window = &window_;
    NS_PYRN::HgMan::CreateWithConfig(config, &window_, width, height);
    owned_ = true;
  }
  ~ManagerScope() {
    if (owned_) NS_PYRN::HgMan::Destroy();
  }
  NS_PYRN::HgManImp* Get() const { return NS_PYRN::HgMan::Get(); }
  // The manager, unpaced and warm; null (the benchmark skipped) when its
  // back buffer is not the size the baselines use.
  NS_PYRN::HgManImp* Ready(benchmark::State& state) const {
    NS_PYRN::HgManImp* man = Get();
    man->SetFrameRateMode(kUnpacedMode);
    man->Update();
    man->Update();
    const KSGR::KSDrawDevice* device = man->GetSystem()->GetDrawDevice();
    const KSGR::KSSurface* back = device ? device->GetBackBufferSurface() : nullptr;
    if (!back || back->GetWidth() != width_ || back->GetHeight() != height_ ||
        !KSGR::KSPresentSystem::Get()->IsComposing()) {
      state.SkipWithError("the manager's back buffer is not the baselines' size, or it is not composed");
      return nullptr;
    }
    return man;
  }

private:
  CountOnlyDrawLog log_;
  uint32_t width_, height_;
  std::vector<uint8_t> memory_;
  Heap heap_;
  benchsupport::BenchGameWindow window_;
  bool owned_ = false;
};

// The manager's graphics system on its render thread with nothing to draw:
// Submit(0) waits for the previous frame, swaps and posts the next, which
// replays an empty buffer (mode 3 leaves no pacing entity to consult).
class PingPong {
public:
  explicit PingPong(NS_PYRN::HgManImp* man) : system_(man->GetSystem()) {}
  void Frame() { system_->Submit(0); }

private:
  KSHG::HGSystem* system_;
};

// A back buffer of the manager's size and format on a device of its own,
// with the present's composition bound over it: its programs, a picture of
// the same size through a linear sampler and the gamma line through a point
// one.
class DeviceWork {
public:
  DeviceWork(uint32_t width, uint32_t height) : width_(width), height_(height) {
    gpu::CreateDevice(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, device_.Out(), nullptr, context_.Out());
    back_ = Texture(gpu::kBindRenderTarget);
    picture_ = Texture(gpu::kBindShaderResource);
    device_->CreateRenderTargetView(back_.Get(), nullptr, target_.Out());
    device_->CreateShaderResourceView(picture_.Get(), nullptr, pictureView_.Out());
    gpu::Texture1DDesc line;
    line.width = 256;
    line.format = gpu::Format::B8G8R8X8Unorm;
    line.bindFlags = gpu::kBindShaderResource;
    std::vector<uint32_t> ramp(256);
    for (uint32_t i = 0; i < 256; ++i)
      ramp[i] = 0xFF000000u + i * 0x10101u;
    const gpu::SubresourceData lineData{ramp.data(), 1024, 1024};
    device_->CreateTexture1D(line, &lineData, line_.Out());
    device_->CreateShaderResourceView(line_.Get(), nullptr, lineView_.Out());
    const std::vector<uint8_t> vs =
        gpu::BuildProgramBlob(gpu::ShaderStage::Vertex, gpu::kComposeVertexProgram, nullptr);
    const std::vector<uint8_t> ps = gpu::BuildProgramBlob(gpu::ShaderStage::Pixel, gpu::kComposePixelProgram, nullptr);
    device_->CreateVertexShader(vs.data(), vs.size(), strip_.Out());
    device_->CreatePixelShader(ps.data(), ps.size(), gamma_.Out());
    gpu::SamplerDesc linear, point;
    linear.filter = gpu::Filter::MinMagLinearMipPoint;
    linear.addressU = linear.addressV = linear.addressW = gpu::AddressMode::Clamp;
    point.addressU = point.addressV = point.addressW = gpu::AddressMode::Clamp;
    device_->CreateSamplerState(linear, pictureSampler_.Out());
    device_->CreateSamplerState(point, gammaSampler_.Out());
    gpu::RenderTargetView* targets[1] = {target_.Get()};
    context_->SetRenderTargets(1, targets, nullptr);
    gpu::ShaderResourceView* views[2] = {pictureView_.Get(), lineView_.Get()};
    context_->SetShaderResources(gpu::ShaderStage::Pixel, 0, 2, views);
    gpu::SamplerState* samplers[2] = {pictureSampler_.Get(), gammaSampler_.Get()};
    context_->SetSamplers(gpu::ShaderStage::Pixel, 0, 2, samplers);
    const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    context_->SetViewports(1, &viewport);
    context_->SetVertexProgram(strip_.Get());
    context_->SetPixelProgram(gamma_.Get());
    context_->SetPrimitiveTopology(gpu::Topology::TriangleStrip);
  }
  ~DeviceWork() { context_->ClearState(); }
  bool Ready() const { return back_ && picture_ && target_ && strip_ && gamma_ && lineView_; }
  void Clear() {
    const float black[4] = {0, 0, 0, 1};
    context_->ClearRenderTargetView(target_.Get(), black);
  }
  void Compose() { context_->Draw(4, 0); }
  const gpu::Texture2D* GetBackBuffer() const { return back_.Get(); }

private:
  gpu::Ref<gpu::Texture2D> Texture(uint32_t bind) {
    gpu::Texture2DDesc desc;
    desc.width = width_;
    desc.height = height_;
    desc.format = gpu::Format::B8G8R8A8Unorm;
    desc.bindFlags = bind;
    gpu::Ref<gpu::Texture2D> texture;
    device_->CreateTexture2D(desc, nullptr, texture.Out());
    return texture;
  }

  CountOnlyDrawLog log_;
  uint32_t width_, height_;
  gpu::Ref<gpu::Device> device_;
  gpu::Ref<gpu::Context> context_;
  gpu::Ref<gpu::Texture2D> back_, picture_;
  gpu::Ref<gpu::Texture1D> line_;
  gpu::Ref<gpu::RenderTargetView> target_;
  gpu::Ref<gpu::ShaderResourceView> pictureView_, lineView_;
  gpu::Ref<gpu::VertexShader> strip_;
  gpu::Ref<gpu::PixelShader> gamma_;
  gpu::Ref<gpu::SamplerState> pictureSampler_, gammaSampler_;
};

void BM_ManagerFrameUnpaced(benchmark::State& state) {
  ManagerScope scope(Width(state), Height(state));
  NS_PYRN::HgManImp* man = scope.Ready(state);
  if (!man) return;
  const double mainStart = ThreadCpuSeconds();
  const double processStart = ProcessCpuSeconds();
  for (auto _ : state)
    man->Update();
  const double main = ThreadCpuSeconds() - mainStart;
  // The workers sleep through these frames (the default plan defers
  // nothing), so the rest of the process's time is the render thread's.
  const double render = ProcessCpuSeconds() - processStart - main;
  const double frames = static_cast<double>(state.iterations());
  state.counters["main_cpu_us_per_frame"] = main * 1e6 / frames;
  state.counters["render_cpu_us_per_frame"] = render * 1e6 / frames;
}
// 10,000 frames at the small size, 1,000 at the large one.
BENCHMARK(BM_ManagerFrameUnpaced)->Arg(32)->Iterations(10000)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ManagerFrameUnpaced)->Arg(320)->Iterations(1000)->UseRealTime()->MeasureProcessCPUTime();

void BM_SubmitPingPong(benchmark::State& state) {
  ManagerScope scope(Width(state), Height(state));
  NS_PYRN::HgManImp* man = scope.Ready(state);
  if (!man) return;
  PingPong pingPong(man);
  for (auto _ : state)
    pingPong.Frame();
}
BENCHMARK(BM_SubmitPingPong)->Arg(32)->Iterations(10000)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SubmitPingPong)->Arg(320)->Iterations(1000)->UseRealTime()->MeasureProcessCPUTime();

void BM_ClearBackBuffer(benchmark::State& state) {
  DeviceWork work(Width(state), Height(state));
  if (!work.Ready()) return state.SkipWithError("the device objects could not be made");
  for (auto _ : state)
    work.Clear();
}
BENCHMARK(BM_ClearBackBuffer)->Arg(32)->Iterations(10000);
BENCHMARK(BM_ClearBackBuffer)->Arg(320)->Iterations(1000);

void BM_ComposeBackBuffer(benchmark::State& state) {
  DeviceWork work(Width(state), Height(state));
  if (!work.Ready()) return state.SkipWithError("the device objects could not be made");
  for (auto _ : state)
    work.Compose();
}
BENCHMARK(BM_ComposeBackBuffer)->Arg(32)->Iterations(10000);
BENCHMARK(BM_ComposeBackBuffer)->Arg(320)->Iterations(1000);

// Rounds of frames of each, in turn; the ratio of each round is the
// manager's time over the sum of the three baseline parts.
void BM_ManagerFrameAgainstBaseline(benchmark::State& state) {
  const int32_t roundFrames = static_cast<int32_t>(state.range(1));
  ManagerScope scope(Width(state), Height(state));
  NS_PYRN::HgManImp* man = scope.Ready(state);
  if (!man) return;
  PingPong pingPong(man);
  DeviceWork work(Width(state), Height(state));
  if (!work.Ready()) return state.SkipWithError("the device objects could not be made");
  auto timed = [roundFrames](auto&& frame) {
    const double start = WallSeconds();
    for (int32_t i = 0; i < roundFrames; ++i)
      frame();
    return (WallSeconds() - start) / roundFrames;
  };
  std::vector<double> ratios;
  double managerTotal = 0, baselineTotal = 0;
  for (auto _ : state) {
    const double manager = timed([&] { man->Update(); });
    // The manager's last frame is still on the render thread: the ping-pong
    // round starts once it is done, as the manager's next frame would.
    pingPong.Frame();
    const double baseline =
        timed([&] { pingPong.Frame(); }) + timed([&] { work.Clear(); }) + timed([&] { work.Compose(); });
    ratios.push_back(manager / baseline);
    managerTotal += manager;
    baselineTotal += baseline;
  }
  std::sort(ratios.begin(), ratios.end());
  const double rounds = static_cast<double>(ratios.size());
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_max"] = ratios.back();
  state.counters["manager_us"] = managerTotal * 1e6 / rounds;
  state.counters["baseline_us"] = baselineTotal * 1e6 / rounds;
}
// 20 rounds of 500 frames at the small size, 10 of 100 at the large one.
BENCHMARK(BM_ManagerFrameAgainstBaseline)->Args({32, 500})->Iterations(20)->UseRealTime();
BENCHMARK(BM_ManagerFrameAgainstBaseline)->Args({320, 100})->Iterations(10)->UseRealTime();

} // namespace
} // namespace gamerender_frame_bench
