// The file manager over the real pipeline, on a temporary folder of plain
// and DCX files: registration and sharing, the hand-over order, the issue
// windows, every class of event code, release while queued, the prefetch
// gate, the loader pause and the shutdown drain.
#include "game/res/FileMan.h"

#include "game/res/ResMan.h"
#include "game/sys/frame/DelayDeleteMan.h"

#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "game/sys/MemoryDomain.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/time/Clock.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace file_man_test {

namespace {

using namespace NS_PYRN;

size_t InUse(int32_t domain) {
  KSKR::KSAllocator* heap = g_MemoryDomainAllocator[domain];
  return heap->GetTotalSize() - heap->GetFreeSize();
}

struct Probe : FileCap {
  explicit Probe(FileCapWaiter* w) : FileCap(w) {}
  static inline std::vector<std::string>* log = nullptr;
  static inline int32_t destroyed = 0;
  std::string bytes;
  bool sawData = false;
  int32_t loadedCalls = 0;
  int32_t stillLoadingFor = 0;
  ~Probe() override { ++destroyed; }
  void OnLoaded() override {
    ++loadedCalls;
    auto* data = static_cast<const char*>(GetHandle().GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
    sawData = data != nullptr;
    if (data) bytes.assign(data, GetHandle().GetBufferSize());
    if (log) log->push_back(std::string(GetName(), GetName() + std::char_traits<char16_t>::length(GetName())));
  }
  bool IsStillLoading() override { return stillLoadingFor-- > 0; }
};

class FileManTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Requests are lower-cased, so the folder's own path must be.
    folder_ = "/tmp/morvath-fileman-" + std::to_string(getpid()) + "/";
    platform::os::RemoveTree(folder_.c_str());
    ASSERT_EQ(platform::os::CreateDirectory(folder_.c_str()), platform::os::FileError::None);
    mainBefore_ = InUse(MD_MAIN);
    ingameBefore_ = InUse(MD_INGAME);
    FileMan::Create();
  }
  void TearDown() override {
    FileMan::Destroy();
    platform::os::RemoveTree(folder_.c_str());
  }
  std::u16string Path(const std::string& name) {
    const std::string full = folder_ + name;
    return std::u16string(full.begin(), full.end());
  }
  void Write(const std::string& name, const std::string& bytes) { iotest::WriteHostFile(folder_ + name, bytes); }
  Probe* Open(const std::string& name, FileCapWaiter* waiter = nullptr, int32_t queue = 0, uint32_t flags = 0) {
    return FileMan::Open<Probe>(Path(name).c_str(), waiter, queue, flags);
  }
  // Updates until the condition holds (bounded in wall time).
  template <class F> bool UpdateUntil(F&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      FileMan::Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Capsules that will never be issued, for injected events.
  void StopIssuing() {
    for (auto& row : FileMan::GetInstance()->loadNum)
      for (int32_t& n : row)
        n = 0;
  }
  void Inject(FileCap* capsule, int32_t code) {
    FileMan::GetEventQueue(capsule->IsPrefetch())->PushEvent(KSRS::KSResourceKey(), code, capsule);
  }

  std::string folder_;
  size_t mainBefore_ = 0;
  size_t ingameBefore_ = 0;
};

TEST_F(FileManTest, StartSetsTheWorkGroupsAndFiveNamedQueues) {
  KSSY::KSPropertyTable* settings = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
  for (const char16_t* key : {u"Core.Resource.HDDFileLoaderWorkGroup", u"Core.Resource.ROMFileLoaderWorkGroup",
                              u"Core.Resource.TaskManagerWorkGroup", u"Core.Resource.PostProcessorWorkGroup"})
    EXPECT_EQ(std::u16string(settings->GetString(key, u"").c_str()), u"3");
  const char* names[] = {"Default", "BackRead_MapHit", "BackRead_MapDefault", "BackRead_MapTpf", "Prefetch"};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_STREQ(FileMan::GetQueue(i)->GetName(), names[i]);
  EXPECT_EQ(FileMan::GetEventQueue(false)->GetPriority(), 100);
  EXPECT_EQ(FileMan::GetEventQueue(true)->GetPriority(), 0);
}

TEST_F(FileManTest, PlainAndDcxFilesArriveInQueueOrderAndFreeTheWaiter) {
  const std::string plain = "plain bytes\n";
  const dcxtest::Bytes text = dcxtest::Text(20000);
  const dcxtest::Bytes packed = dcxtest::Compose(text, "algorithm=deflate;level=6");
  Write("a.bin", plain);
  Write("b.bin.dcx", std::string(packed.begin(), packed.end()));
  std::vector<std::string> order;
  Probe::log = &order;
  FileCapWaiter waiter;
  // Upper case and a backslash: the request is normalised.
  const std::u16string upper = Path("") + u"A.BIN";
  Probe* a = FileMan::Open<Probe>(upper.c_str(), &waiter, 0, 0);
  std::u16string slashed = Path("") + u"B.bin";
  slashed[slashed.size() - 6] = u'\\';
  Probe* b = FileMan::Open<Probe>(slashed.c_str(), &waiter, 0, FileMan::kOpenCompressed);
  EXPECT_EQ(waiter.GetCapsule(), b);
  ASSERT_TRUE(UpdateUntil([&] { return waiter.GetCapsule() == nullptr; }));
  Probe::log = nullptr;
  EXPECT_EQ(a->bytes, plain);
  EXPECT_EQ(b->bytes, std::string(text.begin(), text.end()));
  EXPECT_EQ(a->GetState(), FILECAP_DONE);
  EXPECT_EQ(b->GetState(), FILECAP_DONE);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(FileMan::Find(upper.c_str()), a);
  FileMan::Release(a);
  FileMan::Release(b);
}

TEST_F(FileManTest, OpeningARegisteredNameSharesItWithoutASecondRequest) {
  Write("s.bin", "x");
  Probe* first = Open("s.bin");
  FileCapWaiter waiter;
  const int32_t destroyedBefore = Probe::destroyed;
  Probe* second = Open("S.BIN", &waiter);
  EXPECT_EQ(second, first);
  EXPECT_EQ(Probe::destroyed, destroyedBefore + 1) << "the surplus capsule is destroyed";
  EXPECT_EQ(first->GetRefCount(), 2);
  EXPECT_EQ(waiter.GetCapsule(), first);
  EXPECT_EQ(FileMan::GetQueue(0)->GetCount(), 1);
  ASSERT_TRUE(UpdateUntil([&] { return first->GetState() == FILECAP_DONE; }));
  FileMan::Release(first);
  FileMan::Release(first);
}

TEST_F(FileManTest, IssueWindowsFollowLoadnumAndBatchnum) {
  std::vector<Probe*> caps;
  for (int32_t i = 0; i < 30; ++i) {
    Write("w" + std::to_string(i), "w");
    caps.push_back(Open("w" + std::to_string(i)));
  }
  // Two in front still loading: the first idle entry is at k = 2, not below
  // the batch size, so nothing starts.
  caps[0]->SetState(FILECAP_LOADING);
  caps[1]->SetState(FILECAP_LOADING);
  FileMan::Update();
  for (int32_t i = 2; i < 30; ++i)
    EXPECT_EQ(caps[static_cast<size_t>(i)]->GetState(), FILECAP_IDLE) << i;
  // All idle: one update issues entries 0 to 23.
  caps[0]->SetState(FILECAP_IDLE);
  caps[1]->SetState(FILECAP_IDLE);
  FileMan::Update();
  for (int32_t i = 0; i < 30; ++i)
    EXPECT_EQ(caps[static_cast<size_t>(i)]->GetState() != FILECAP_IDLE, i < 24) << i;
  ASSERT_TRUE(UpdateUntil([&] { return caps.back()->GetState() == FILECAP_DONE; }));
  for (Probe* c : caps)
    FileMan::Release(c);
}

TEST_F(FileManTest, EveryEventCodeEndsOrKeepsTheLoadAsItsClassSays) {
  StopIssuing();
  struct Case {
    int32_t code;
    uint8_t state; // after the update
    bool onLoaded; // handed over (with no bytes)
    bool logged;
    bool ioError;
  };
  const Case cases[] = {
      {1, FILECAP_DONE, true, false, false},        {5, FILECAP_DONE, true, false, false},
      {2, FILECAP_LOADING, false, false, false},    {6, FILECAP_LOADING, false, false, false},
      {-247, FILECAP_LOADING, false, false, false}, {-248, FILECAP_IDLE, false, false, false},
      {-250, FILECAP_IDLE, false, true, false},     {-253, FILECAP_IDLE, false, true, false},
      {-245, FILECAP_DONE, true, true, false},      {-246, FILECAP_DONE, true, true, false},
      {-254, FILECAP_DONE, true, true, false},      {-255, FILECAP_DONE, true, true, false},
      {-256, FILECAP_DONE, true, true, false},      {12345, FILECAP_LOADING, false, false, false},
      {-252, FILECAP_IDLE, false, true, true},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    Probe* cap = Open("never" + std::to_string(n++));
    cap->SetState(FILECAP_LOADING);
    const uint32_t loggedBefore = FileMan::GetInstance()->GetLoggedFailures();
    Inject(cap, c.code);
    FileMan::Update();
    EXPECT_EQ(cap->GetState(), c.state) << c.code;
    EXPECT_EQ(cap->loadedCalls == 1, c.onLoaded) << c.code;
    EXPECT_FALSE(cap->sawData) << c.code;
    EXPECT_EQ(FileMan::GetInstance()->GetLoggedFailures() - loggedBefore, c.logged ? 1u : 0u) << c.code;
    EXPECT_EQ(FileMan::HasIOError(), c.ioError) << c.code;
    EXPECT_EQ(FileMan::HasLoadError(), c.ioError) << c.code;
    // Whatever is left in front must not block the next case.
    if (cap->GetState() != FILECAP_DONE) {
      cap->SetState(FILECAP_LOADED);
      FileMan::Update();
    }
    FileMan::Release(cap);
  }
}

TEST_F(FileManTest, RetriesLogOncePerCapsule) {
  StopIssuing();
  Probe* cap = Open("storm");
  const uint32_t before = FileMan::GetInstance()->GetLoggedFailures();
  for (int32_t i = 0; i < 50; ++i) {
    cap->SetState(FILECAP_LOADING);
    Inject(cap, i % 2 ? -252 : -253);
    FileMan::Update();
    ASSERT_EQ(cap->GetState(), FILECAP_IDLE);
  }
  EXPECT_EQ(FileMan::GetInstance()->GetLoggedFailures() - before, 1u);
  FileMan::Release(cap);
}

TEST_F(FileManTest, ALoadedCapsuleBehindALoadingOneWaitsAndAStillLoadingOneBlocksOnlyItsQueue) {
  StopIssuing();
  Probe* front = Open("front");
  Probe* behind = Open("behind");
  Probe* blocker = Open("blocker", nullptr, 1);
  Probe* other = Open("other", nullptr, 2);
  front->SetState(FILECAP_LOADING);
  behind->SetState(FILECAP_LOADED);
  blocker->SetState(FILECAP_LOADED);
  blocker->stillLoadingFor = 3;
  other->SetState(FILECAP_LOADED);
  FileMan::Update();
  EXPECT_EQ(behind->loadedCalls, 0);
  EXPECT_EQ(other->GetState(), FILECAP_DONE);
  EXPECT_EQ(blocker->loadedCalls, 1);
  FileMan::Update();
  FileMan::Update();
  EXPECT_EQ(blocker->loadedCalls, 3);
  EXPECT_TRUE(blocker->IsQueued());
  FileMan::Update();
  EXPECT_EQ(blocker->GetState(), FILECAP_DONE);
  Inject(front, 1);
  FileMan::Update();
  EXPECT_EQ(front->GetState(), FILECAP_DONE);
  EXPECT_EQ(behind->GetState(), FILECAP_DONE);
  for (Probe* c : {front, behind, blocker, other})
    FileMan::Release(c);
}

TEST_F(FileManTest, ReleasingAQueuedCapsuleDestroysItAtTheHeadWithoutHandingItOver) {
  StopIssuing();
  Probe* loading = Open("loading");
  Probe* idle = Open("idle");
  FileCapWaiter waiter;
  FileMan::GetQueue(0)->AttachWaiter(&waiter, idle);
  loading->SetState(FILECAP_LOADING);
  const int32_t before = Probe::destroyed;
  FileMan::Release(idle);
  EXPECT_TRUE(idle->IsReleaseRequested());
  EXPECT_EQ(FileMan::Find(Path("idle").c_str()), nullptr);
  FileMan::Release(loading);
  FileMan::Update();
  EXPECT_EQ(Probe::destroyed, before) << "the loading head keeps both";
  Inject(loading, 1);
  FileMan::Update();
  EXPECT_EQ(Probe::destroyed, before + 2);
  EXPECT_EQ(waiter.GetCapsule(), nullptr);
  EXPECT_EQ(FileMan::GetQueue(0)->GetCount(), 0);
}

TEST_F(FileManTest, TheDeferredReleaseGivesTheReferenceBackAtTheFlush) {
  Write("late", "l");
  Probe* cap = Open("late");
  ASSERT_TRUE(UpdateUntil([&] { return cap->GetState() == FILECAP_DONE; }));
  DelayDeleteManImp later;
  const int32_t before = Probe::destroyed;
  later.AddRequest(0, cap, &FileMan::ReleaseLater);
  EXPECT_EQ(Probe::destroyed, before);
  later.Flush();
  EXPECT_EQ(Probe::destroyed, before + 1);
  EXPECT_EQ(FileMan::Find(Path("late").c_str()), nullptr);
}

// Records the thread its load callback ran on.
struct CallbackCap : Probe {
  explicit CallbackCap(FileCapWaiter* w) : Probe(w) {}
  static inline std::atomic<int32_t> calls{0};
  static inline std::atomic<bool> onMain{false};
  static inline std::thread::id mainThread;
  static void Opened(void* owner) {
    if (owner) ++calls;
    if (std::this_thread::get_id() == mainThread) onMain = true;
  }
  FileLoadCallback GetLoadCallback() override { return &Opened; }
};

TEST_F(FileManTest, TheLoadCallbackRunsOnALoaderThreadWithTheCapsule) {
  Write("cb", "c");
  CallbackCap::mainThread = std::this_thread::get_id();
  CallbackCap::calls = 0;
  CallbackCap* cap = FileMan::Open<CallbackCap>(Path("cb").c_str(), nullptr, 0, 0);
  ASSERT_TRUE(UpdateUntil([&] { return cap->GetState() == FILECAP_DONE; }));
  EXPECT_EQ(CallbackCap::calls.load(), 1);
  EXPECT_FALSE(CallbackCap::onMain.load());
  EXPECT_EQ(cap->bytes, "c");
  FileMan::Release(cap);
}

// Opens, registers with data and releases other capsules from each of its
// hooks, as bundle capsules do.
struct BundleCap : Probe {
  explicit BundleCap(FileCapWaiter* w) : Probe(w) {}
  static inline std::u16string folder;
  std::vector<FileCap*> children;
  int32_t postRounds = 0;
  void OnLoaded() override {
    Probe::OnLoaded();
    static const char data[] = "inner";
    children.push_back(FileMan::RegisterWithData(
        (folder + u"inner").c_str(), KSNewObject<Probe>(g_MemoryDomainAllocator[MD_MAIN], nullptr), data, 5, 0));
    children.push_back(FileMan::Open<Probe>((folder + u"child").c_str(), nullptr, 0, 0));
    // Opened and given back at once: it leaves at the head later.
    FileMan::Release(FileMan::Open<Probe>((folder + u"dropped").c_str(), nullptr, 0, 0));
    FileMan::AddPostProcess(this);
  }
  bool IsPostProcessDone() override {
    if (++postRounds == 1) {
      // Register and release a sibling that post-processes too.
      FileMan::Release(children.front());
      children.erase(children.begin());
      return false;
    }
    return true;
  }
};

TEST_F(FileManTest, CapsulesOpeningAndReleasingOthersFromTheirHooksDoNotUpsetTheUpdate) {
  Write("bundle", "b");
  Write("child", "c");
  Write("dropped", "d");
  BundleCap::folder = Path("");
  FileCapWaiter waiter;
  BundleCap* bundle = FileMan::Open<BundleCap>(Path("bundle").c_str(), &waiter, 0, 0);
  ASSERT_TRUE(UpdateUntil([&] {
    return waiter.GetCapsule() == nullptr && bundle->children.size() == 1 &&
           bundle->children[0]->GetState() == FILECAP_DONE;
  }));
  EXPECT_EQ(bundle->GetState(), FILECAP_DONE);
  EXPECT_EQ(bundle->postRounds, 2);
  EXPECT_EQ(FileMan::Find(Path("inner").c_str()), nullptr) << "released from the post-process hook";
  ASSERT_TRUE(UpdateUntil([&] { return FileMan::GetQueue(0)->GetCount() == 0; }));
  EXPECT_EQ(FileMan::Find(Path("dropped").c_str()), nullptr);
  for (FileCap* c : bundle->children)
    FileMan::Release(c);
  FileMan::Release(bundle);
}

TEST_F(FileManTest, PrefetchGateOpensAtThe18thSubtractionInGameMode) {
  Write("pre", "p");
  Probe* cap = FileMan::OpenPrefetch<Probe>(Path("pre").c_str(), nullptr);
  EXPECT_TRUE(cap->IsPrefetch());
  EXPECT_EQ(cap->GetQueueIndex(), 4);
  int32_t updates = 0;
  while (cap->GetState() == FILECAP_IDLE && updates < 40) {
    FileMan::SetInGameMode();
    FileMan::Update();
    ++updates;
  }
  // One update re-arms the gate, the next 18 count it down.
  EXPECT_EQ(updates, 19);
  ASSERT_TRUE(UpdateUntil([&] { return cap->GetState() == FILECAP_DONE; }));
  FileMan::Release(cap);
}

// Parsing takes a millisecond of the virtual clock.
struct SlowCap : Probe {
  explicit SlowCap(FileCapWaiter* w) : Probe(w) {}
  void OnLoaded() override {
    Probe::OnLoaded();
    platform::os::AdvanceClock(1000000);
  }
};

TEST_F(FileManTest, InGameHandOverStopsAtTheBudgetFromTheFrameMarkButNotForPrefetch) {
  StopIssuing();
  struct RealClockAfter {
    ~RealClockAfter() { platform::os::SetClockConfig({platform::os::ClockMode::Real, 1.0}); }
  } realClockAfter;
  ASSERT_TRUE(platform::os::SetClockConfig({platform::os::ClockMode::Virtual, 1.0}));
  std::vector<SlowCap*> caps;
  auto openLoaded = [&](int32_t count, int32_t queue) {
    std::vector<SlowCap*> made;
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string path = Path("q" + std::to_string(queue) + "_" + std::to_string(caps.size()));
      SlowCap* cap = queue == 4 ? FileMan::OpenPrefetch<SlowCap>(path.c_str(), nullptr)
                                : FileMan::Open<SlowCap>(path.c_str(), nullptr, queue, 0);
      cap->SetState(FILECAP_LOADED);
      caps.push_back(cap);
      made.push_back(cap);
    }
    return made;
  };
  auto handed = [](const std::vector<SlowCap*>& set) {
    int32_t n = 0;
    for (SlowCap* c : set)
      n += c->loadedCalls;
    return n;
  };
  const std::vector<SlowCap*> q0 = openLoaded(12, 0);
  const std::vector<SlowCap*> q1 = openLoaded(2, 1);
  const std::vector<SlowCap*> q4 = openLoaded(3, 4);
  // No frame mark: a budget of one count; the first capsule spends it, and
  // the later queues wait too. Prefetch has no budget.
  FileMan::SetInGameMode();
  FileMan::Update();
  EXPECT_EQ(handed(q0), 1);
  EXPECT_EQ(handed(q1), 0);
  EXPECT_EQ(handed(q4), 3);
  // Marked 10 ms ago: 95 % of a 60 Hz frame leaves about 5.8 ms, six
  // parses of 1 ms.
  FileMan::MarkFrameStart();
  platform::os::AdvanceClock(10000000);
  FileMan::SetInGameMode();
  FileMan::Update();
  EXPECT_EQ(handed(q0), 7);
  EXPECT_EQ(handed(q1), 0);
  // Marked just now: room for the rest.
  FileMan::StampFrameTime();
  FileMan::SetInGameMode();
  FileMan::Update();
  EXPECT_EQ(handed(q0), 12);
  EXPECT_EQ(handed(q1), 2);
  for (SlowCap* c : caps)
    FileMan::Release(c);
}

TEST_F(FileManTest, LoaderPauseFollowsDebugPauseThenMovieRequests) {
  FileMan* man = FileMan::GetInstance();
  FileMan::RequestLoaderThrottle();
  FileMan::Update();
  EXPECT_EQ(man->GetLoaderPause(), FileMan::kMoviePause);
  FileMan::Update();
  EXPECT_EQ(man->GetLoaderPause(), 0) << "off in the first update without a request";
  man->debugPause = 300;
  FileMan::RequestLoaderThrottle();
  FileMan::Update();
  EXPECT_EQ(man->GetLoaderPause(), 300);
  man->debugPause = -1;
  FileMan::Update();
  EXPECT_EQ(man->GetLoaderPause(), 0);
}

TEST_F(FileManTest, ShutdownWithLoadsInFlightGivesTheHeapsBack) {
  for (int32_t i = 0; i < 40; ++i)
    Write("f" + std::to_string(i), std::string(4096, 'f'));
  std::vector<Probe*> caps;
  FileCapWaiter waiter;
  for (int32_t i = 0; i < 40; ++i)
    caps.push_back(Open("f" + std::to_string(i), &waiter, i % 4));
  FileMan::Update();
  for (Probe* c : caps)
    FileMan::Release(c);
  FileMan::Destroy();
  EXPECT_EQ(waiter.GetCapsule(), nullptr);
  EXPECT_EQ(InUse(MD_MAIN), mainBefore_);
  EXPECT_EQ(InUse(MD_INGAME), ingameBefore_);
  FileMan::Create(); // for TearDown
}

TEST_F(FileManTest, AStuckLoadIsDroppedAtTheDrainBound) {
  StopIssuing();
  Probe* stuck = Open("stuck");
  FileCapWaiter waiter;
  FileMan::GetQueue(0)->AttachWaiter(&waiter, stuck);
  stuck->SetState(FILECAP_LOADING);
  FileMan::Release(stuck);
  FileMan::GetInstance()->SetDrainBound(50);
  const int32_t before = Probe::destroyed;
  FileMan::Destroy();
  EXPECT_EQ(Probe::destroyed, before + 1);
  EXPECT_EQ(waiter.GetCapsule(), nullptr);
  FileMan::Create();
}

TEST_F(FileManTest, CapsulesStillHeldAtShutdownAreKeptNotFreed) {
  Write("held", "h");
  Probe* done = Open("held");
  ASSERT_TRUE(UpdateUntil([&] { return done->GetState() == FILECAP_DONE; }));
  StopIssuing();
  FileCapWaiter waiter;
  Probe* queued = Open("queued", &waiter);
  const int32_t before = Probe::destroyed;
  FileMan::Destroy();
  EXPECT_EQ(Probe::destroyed, before) << "the holders' pointers stay good";
  EXPECT_EQ(waiter.GetCapsule(), nullptr);
  EXPECT_EQ(done->bytes, "h");
  KSDeleteObject(done);
  KSDeleteObject(queued);
  FileMan::Create();
}

TEST_F(FileManTest, MisusePanicsWithAMessage) {
  ScopedPanicMode panics;
  struct Case {
    const char* what;
    const char16_t* path;
    int32_t queue;
    const char* expected;
  };
  const Case cases[] = {
      {"queue 5", u"/x", 5, "outside 0 to 4"},
      {"queue -1", u"/x", -1, "outside 0 to 4"},
      {"null path", nullptr, 0, "null path"},
      {"empty path", u"", 0, "empty path"},
  };
  for (const Case& c : cases) {
    const std::string message = PanicMessageOf([&] { FileMan::Open<Probe>(c.path, nullptr, c.queue, 0); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
  }
  EXPECT_NE(PanicMessageOf([] { FileMan::Create(); }).find("second file manager"), std::string::npos);
}

#ifndef NDEBUG
TEST_F(FileManTest, EntryPointsRefuseOtherThreads) {
  Probe* held = Open("held");
  struct Case {
    const char* entry;
    void (*call)(FileCap* capsule);
  };
  const Case cases[] = {
      {"Update", [](FileCap*) { FileMan::Update(); }},
      {"DrainLoadEvents", [](FileCap*) { FileMan::DrainLoadEvents(); }},
      {"MarkFrameStart", [](FileCap*) { FileMan::StampFrameTime(); }},
      {"SetInGameMode", [](FileCap*) { FileMan::SetInGameMode(); }},
      {"RequestLoaderThrottle", [](FileCap*) { FileMan::RequestLoaderThrottle(); }},
      {"Open", [](FileCap*) { FileMan::Open<Probe>(u"/elsewhere", nullptr, 0, 0); }},
      {"Register", [](FileCap* c) { FileMan::Register(u"/elsewhere", c); }},
      {"RegisterWithData", [](FileCap* c) { FileMan::RegisterWithData(u"/elsewhere", c, "x", 1, 0); }},
      {"Find", [](FileCap*) { FileMan::Find(u"/elsewhere"); }},
      {"Release", [](FileCap* c) { FileMan::Release(c); }},
      {"AddPostProcess", [](FileCap* c) { FileMan::AddPostProcess(c); }},
      {"Create", [](FileCap*) { FileMan::Create(); }},
      {"Destroy", [](FileCap*) { FileMan::Destroy(); }},
  };
  for (const Case& c : cases) {
    std::string message;
    std::thread other([&] { message = PanicMessageOf([&] { c.call(held); }); });
    other.join();
    EXPECT_NE(message.find(std::string("FileMan::") + c.entry + " called off the main thread"), std::string::npos)
        << c.entry << ": " << message;
  }
  // Nothing was touched on the way.
  EXPECT_EQ(held->GetRefCount(), 1);
  EXPECT_EQ(FileMan::GetQueue(0)->GetCount(), 1);
  ASSERT_NE(FileMan::GetInstance(), nullptr);
  FileMan::Release(held);
}

// The game's main thread is the one that made the file manager, which need
// not be the process's first.
TEST(FileManThreadTest, TheCreatingThreadIsTheMainThread) {
  std::string message = "not run";
  std::thread program([&] {
    message = PanicMessageOf([] {
      FileMan::Create();
      FileMan::Release(FileMan::Open<Probe>(u"/nowhere/x", nullptr, 0, 0));
      FileMan::Update();
      FileMan::Destroy();
    });
  });
  program.join();
  EXPECT_EQ(message, "");
  EXPECT_EQ(FileMan::GetInstance(), nullptr);
}

// A program run on a thread of its own and torn down by the thread that
// waited for it: once the main thread has ended, the next caller takes its
// place, and the check holds for it.
TEST(FileManThreadTest, WhenTheMainThreadEndsTheNextCallerTakesItsPlace) {
  std::thread([] { FileMan::Create(); }).join();
  ASSERT_NE(FileMan::GetInstance(), nullptr);
  EXPECT_EQ(PanicMessageOf([] { FileMan::Update(); }), "");
  std::string message;
  std::thread([&] { message = PanicMessageOf([] { FileMan::Update(); }); }).join();
  EXPECT_NE(message.find("FileMan::Update called off the main thread"), std::string::npos) << message;
  FileMan::Destroy();
}
#endif

TEST(FileManSlotTest, TheRootCreatesUpdatesAndDestroysTheFileManager) {
  ASSERT_NE(GetResManSlot(ResManSlot::FileMan), nullptr);
  ASSERT_EQ(FileMan::GetInstance(), nullptr);
  ResMan::CreateUnder(nullptr);
  ASSERT_NE(FileMan::GetInstance(), nullptr);
  FileMan::RequestLoaderThrottle();
  ResMan::Update();
  EXPECT_EQ(FileMan::GetInstance()->GetLoaderPause(), FileMan::kMoviePause) << "the root ran the update";
  ResMan::Destroy();
  EXPECT_EQ(FileMan::GetInstance(), nullptr);
}

} // namespace

} // namespace file_man_test
