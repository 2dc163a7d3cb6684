// The pad manager's frame (PC layer, pad 0 with the four profiles, the
// recogniser) against the frame's budget, a rebuild of the four profiles on
// four pads after an option change, and a capture load against an fread of
// the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/ForegroundWindowRig.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/pad/PadMan.h"
#include "game/pad/PadRecorder.h"
#include "game/pad/PcInputMgr.h"
#include "game/sys/PcOptionData.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "tests/support/CountingNew.h"

namespace {

using namespace NS_PYRN;
namespace os = platform::os;
namespace pad = platform::pad;

constexpr float kFrame = 1.0f / 60.0f;

class RigWindow final : public PadManWindow {
public:
  os::WindowHandle GetWindowHandle() const override { return window; }
  void RefreshForeground() override { foreground = os::GetForegroundWindow() == window; }
  bool IsForeground() const override { return foreground; }
  os::WindowHandle window = nullptr;
  bool foreground = false;
};

PcOptionData& Options() {
  static PcOptionData options;
  return options;
}

// A window in the foreground, pad slot 0 plugged, the PC layer and the pad
// manager on an input manager of the rig's own, in a temporary user folder.
struct PadManRig {
  PadManRig() : manager(std::make_unique<KSUID::KSUserInputManagerImpl<InputPolicy>>()) {
    window.window = host.window;
    pad::SetPadSlotConnected(0, true);
    Options().LoadDefaults();
    SetPcOptionDataSource([] { return &Options(); });
    CreatePcInputManager();
    g_PcInputMgr->AttachWindow(window.window);
    SetPadInputManager(manager.get());
    PadMan::Create(&window);
    // The option record's entries, then the engine pad's first retry.
    for (int i = 0; i < 70; ++i)
      PadMan::Update(kFrame);
  }
  ~PadManRig() {
    PadMan::Destroy();
    SetPadInputManager(nullptr);
    manager.reset();
    DestroyPcInputManager();
    SetPcOptionDataSource(nullptr);
    pad::ResetPadHub();
  }
  benchsupport::ForegroundWindowRig host{u"PADMANBENCH"};
  RigWindow window;
  std::unique_ptr<KSUID::KSUserInputManagerImpl<InputPolicy>> manager;
};

void BM_PadManUpdate(benchmark::State& state) {
  PadManRig rig;
  pad::SetKeyDown('W', true);
  int frame = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    pad::PadSlotState slot;
    slot.thumbLX = static_cast<int16_t>((frame * 977) % 65535 - 32767);
    slot.buttons = (frame & 8) ? pad::kPadA : 0;
    pad::SetPadSlotState(0, slot);
    PadMan::RequestGestureInput();
    const uint64_t before = CountedThreadAllocations();
    PadMan::Update(kFrame);
    allocations += CountedThreadAllocations() - before;
    ++frame;
  }
  pad::SetKeyDown('W', false);
  state.counters["frame_share_pct"] =
      benchmark::Counter(1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PadManUpdate);

void BM_ProfileRebuild(benchmark::State& state) {
  PadManRig rig;
  int32_t count = 0;
  PcKeyConfigEntry* entries = Options().GetKeyConfig(&count);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    entries[0].key = flip ? 'I' : 'W';
    PadMan::Update(kFrame);
  }
  state.counters["frame_share_pct"] =
      benchmark::Counter(1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProfileRebuild)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kCaptureWords = 100000;

struct CaptureRig {
  CaptureRig() {
    char pattern[] = "/tmp/bench_capture_XXXXXX";
    folder = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    std::filesystem::create_directories(folder + "/pad");
    std::vector<uint32_t> words{kCaptureMagic, kCaptureVersion, kCaptureWords};
    // Frames as the recorder writes them: a changed digital group, a changed
    // analog key, the end word.
    for (uint32_t i = 0; words.size() < kCaptureWords + 3; ++i) {
      const uint32_t frame[] = {(1u << 8) | 1, i * 2654435761u, (16u << 8) | 2, 0x3F800000u ^ (i & 0xFF), 0};
      for (const uint32_t w : frame)
        if (words.size() < kCaptureWords + 3) words.push_back(w);
    }
    file = folder + "/pad/inputRecording_0.dat";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    KSTX::KSWString target;
    for (char c : folder + "/")
      target.push_back(static_cast<char16_t>(c));
    KSIO::KSFileSystem::SetAliasRule(u"capture", target.c_str());
  }
  ~CaptureRig() {
    KSIO::KSFileSystem::SetAliasRule(u"capture", u"../CAPTURE");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::string file;
};

void BM_CaptureLoad(benchmark::State& state) {
  CaptureRig rig;
  KSUI::KSUserInputRecording recording(KSGetRuntimeHeapAllocator());
  for (auto _ : state) {
    LoadCaptureFile(u"capture:/pad/inputRecording_0.dat", recording);
    benchmark::DoNotOptimize(recording.GetWordCount());
  }
  if (recording.GetWordCount() != static_cast<int32_t>(kCaptureWords)) state.SkipWithError("the capture did not load");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kCaptureWords * 4 + kCaptureHeaderSize));
}
BENCHMARK(BM_CaptureLoad);

// The baseline: the same bytes read with fread into a buffer.
void BM_CaptureFreadBaseline(benchmark::State& state) {
  CaptureRig rig;
  std::vector<uint32_t> buffer(kCaptureWords + 3);
  for (auto _ : state) {
    std::FILE* f = std::fopen(rig.file.c_str(), "rb");
    if (f == nullptr) break;
    benchmark::DoNotOptimize(std::fread(buffer.data(), 4, buffer.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kCaptureWords * 4 + kCaptureHeaderSize));
}
BENCHMARK(BM_CaptureFreadBaseline);

} // namespace
