// The real entry path with a render thread: a test harness stands in for the
// graphics manager's thread, making the native window once and pumping its
// messages in lockstep with the main thread's frames.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <cstring>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/main/ProgramEnd.h"
#include "game/main/ProgramEntry.h"
#include "game/main/PyrnWindow.h"
#include "game/main/ShellSteps.h"
#include "game/main/SystemInit.h"
#include "game/main/WindowDestroyed.h"
#include "game/pad/ActionTable.h"
#include "game/pad/PadMan.h"
#include "game/pad/PadViews.h"
#include "game/pad/PcInputMgr.h"
#include "game/pad/Steam_TrophyManager.h"
#include "platform/os/debug/MessageBox.h"
#include "platform/os/frame/FrameTick.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/os/process/InstanceLock.h"
#include "platform/os/sysinfo/PhysicalMemory.h"
#include "platform/os/window/Window.h"
#include "platform/os/window/WindowConfig.h"
#include "platform/steam/SteamClient.h"
#include "platform/pad/Pad.h"
#include "tests/game/main/PadInputManagerScope.h"
#include "tests/support/SourceTree.h"

namespace NS_PYRN {
namespace render_thread_harness_test {

namespace {

namespace os = platform::os;

// What the render thread does before its first pump.
enum class Before { Nothing, PostQuit };

// The harness: after each platform frame tick the main thread waits until
// the render thread has pumped once. Its stop joins the thread through the
// process-end list, as the real render thread's will.
class RenderHarness {
public:
  explicit RenderHarness(Before before) : before_(before) {}

  static void Start(PyrnWindow* window, void* context) { static_cast<RenderHarness*>(context)->Begin(window); }

  // Has the render thread pump once now and waits for it (what every frame
  // tick does).
  void PumpNow() { OnTick(this); }

  // Pump calls, in order, and what each answered.
  std::vector<bool> pumps;
  int32_t createCalls = 0;
  bool stopped = false;

private:
  void Begin(PyrnWindow* window) {
    thread_ = std::thread([this, window] { Loop(window); });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return ready_; });
    }
    tick_ = os::SubscribeFrameTick(&RenderHarness::OnTick, this);
    AddProcessEndStop(&RenderHarness::Stop, this);
  }

  void Loop(PyrnWindow* window) {
    KSHG::HGWindowOutput output;
    window->CreateNativeWindow(&output);
    ++createCalls;
    native_ = window->GetWindowHandle();
    if (before_ == Before::PostQuit) os::PostQuitMessage(0);
    pumps.push_back(window->PumpMessages());
    std::unique_lock<std::mutex> lock(mutex_);
    ready_ = true;
    changed_.notify_all();
    while (true) {
      changed_.wait(lock, [this] { return stop_ || requested_ > done_; });
      if (stop_) break;
      lock.unlock();
      pumps.push_back(window->PumpMessages());
      lock.lock();
      ++done_;
      changed_.notify_all();
    }
    lock.unlock();
    // The window belongs to this thread; it goes with it.
    if (os::IsWindow(native_)) os::DestroyWindow(native_);
  }

  static void OnTick(void* context) {
    auto* self = static_cast<RenderHarness*>(context);
    std::unique_lock<std::mutex> lock(self->mutex_);
    ++self->requested_;
    self->changed_.notify_all();
    self->changed_.wait(lock, [self] { return self->done_ == self->requested_; });
  }

  static void Stop(void* context) {
    auto* self = static_cast<RenderHarness*>(context);
    os::UnsubscribeFrameTick(self->tick_);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->stop_ = true;
      self->changed_.notify_all();
    }
    self->thread_.join();
    self->stopped = true;
  }

  Before before_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool stop_ = false;
  uint64_t requested_ = 0;
  uint64_t done_ = 0;
  uint32_t tick_ = 0;
  os::WindowHandle native_ = nullptr;
};

struct ShutdownTrace {
  std::vector<int32_t> steps;
  int32_t frameAnswers = 0;
  static void Hook(const ShellTraceEvent& event, void* context) {
    auto* self = static_cast<ShutdownTrace*>(context);
    if (event.phase == ShellPhase::Shutdown) self->steps.push_back(event.step);
    if (event.phase == ShellPhase::Frame && event.step == static_cast<int32_t>(FrameStep::Answer)) ++self->frameAnswers;
  }
};

class RenderThreadHarness : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(os::CreateTemporaryFolder("harness", root_));
    os::ResetWindowSystem();
    ClearWindowDestroyed();
    os::SetMessageBoxResponder(
        [](const char* text, const char*, uint32_t, void* context) {
          static_cast<std::vector<std::string>*>(context)->push_back(text);
          return os::MessageBoxAnswer::Ok;
        },
        &boxes_);
    os::PhysicalMemoryConfig memory;
    memory.modules = {8ull << 30};
    os::SetPhysicalMemoryConfig(memory);
    SetShellTraceHook(&ShutdownTrace::Hook, &trace);
  }
  void TearDown() override {
    SetShellTraceHook(nullptr, nullptr);
    SetRenderThreadStarter(nullptr, nullptr);
    FinalizeSystem();
    os::SetMessageBoxResponder(nullptr, nullptr);
    os::SetPhysicalMemoryConfig(os::PhysicalMemoryConfig());
    os::SetInstanceLockConfig(os::InstanceLockConfig());
    os::SetKnownFolderConfig(os::KnownFolderConfig());
    os::SetWindowConfig(os::WindowConfig());
    os::ResetWindowSystem();
    ClearWindowDestroyed();
    os::RemoveTree(root_.c_str());
  }

  int32_t Run(RenderHarness& harness, const std::vector<std::string>& extra) { return Run(&harness, extra); }
  // Null: the graphics manager's own render thread, whose render lock
  // belongs to the entry's thread; the teardown runs there.
  int32_t Run(RenderHarness* harness, const std::vector<std::string>& extra) {
    SetRenderThreadStarter(harness ? &RenderHarness::Start : nullptr, harness);
    std::vector<std::string> arguments{"morvath", "--KSsysprop_add_entry", "Platform.UserRoot=" + root_ + "/user",
                                       "--KSsysprop_add_entry", "Platform.Lock.Folder=" + root_ + "/lock"};
    for (const std::string& entry : extra) {
      arguments.push_back("--KSsysprop_add_entry");
      arguments.push_back(entry);
    }
    int32_t code = -1;
    std::thread([&] {
      code = RunGameEntry(arguments, &instance_, 1, &run);
      if (!harness) {
        if (afterRun_) afterRun_();
        FinalizeSystem();
      }
    }).join();
    return code;
  }

  std::function<void()> afterRun_;
  test::ScopedPadInputManager padInput_;
  std::string root_;
  int instance_ = 0;
  std::vector<std::string> boxes_;
  ShutdownTrace trace;
  ProgramRun run;
};

std::vector<int32_t> WiredShutdownSteps() {
  return {static_cast<int32_t>(ShutdownStep::StopResourceLoader), static_cast<int32_t>(ShutdownStep::GraphicsFrame),
          static_cast<int32_t>(ShutdownStep::FileLoadEvents), static_cast<int32_t>(ShutdownStep::StopRuntime)};
}

TEST_F(RenderThreadHarness, TheWindowClosingAfterNTicksEndsTheLoopAfterNFrames) {
  for (const uint32_t n : {1u, 5u}) {
    RenderHarness harness(Before::Nothing);
    trace = ShutdownTrace();
    EXPECT_EQ(Run(harness, {"Platform.Window.CloseAfterFrames=" + std::to_string(n)}), 0);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(harness.createCalls, 1);
    EXPECT_TRUE(run.hadMainWindow);
    EXPECT_GE(run.framesRun, n);
    EXPECT_LE(run.framesRun, n + 2);
    EXPECT_EQ(trace.frameAnswers, static_cast<int32_t>(run.framesRun)) << "the destroyed-flag frame ran whole";
    EXPECT_GT(run.firstFrameCounter, run.startCounter);
    // The program's time from its start to the end of its first frame.
    RecordProperty("start_to_first_frame_ns_" + std::to_string(n),
                   std::to_string(run.firstFrameCounter - run.startCounter));
    EXPECT_EQ(trace.steps, WiredShutdownSteps()) << "the shutdown pass runs once, in order";
    EXPECT_TRUE(harness.stopped) << "the render thread is joined before the entry returns";
    EXPECT_TRUE(IsWindowDestroyed());
    FinalizeSystem();
    ClearWindowDestroyed();
    os::ResetWindowSystem();
    os::SetWindowConfig(os::WindowConfig());
  }
}

TEST_F(RenderThreadHarness, WindowDestroyedMidFrameEndsTheLoopAtThatFrame) {
  // In the third frame, at the scheduler's step, the window is closed and the
  // render thread pumps at once, so WM_DESTROY lands between two steps.
  struct MidFrame {
    ShutdownTrace* trace;
    RenderHarness* harness;
    bool destroyedThere = false;
    std::vector<int32_t> stepsAfter;
    static void Hook(const ShellTraceEvent& event, void* context) {
      auto* self = static_cast<MidFrame*>(context);
      const bool thirdFrame = self->trace->frameAnswers == 2;
      ShutdownTrace::Hook(event, self->trace);
      if (event.phase != ShellPhase::Frame || !thirdFrame) return;
      if (self->destroyedThere) self->stepsAfter.push_back(event.step);
      if (event.step != static_cast<int32_t>(FrameStep::TaskMan) || self->destroyedThere) return;
      ASSERT_FALSE(IsWindowDestroyed());
      GetPyrnWindow()->RequestClose();
      self->harness->PumpNow();
      self->destroyedThere = IsWindowDestroyed();
    }
  };
  RenderHarness harness(Before::Nothing);
  MidFrame midFrame{&trace, &harness};
  SetShellTraceHook(&MidFrame::Hook, &midFrame);
  EXPECT_EQ(Run(harness, {}), 0);
  EXPECT_TRUE(midFrame.destroyedThere);
  ASSERT_FALSE(midFrame.stepsAfter.empty());
  EXPECT_EQ(midFrame.stepsAfter.back(), static_cast<int32_t>(FrameStep::Answer)) << "the frame ran to its end";
  EXPECT_EQ(run.framesRun, 3u);
  EXPECT_EQ(trace.frameAnswers, 3);
  EXPECT_EQ(trace.steps, WiredShutdownSteps());
  EXPECT_TRUE(harness.stopped);
}

TEST_F(RenderThreadHarness, QuitBeforeTheFirstFrameRunsNoFrameButStillShutsDown) {
  RenderHarness harness(Before::PostQuit);
  EXPECT_EQ(Run(harness, {}), 0);
  ASSERT_FALSE(harness.pumps.empty());
  EXPECT_FALSE(harness.pumps.front()) << "the first pump met WM_QUIT";
  EXPECT_EQ(run.framesRun, 0u);
  EXPECT_EQ(trace.frameAnswers, 0);
  EXPECT_EQ(trace.steps, WiredShutdownSteps());
  EXPECT_TRUE(harness.stopped);
}

TEST_F(RenderThreadHarness, TheFirstFramesCallbacksBringTheStatisticsToTheAchievementBridge) {
  // Steam lists the 41 achievements with all but the first achieved: the
  // answer to the start-up request arrives in the first frame and grants the
  // first achievement, whose stored report comes in the next.
  std::string list;
  for (int32_t id = 1; id <= kAchievementCount; ++id) {
    const int32_t n = id - 1;
    if (!list.empty()) list += ',';
    list += std::string(kAchievementNamePrefix) + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
    if (id != 1) list += '*';
  }
  RenderHarness harness(Before::Nothing);
  EXPECT_EQ(Run(harness, {"Platform.Window.CloseAfterFrames=3", "Platform.Steam.Achievements=" + list}), 0);
  EXPECT_GE(run.framesRun, 3u);
  const platform::steam::SteamUserStatsRecord sent = platform::steam::GetSteamUserStatsRecord();
  platform::steam::SetSteamConfig(platform::steam::SteamConfig());
  EXPECT_EQ(sent.requests, 1);
  EXPECT_EQ(sent.setAchievements, (std::vector<std::string>{"ACHIEVEMENT_PYRN_ACHIEVEMENTS_00"}));
  EXPECT_EQ(sent.stores, 1);
  EXPECT_FALSE(Steam_TrophyManager::HasInstance()) << "destroyed once Steam shut down";
}

// The whole program on a tape: W held, a pad button tapped, the pad pulled
// out and put back. After each frame's pad step a line records what the
// input left: a hash of pad 0's published keys, the 44 action cells, the PC
// layer's current kind and the stand-in's motors, clip and cursor.
constexpr const char* kTape = R"(# the whole-program tape
0 plug pad0
10 key W down
70 key W up
100 pad0 A down
101 pad0 A up
150 unplug pad0
200 plug pad0
)";

struct TapeLog {
  std::ostringstream lines;
  std::vector<float> moveY;
  int32_t frame = 0;

  static uint64_t Hash(const PadDevice& pad) {
    const KSUID::VirtualInputData& data = pad.GetVirtualDevice()->GetPublishedData();
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t word) {
      for (int i = 0; i < 4; ++i) {
        h ^= (word >> (8 * i)) & 0xFF;
        h *= 1099511628211ull;
      }
    };
    for (int32_t w = 0; w < KSUID::kVirtualDigitalKeyCount / 32; ++w)
      mix(data.GetDigital().GetWords()[w]);
    for (int32_t k = 0; k < KSUID::kVirtualAnalogKeyCount; ++k) {
      uint32_t bits;
      std::memcpy(&bits, &data.GetAnalog().data()[k], 4);
      mix(bits);
    }
    return h;
  }

  static void Hook(const ShellTraceEvent& event, void* context) {
    // The step after the pads: this frame's input is in.
    if (event.phase != ShellPhase::Frame || event.step != static_cast<int32_t>(FrameStep::TaskMan)) return;
    static_cast<TapeLog*>(context)->Record();
  }

  // The window closes on tick 240. The render thread pumps the window and
  // may run a frame ahead of the main loop, so the close (and the cursor
  // clip it releases) can already show in frame 239; only the frames before
  // that are logged.
  static constexpr int32_t kLoggedFrames = 239;

  void Record() {
    PadDevice* pad = PadMan::GetPad(0);
    if (pad == nullptr || frame >= kLoggedFrames) return;
    moveY.push_back(DbgMapWalkPad(pad).GetMoveY());
    lines << frame++ << ' ' << std::hex << Hash(*pad) << std::dec << " cells";
    for (uint32_t cell : g_ActionCells)
      lines << ' ' << cell;
    uint16_t left = 0, right = 0;
    platform::pad::GetPadSlotMotorSpeeds(0, &left, &right);
    os::Rect clip;
    os::GetCursorClip(&clip);
    os::Point cursor;
    os::GetCursorPosition(&cursor);
    lines << " kind " << (g_PcInputMgr != nullptr ? g_PcInputMgr->GetCurrentKind() : -1) << " motor " << left << ','
          << right << " clip " << clip.left << ',' << clip.top << ',' << clip.right << ',' << clip.bottom << " cursor "
          << cursor.x << ',' << cursor.y << '\n';
  }
};

TEST_F(RenderThreadHarness, TheProgramPlaysAPadTapeTheSameWayEveryRun) {
  const std::string tape = root_ + "/pad.tape";
  std::ofstream(tape) << kTape;
  std::vector<std::string> logs;
  for (int run_ = 0; run_ < 2; ++run_) {
    TapeLog log;
    SetShellTraceHook(&TapeLog::Hook, &log);
    ASSERT_EQ(Run(nullptr, {"Platform.Window.CloseAfterFrames=240", "Platform.Pad.Tape=" + tape}), 0);
    SetShellTraceHook(nullptr, nullptr);
    EXPECT_TRUE(boxes_.empty());
    // W moves forward through the PC layer's hooks for exactly the frames it
    // is held, a fixed few frames after the tape presses it.
    std::vector<size_t> forward;
    for (size_t f = 0; f < log.moveY.size(); ++f)
      if (log.moveY[f] == 1.0f)
        forward.push_back(f);
      else
        EXPECT_EQ(log.moveY[f], 0.0f) << "frame " << f;
    ASSERT_EQ(forward.size(), 60u);
    EXPECT_EQ(forward.back() - forward.front(), 59u);
    EXPECT_GE(forward.front(), 10u);
    EXPECT_LE(forward.front(), 13u);
    logs.push_back(log.lines.str());
    // The program's exit path leaves the system standing; the next run
    // starts from nothing, as a new process would.
    FinalizeSystem();
    os::ResetWindowSystem();
    ClearWindowDestroyed();
  }
  EXPECT_EQ(logs[0], logs[1]) << "two runs, one log";
  const std::filesystem::path golden = morvath_test::SourceRoot() / "tests" / "data" / "pad" / "program_tape.log";
  std::ifstream in(golden, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() != logs[0]) {
    std::ofstream(root_ + "/../program_tape.actual.log") << logs[0];
    FAIL() << "the log differs from " << golden << "; this run's log is in " << root_ << "/../program_tape.actual.log";
  }
}

} // namespace

} // namespace render_thread_harness_test
} // namespace NS_PYRN
