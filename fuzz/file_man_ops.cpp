// Drives a file manager over the real pipeline with opens, releases, load
// events of any code, updates, mode switches and limit changes, against a
// model of who holds what. The harness plays a second pipeline: it takes
// idle capsules into loading and ends them with injected codes, so every
// load it starts gets at most one final event, as the pipeline promises.
// Stops the process when a capsule is destroyed twice or never, when a
// waiter kept to one queue reads null while one of its capsules has not
// ended, or when MAIN or INGAME do not get every byte back at shutdown.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/request/KSResourceFileLoadEvent.h"
#include "game/res/FileMan.h"
#include "game/sys/MemoryDomain.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"

namespace {

using namespace NS_PYRN;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "file manager broken: %s\n", what);
  std::abort();
}

constexpr int32_t kNames = 12;

// Files 0 to 7 exist (plain); the rest and every ".dcx" form do not, so
// their loads end with the pipeline's own failure codes.
const std::string& Folder() {
  static const std::string folder = [] {
    // Lower case: requests are lower-cased.
    const std::string made = "/tmp/morvath-fuzz-fileman-" + std::to_string(getpid());
    platform::os::RemoveTree(made.c_str());
    Check(platform::os::CreateDirectory(made.c_str()) == platform::os::FileError::None, "no scratch folder");
    for (int32_t i = 0; i < 8; ++i) {
      const std::string path = made + "/f" + std::to_string(i);
      int32_t handle = platform::os::kInvalidFileHandle;
      Check(platform::os::OpenFile(path.c_str(), platform::os::kFileWrite | platform::os::kFileCreate, &handle) ==
                platform::os::FileError::None,
            "scratch file");
      const std::string bytes(static_cast<size_t>(16 + i * 100), static_cast<char>('a' + i));
      uint32_t done = 0;
      platform::os::WriteFile(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
      platform::os::CloseFile(handle);
    }
    return made + "/";
  }();
  return folder;
}

struct Cleanup {
  ~Cleanup() { platform::os::RemoveTree(Folder().c_str()); }
};

std::u16string PathOf(int32_t n) {
  const std::string path = Folder() + "f" + std::to_string(n);
  return std::u16string(path.begin(), path.end());
}

// Per input: what was made and what was destroyed, by capsule number.
struct Ledger {
  int32_t made = 0;
  std::vector<int32_t> destroyed;
  std::map<FileCap*, int32_t> live;
  // The same, in the order they were made, so an input picks the same one
  // on every run.
  std::map<int32_t, FileCap*> byId;
};
Ledger* g_ledger = nullptr;
// The name number of the capsule being opened.
int32_t g_openName = 0;

struct FuzzCap : FileCap {
  // The name number decides the type's behaviour: some post-process for a
  // frame or two, some ask for one more hand-over.
  explicit FuzzCap(FileCapWaiter* waiter) : FileCap(waiter), id(g_ledger->made++) {
    g_ledger->destroyed.push_back(0);
    g_ledger->live[this] = id;
    g_ledger->byId[id] = this;
    postRounds = g_openName % 3 == 1 ? 1 + g_openName / 3 : 0;
    stillLoading = g_openName % 5 == 2 ? 1 : 0;
  }
  ~FuzzCap() override {
    Check(++g_ledger->destroyed[static_cast<size_t>(id)] == 1, "a capsule destroyed twice");
    g_ledger->live.erase(this);
    g_ledger->byId.erase(id);
  }
  void OnLoaded() override {
    if (postRounds > 0) FileMan::AddPostProcess(this);
  }
  bool IsStillLoading() override { return stillLoading-- > 0; }
  bool IsPostProcessDone() override { return --postRounds <= 0; }

  int32_t id;
  int32_t postRounds;
  int32_t stillLoading;
};

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Word() {
    uint32_t w = 0;
    for (int32_t i = 0; i < 4; ++i)
      w = (w << 8) | Byte();
    return static_cast<int32_t>(w);
  }
};

// Codes the pipeline gives, and any other value.
int32_t PickCode(Input& in) {
  static const int32_t kCodes[] = {1, 5, 2, 6, -245, -246, -247, -248, -250, -252, -253, -254, -255, -256, 0, 3};
  const uint8_t b = in.Byte();
  return b & 0x80 ? in.Word() : kCodes[b % (sizeof kCodes / sizeof kCodes[0])];
}

bool IsFinal(int32_t code) {
  switch (KSRS::KSClassifyLoadResult(code)) {
  case KSRS::KSLoadResultClass::Progress:
  case KSRS::KSLoadResultClass::Unknown:
    return false;
  default:
    return true;
  }
}

// A waiter's promise, as registration gives it: it reads null only once
// every capsule it was given in its queue has been handed over, and the
// capsule it was on last (post-processing included) has ended.
struct Given {
  int32_t id;
  const FileCap* capsule;
  // Given while post-processing to a free waiter: it must end, not just
  // have left its queue.
  bool untilDone;
};

bool Destroyed(const Ledger& ledger, int32_t id) { return ledger.destroyed[static_cast<size_t>(id)] != 0; }

bool Ended(const Ledger& ledger, const Given& given) {
  if (Destroyed(ledger, given.id)) return true;
  return given.untilDone ? given.capsule->GetState() == FILECAP_DONE : !given.capsule->IsQueued();
}

struct Waiting {
  FileCapWaiter waiter;
  std::vector<Given> pending;
  // The capsule the waiter was on after the last operation.
  Given last{-1, nullptr, true};
};

struct HarnessLoad {
  FileCap* capsule;
  bool finalSent;
};

size_t InUse(int32_t domain) {
  KSKR::KSAllocator* heap = g_MemoryDomainAllocator[domain];
  return heap->GetTotalSize() - heap->GetFreeSize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The folder's name outlives the clean-up.
  Folder();
  static Cleanup cleanup;
  const size_t mainBefore = InUse(MD_MAIN);
  const size_t ingameBefore = InUse(MD_INGAME);
  Ledger ledger;
  g_ledger = &ledger;
  FileMan::Create();
  FileMan* man = FileMan::GetInstance();
  Check(man != nullptr, "no file manager");
  man->SetDrainBound(5000);

  Input in{data, size};
  Waiting waiting[kFileLoadQueueCount];
  std::vector<FileCap*> held;
  std::vector<HarnessLoad> harness;

  auto report = [](const char* what, const Given& given) {
    std::fprintf(stderr, "capsule %d: state %d, queued %d\n", given.id, given.capsule->GetState(),
                 given.capsule->IsQueued() ? 1 : 0);
    Check(false, what);
  };
  auto checkWaiters = [&] {
    for (Waiting& w : waiting) {
      if (FileCap* on = w.waiter.GetCapsule()) {
        const auto found = ledger.live.find(on);
        Check(found != ledger.live.end(), "a waiter on a dead capsule");
        w.last = Given{found->second, on, true};
        continue;
      }
      for (const Given& given : w.pending)
        if (!Ended(ledger, given)) report("a waiter read null before one of its capsules was handed over", given);
      if (w.last.capsule && !Destroyed(ledger, w.last.id) && w.last.capsule->GetState() != FILECAP_DONE)
        report("a waiter read null before its last capsule ended", w.last);
      w.pending.clear();
      w.last = Given{-1, nullptr, true};
    }
  };

  while (in.More() && held.size() < 400) {
    const uint8_t op = in.Byte();
    switch (op % 8) {
    case 0:
    case 1: { // open
      const uint8_t pick = in.Byte();
      const int32_t name = (pick & 0x3F) % kNames;
      const int32_t queue = name % kFileLoadQueueCount;
      const bool withWaiter = (pick & 0x40) != 0;
      const bool compressed = (pick & 0x80) != 0 && queue != 4;
      Waiting& w = waiting[queue];
      FileCap* before = w.waiter.GetCapsule();
      const bool wasFree = before == nullptr;
      FileCapWaiter* node = withWaiter ? &w.waiter : nullptr;
      const std::u16string path = PathOf(name);
      g_openName = name;
      FileCap* result = queue == 4 ? FileMan::OpenPrefetch<FuzzCap>(path.c_str(), node)
                                   : FileMan::Open<FuzzCap>(path.c_str(), node, queue,
                                                            compressed ? uint32_t{FileMan::kOpenCompressed} : 0u);
      Check(result != nullptr, "open gave null");
      held.push_back(result);
      if (withWaiter) {
        const auto found = ledger.live.find(result);
        Check(found != ledger.live.end(), "open gave a dead capsule");
        if (result->IsQueued()) w.pending.push_back(Given{found->second, result, false});
        if (wasFree && result->GetState() == FILECAP_POSTPROCESS)
          w.pending.push_back(Given{found->second, result, true});
        if (result->IsQueued()) Check(w.waiter.GetCapsule() != nullptr, "a waiter given a queued capsule is free");
        // Given a queued capsule, a waiter leaves one that has left its
        // queue, post-processing included: that one is no longer waited for.
        if (before && before != w.waiter.GetCapsule() && !before->IsQueued())
          std::erase_if(w.pending, [&](const Given& g) { return g.capsule == before; });
      }
      break;
    }
    case 2: { // release
      if (held.empty()) break;
      const size_t k = in.Byte() % held.size();
      FileCap* capsule = held[k];
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
      FileMan::Release(capsule);
      break;
    }
    case 3: { // the harness starts a load of an idle capsule
      if (ledger.byId.empty()) break;
      auto it = ledger.byId.begin();
      std::advance(it, in.Byte() % ledger.byId.size());
      FileCap* capsule = it->second;
      if (!capsule->IsQueued() || capsule->GetState() != FILECAP_IDLE || capsule->IsReleaseRequested()) break;
      capsule->SetState(FILECAP_LOADING);
      harness.push_back({capsule, false});
      break;
    }
    case 4: { // an event of any code for a load the harness started
      if (harness.empty()) break;
      HarnessLoad& load = harness[in.Byte() % harness.size()];
      const int32_t code = PickCode(in);
      FileMan::GetEventQueue(load.capsule->IsPrefetch())->PushEvent(KSRS::KSResourceKey(), code, load.capsule);
      load.finalSent = load.finalSent || IsFinal(code);
      break;
    }
    case 5: { // a frame
      FileMan::Update();
      // Every event sent so far has been taken: loads that got a final
      // one are the pipeline's (or nobody's) from now on.
      std::erase_if(harness, [](const HarnessLoad& l) { return l.finalSent; });
      break;
    }
    case 6: { // mode switches for the next frame
      const uint8_t b = in.Byte();
      if (b & 1) FileMan::SetInGameMode();
      if (b & 2) FileMan::RequestLoaderThrottle();
      if (b & 4) FileMan::MarkFrameStart();
      if (b & 8) man->debugPause = b & 16 ? -1 : 0;
      break;
    }
    case 7: { // a limit from the debug page
      const uint8_t b = in.Byte();
      int32_t(&table)[2][kFileLoadQueueCount] = b & 1 ? man->batchNum : man->loadNum;
      table[(b >> 1) & 1][(b >> 2) % kFileLoadQueueCount] = in.Byte() % 40;
      break;
    }
    }
    checkWaiters();
  }

  // Every load the harness started ends, as every pipeline load does.
  for (HarnessLoad& load : harness)
    if (!load.finalSent)
      FileMan::GetEventQueue(load.capsule->IsPrefetch())->PushEvent(KSRS::KSResourceKey(), -253, load.capsule);
  FileMan::Update();
  checkWaiters();
  for (FileCap* capsule : held)
    FileMan::Release(capsule);
  FileMan::Destroy();
  checkWaiters();
  for (Waiting& w : waiting)
    Check(w.waiter.GetCapsule() == nullptr, "a waiter still waits after shutdown");
  Check(ledger.live.empty(), "a capsule outlived the file manager");
  for (int32_t count : ledger.destroyed)
    Check(count == 1, "a capsule was never destroyed");
  Check(InUse(MD_MAIN) == mainBefore, "MAIN did not get every byte back");
  Check(InUse(MD_INGAME) == ingameBefore, "INGAME did not get every byte back");
  g_ledger = nullptr;
  return 0;
}
