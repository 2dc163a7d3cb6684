// The game program: runs the entry with the process's arguments, then says
// on standard output what the run did.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/dispatch/HGCommandDispatcher.h"
#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/graphics/system/HGSystem.h"
#include "game/main/ProgramEntry.h"
#include "game/main/ShellSteps.h"
#include "game/main/SystemFrame.h"
#include "game/res/FileMan.h"
#include "game/render/HgMan.h"
#include "game/render/PyrnRenderComponents.h"
#include "game/res/ResMan.h"
#include "game/sys/PcOptionData.h"
#include "platform/gpu/Gpu.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/os/process/Process.h"
#include "platform/os/time/Clock.h"

namespace {

// The normal show command of a window the user starts.
constexpr int32_t kShowNormal = 1;

void PrintFilesWritten() {
  const std::string root = platform::os::GetKnownFolderConfig().userRoot;
  if (root.empty()) {
    std::printf("files written: not listed (no Platform.UserRoot)\n");
    return;
  }
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) files.push_back(std::filesystem::relative(it->path(), root, error).string());
  std::printf("files written under %s: %zu\n", root.c_str(), files.size());
  for (const std::string& file : files)
    std::printf("  %s\n", file.c_str());
}

// The render thread's mean time per run of each timing item, over the
// frames whose items were read back (all but the last submitted).
void PrintRenderTimings(const NS_PYRN::HgManImp::SubmitCounts& submits) {
  using Counts = NS_PYRN::HgManImp::SubmitCounts;
  constexpr const char* kNames[Counts::kTimedItemCount] = {"frame", "replay", "draw", "present"};
  const double microsecondsPerTick = 1e6 / static_cast<double>(platform::os::PerformanceFrequency());
  std::printf("render thread means:");
  for (int32_t i = 0; i < Counts::kTimedItemCount; ++i) {
    const double mean = submits.timedCounts[i] ? static_cast<double>(submits.timedTicks[i]) /
                                                     static_cast<double>(submits.timedCounts[i]) * microsecondsPerTick
                                               : 0.0;
    std::printf("%s %s %.1f us (item %d, %" PRIu64 " runs)", i ? "," : "", kNames[i], mean, Counts::kTimedItems[i],
                submits.timedCounts[i]);
  }
  std::printf(" (timing)\n");
}

// The graphics manager stays alive at exit with its threads joined, so what
// it and its device counted can still be read. Lines marked "(timing)"
// depend on how fast the machine ran; the others are the same every run.
void PrintGraphics(const NS_PYRN::ProgramRun& run) {
  NS_PYRN::HgManImp* man = NS_PYRN::HgMan::Get();
  if (!man) {
    std::printf("graphics: not started\n");
    return;
  }
  KSHG::HGSystem* system = man->GetSystem();
  const NS_PYRN::HgManImp::SubmitCounts& submits = man->GetSubmitCounts();
  std::printf("graphics: %" PRIu64 " frames submitted, %" PRIu64 " with the root plan, %" PRIu64
              " with plan 0 (timing)\n",
              submits.withRoot + submits.withoutPlan, submits.withRoot, submits.withoutPlan);
  if (const KSGR::KSDrawDevice* device = system->GetDrawDevice()) {
    const KSGR::KSPresentSystem* limiter = KSGR::KSPresentSystem::Get();
    std::printf("presents: %u, vertical blanks: %d, frame-rate mode %d, display mode %d, limiter rate %u (timing)\n",
                device->GetPresentCount(), device->GetVerticalBlankCount(), man->GetFrameRateMode(),
                NS_PYRN::GetPcOptionData()->GetPcOption(NS_PYRN::kPcOptionWindowMode),
                limiter->GetDevice() == device ? limiter->GetRefreshRate() : 0u);
  }
  auto made = [](bool present) { return present ? "made" : "none"; };
  std::printf("components: render targets %s, draw-context factory %s, screen shot %s, gamma plan %s\n",
              made(NS_PYRN::GetRenderTargetMan() != nullptr), made(man->GetDrawContextFactory() != 0),
              made(man->GetScreenShotEntity() != 0), made(man->GetGammaPlan() != 0));
  if (const KSGR::KSDrawDevice* device = system->GetDrawDevice())
    if (const platform::gpu::Context* context = device->GetImmediateContext())
      // One per drawn frame; the pacing leaves frames that run late undrawn.
      std::printf("clears: %" PRIu64 " (timing)\n", context->GetClearCount());
  KSHG::HGEntityManager& entities = system->GetEntityManager();
  std::printf("entities: %" PRIu64 " created, %u live at exit, high-water mark %u (%u after the first frame) of %u\n",
              entities.GetAllocatedTotal(), entities.GetAllocatedCount(), entities.GetPeakAllocatedCount(),
              run.entityPeakAfterFirstFrame, entities.GetCapacity());
  const uint64_t peak = submits.peakHeaderBytes + submits.peakPayloadBytes;
  const uint64_t capacity = system->GetCommandBufferSize();
  std::printf("command bytes, largest frame: %" PRIu64 " (%" PRIu64 " header, %" PRIu64 " payload) of %" PRIu64
              " (%.2f%%)\n",
              peak, submits.peakHeaderBytes, submits.peakPayloadBytes, capacity,
              capacity ? 100.0 * static_cast<double>(peak) / static_cast<double>(capacity) : 0.0);
  PrintRenderTimings(submits);
  if (KSHG::HGCommandDispatcher* dispatcher = system->GetDispatcher()) {
    const KSHG::HGCommandWorkers& workers = dispatcher->GetWorkers();
    std::printf("deferred bodies: worker 0 %" PRIu64 ", worker 1 %" PRIu64 "\n", workers.GetRecordedCount(0),
                workers.GetRecordedCount(1));
  }
}

} // namespace

int main() {
  std::vector<std::string> arguments;
  if (!platform::os::GetProcessArguments(arguments)) arguments = {"morvath"};
  NS_PYRN::ProgramRun run;
  const int32_t code = NS_PYRN::RunGameEntry(arguments, nullptr, kShowNormal, &run);

  int32_t frameSteps = 0;
  NS_PYRN::GetWiredFrameSteps(&frameSteps);
  std::printf("start-up checks: %s\n", run.checksPassed ? "passed (Steam, single instance, GPU, memory)" : "failed");
  std::printf("init: %d of %d steps wired, frame: %d of %d\n", run.initStepsWired, NS_PYRN::kInitStepCount, frameSteps,
              NS_PYRN::kFrameStepCount);
  if (run.hadMainWindow) {
    // The render thread handles the window's close while the main thread
    // runs on: the loop sees it at the end of that frame or of the next.
    std::printf("frames run: %u (timing)\n", run.framesRun);
    const double ms = static_cast<double>(run.firstFrameCounter - run.startCounter) * 1000.0 /
                      static_cast<double>(platform::os::PerformanceFrequency());
    if (run.framesRun > 0) std::printf("start to first frame: %.1f ms (timing)\n", ms);
  } else {
    std::printf("frames run: %u (no main window)\n", run.framesRun);
  }
  const NS_PYRN::FileMan::ProcessStats& files = NS_PYRN::FileMan::GetProcessStats();
  std::printf("file manager: %s, %u hand-overs, %u load failures, I/O error: %s; %s\n",
              files.started ? "started" : "not started", files.handedOver, files.loadFailures,
              files.ioError ? "yes" : "no", NS_PYRN::FormatResManWiredReport().c_str());
  if (run.checksPassed) {
    PrintGraphics(run);
    PrintFilesWritten();
  }
  std::printf("exit code: %d\n", code);
  std::fflush(stdout);
  return code;
}
