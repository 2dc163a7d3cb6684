#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/request/KSResourceFileHandle.h"
#include "engine/resource/request/KSResourceFileLoadEvent.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/request/KSResourceInfoOwner.h"
#include "engine/resource/request/KSResourceOutputBufferHost.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using KSRS::KSResourceFileHandle;
using KSRS::KSResourceInfo;
using KSRS::KSResourceKey;

// Stands in for the resource manager: lends one info, takes it back once
// both the client and the task side are finished, and counts what it is told.
class FakeManager : public KSRS::KSResourceInfoOwner {
public:
  FakeManager() : info(this) {}

  KSResourceInfo* Lend(const char16_t* path) {
    info.Reset();
    key = KSResourceKey{path, 0, 0, &info};
    info.SetKey(key);
    lent = true;
    return &info;
  }

  void ReleaseResourceInfo(KSResourceInfo* released) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++releases;
    if (!released->IsTaskDone()) ++cancels;
    released->MarkClientReleased();
    ReturnLocked(released);
  }
  void TaskDone(KSResourceInfo* done) {
    std::lock_guard<std::mutex> guard(mutex);
    done->MarkTaskDone();
    ReturnLocked(done);
  }
  void ReturnResourceInfo(KSResourceInfo* item) override {
    std::lock_guard<std::mutex> guard(mutex);
    ReturnLocked(item);
  }
  KSResourceInfo* FindResourceInfo(const KSResourceKey& wanted) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (!lent || wanted.info != &info || wanted.path != key.path) return nullptr;
    info.AddRef();
    return &info;
  }
  void NotifyBufferReleased(KSKR::KSAllocator* allocator, uint64_t size) override {
    ++notifications;
    lastAllocator = allocator;
    lastSize = size;
  }

  KSResourceInfo info;
  KSResourceKey key;
  bool lent = false;
  int32_t releases = 0;
  int32_t cancels = 0;
  int32_t returns = 0;
  std::atomic<int32_t> notifications{0};
  KSKR::KSAllocator* lastAllocator = nullptr;
  uint64_t lastSize = 0;
  std::mutex mutex;

private:
  void ReturnLocked(KSResourceInfo* item) {
    if (!item->IsTaskDone() || !item->IsClientReleased() || item->IsReferenced() || !lent) return;
    lent = false;
    ++returns;
    item->FreeBuffer();
  }
};

class BufferHost : public KSRS::KSResourceOutputBufferHost {
public:
  void ReturnStreamBuffer(void* buffer) override { returned.push_back(buffer); }
  std::vector<void*> returned;
};

void* NewData(uint64_t size) { return KSGetRuntimeHeapAllocator()->AllocateAligned(size, 128); }

TEST(KSResourceInfoTest, GetBufferOnALoadingResourceFollowsTheMode) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  manager.info.MarkLoading();

  EXPECT_EQ(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED), nullptr);
  EXPECT_EQ(manager.info.GetLockCount(), 0);
  EXPECT_EQ(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_ANY), nullptr);
  EXPECT_EQ(manager.info.GetLockCount(), 1);
  handle.ReleaseBuffer();
  EXPECT_EQ(manager.info.GetLockCount(), 0);
  // An unmatched release does not wrap the count.
  handle.ReleaseBuffer();
  EXPECT_EQ(manager.info.GetLockCount(), 0);
}

TEST(KSResourceInfoTest, TheWaitingModeReturnsTheDataOnceTheTaskIsDone) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  manager.info.MarkLoading();
  void* data = NewData(64);
  std::atomic<void*> seen{nullptr};
  std::thread client([&] { seen = handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_WAIT); });
  manager.info.SetBuffer(data, 64, KSGetRuntimeHeapAllocator());
  manager.info.MarkDone(true);
  client.join();
  EXPECT_EQ(seen.load(), data);
  EXPECT_EQ(handle.GetBufferSize(), 64u);
  handle.ReleaseBuffer();
  manager.TaskDone(&manager.info);
  handle.Reset();
  EXPECT_EQ(manager.returns, 1);
  EXPECT_EQ(manager.notifications, 1);
}

TEST(KSResourceInfoTest, BoundedWaitGivesUpOnAResourceThatNeverFinishes) {
  FakeManager manager;
  manager.Lend(u"a:/x");
  EXPECT_FALSE(manager.info.WaitDone(3000));
  manager.info.MarkDone(false);
  EXPECT_TRUE(manager.info.WaitDone(0));
  EXPECT_FALSE(manager.info.IsLoaded());
}

TEST(KSResourceInfoTest, AutoReleaseFreesAtTheLastBufferRelease) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  void* data = NewData(32);
  manager.info.SetBuffer(data, 32, 48, KSGetRuntimeHeapAllocator());
  manager.info.MarkDone(true);
  manager.info.SetAutoRelease(true);

  EXPECT_EQ(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED), data);
  EXPECT_EQ(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED), data);
  handle.ReleaseBuffer();
  EXPECT_EQ(manager.notifications, 0);
  EXPECT_TRUE(handle.HasData());
  handle.ReleaseBuffer();
  EXPECT_EQ(manager.notifications, 1);
  EXPECT_EQ(manager.lastSize, 48u);
  EXPECT_EQ(manager.lastAllocator, KSGetRuntimeHeapAllocator());
  EXPECT_FALSE(handle.HasData());
  EXPECT_EQ(handle.GetBufferSize(), 0u);
}

TEST(KSResourceInfoTest, ReleasingWhileLoadingCancelsAndReturnsOnlyAfterTheTask) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  KSResourceFileHandle second(handle);
  manager.info.MarkLoading();
  handle.Reset();
  EXPECT_EQ(manager.releases, 0);
  second.Reset();
  EXPECT_EQ(manager.releases, 1);
  EXPECT_EQ(manager.cancels, 1);
  EXPECT_TRUE(manager.info.IsReleased());
  EXPECT_EQ(manager.returns, 0);

  manager.info.SetBuffer(NewData(16), 16, KSGetRuntimeHeapAllocator());
  manager.info.MarkDone(true);
  manager.TaskDone(&manager.info);
  EXPECT_EQ(manager.returns, 1);
  EXPECT_EQ(manager.notifications, 1);
}

TEST(KSResourceInfoTest, ReleasingAfterTheTaskFreesOnlyOwnedData) {
  for (const bool notOwned : {false, true}) {
    FakeManager manager;
    KSResourceFileHandle handle(manager.Lend(u"a:/x"));
    alignas(16) static uint8_t callerBuffer[16];
    void* data = notOwned ? static_cast<void*>(callerBuffer) : NewData(16);
    if (notOwned) manager.info.MarkNotOwned();
    manager.info.SetBuffer(data, 16, KSGetRuntimeHeapAllocator());
    manager.info.MarkDone(true);
    manager.TaskDone(&manager.info);
    EXPECT_EQ(manager.returns, 0);
    handle.Reset();
    EXPECT_EQ(manager.cancels, 0) << notOwned;
    EXPECT_EQ(manager.returns, 1) << notOwned;
    EXPECT_EQ(manager.notifications, notOwned ? 0 : 1) << notOwned;
  }
}

TEST(KSResourceInfoTest, AssigningTheSameInfoLeavesTheCountAlone) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  KSResourceFileHandle same(handle);
  ASSERT_EQ(manager.info.GetReferenceCount(), 2);
  KSResourceFileHandle& alias = handle;
  handle = alias;
  handle = same;
  EXPECT_EQ(manager.info.GetReferenceCount(), 2);
  EXPECT_TRUE(handle == same);

  KSResourceFileHandle empty;
  KSResourceFileHandle copiedEmpty(empty);
  EXPECT_FALSE(copiedEmpty.IsValid());
  EXPECT_EQ(copiedEmpty.GetBuffer(KSRS::KS_RESOURCE_BUFFER_WAIT), nullptr);
  EXPECT_EQ(copiedEmpty.GetBufferSize(), 0u);
  EXPECT_EQ(copiedEmpty.GetTypeByte(), 0);
  EXPECT_EQ(copiedEmpty.GetKey().info, nullptr);
  EXPECT_FALSE(copiedEmpty.HasData());
  copiedEmpty.Cancel();
  copiedEmpty.ReleaseBuffer();

  same = empty;
  EXPECT_EQ(manager.info.GetReferenceCount(), 1);
  EXPECT_EQ(manager.releases, 0);
}

TEST(KSResourceInfoTest, CancelSetsTheInfoFlagForTheTask) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  EXPECT_FALSE(manager.info.IsCancelled());
  handle.Cancel();
  EXPECT_TRUE(manager.info.IsCancelled());
  manager.info.Reset();
  EXPECT_FALSE(manager.info.IsCancelled());
}

TEST(KSResourceInfoTest, FileEventsHoldTheInfoTheirKeyStillNames) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  int owner = 0;
  {
    KSRS::KSResourceFileLoadEvent event(manager.key, KSRS::KS_RESOURCE_RESULT_LOADED, &owner, &manager);
    EXPECT_EQ(event.GetHandle().GetInfo(), &manager.info);
    EXPECT_EQ(manager.info.GetReferenceCount(), 2);
    KSRS::KSResourceFileLoadEvent copy(event);
    EXPECT_EQ(manager.info.GetReferenceCount(), 3);
  }
  EXPECT_EQ(manager.info.GetReferenceCount(), 1);

  // A stale key: the info went back to the pool and serves another path.
  const KSResourceKey stale = manager.key;
  handle.Reset();
  manager.TaskDone(&manager.info);
  manager.Lend(u"a:/other");
  KSRS::KSResourceFileLoadEvent event(stale, KSRS::KS_RESOURCE_RESULT_TERMINATED, &owner, &manager);
  EXPECT_FALSE(event.GetHandle().IsValid());
  EXPECT_EQ(event.GetResult(), KSRS::KS_RESOURCE_RESULT_TERMINATED);
  EXPECT_EQ(event.GetOwner(), &owner);
  KSResourceKey out;
  event.GetKey(&out);
  EXPECT_EQ(out.path, stale.path);
}

TEST(KSResourceInfoTest, AnEventHoldingTheInfoDelaysItsReturn) {
  FakeManager manager;
  KSResourceFileHandle handle(manager.Lend(u"a:/x"));
  manager.info.MarkLoading();
  handle.Reset();
  ASSERT_EQ(manager.releases, 1);
  // The task posts its completion after the client let go; the event's
  // handle keeps the info from going back while the task finishes.
  manager.info.SetBuffer(NewData(8), 8, KSGetRuntimeHeapAllocator());
  manager.info.MarkDone(true);
  {
    KSRS::KSResourceFileLoadEvent event(manager.key, KSRS::KS_RESOURCE_RESULT_LOADED, nullptr, &manager);
    ASSERT_TRUE(event.GetHandle().IsValid());
    manager.TaskDone(&manager.info);
    EXPECT_EQ(manager.returns, 0);
    EXPECT_TRUE(event.GetHandle().HasData());
  }
  EXPECT_EQ(manager.returns, 1);
  EXPECT_EQ(manager.releases, 1);
  EXPECT_EQ(manager.notifications, 1);
}

TEST(KSResourceInfoTest, OutputBuffersGoBackToTheirHost) {
  FakeManager manager;
  BufferHost host;
  KSResourceFileHandle handle(manager.Lend(u"a:/stream"));
  manager.info.SetStreamQueue(&host);
  int a = 0, b = 0, c = 0;
  manager.info.PushOutputBuffer(&a, 10);
  manager.info.PushOutputBuffer(&b, 20);
  manager.info.PushOutputBuffer(&c, 30);
  EXPECT_EQ(handle.GetBufferSize(), 10u);
  EXPECT_EQ(manager.info.LockData(), &a);
  manager.info.UnlockData();
  manager.info.FreeBuffer();
  EXPECT_EQ(host.returned, std::vector<void*>{&a});
  EXPECT_EQ(manager.info.GetData(), &b);
  handle.Reset();
  EXPECT_EQ(host.returned, (std::vector<void*>{&a, &b, &c}));
  EXPECT_TRUE(manager.info.IsNotOwned());
  EXPECT_FALSE(manager.info.HasOutputBuffer());
}

TEST(KSResourceInfoTest, ABrokenStreamTaskStops) {
  FakeManager manager;
  manager.Lend(u"a:/stream");
  manager.info.PushOutputBuffer(nullptr, 4);
  EXPECT_EQ(PanicMessageOf([&] { manager.info.FreeBuffer(); }), "OutputBuffer is NULL...");
  manager.Lend(u"a:/stream");
  int a = 0;
  manager.info.PushOutputBuffer(&a, 4);
  EXPECT_EQ(PanicMessageOf([&] { manager.info.FreeBuffer(); }), "OutputBuffer Host is NULL...");
  manager.info.Reset();
}

TEST(KSResourceInfoTest, TheLockCountStopsBeforeItWraps) {
  FakeManager manager;
  manager.Lend(u"a:/x");
  for (int i = 0; i < 255; ++i)
    manager.info.LockData();
  EXPECT_EQ(PanicMessageOf([&] { manager.info.LockData(); }), "Too many buffer locks...");
  EXPECT_EQ(manager.info.GetLockCount(), 255);
}

TEST(KSResourceInfoTest, ConcurrentCopiesReleaseTheInfoExactlyOnce) {
  FakeManager manager;
  KSResourceFileHandle origin(manager.Lend(u"a:/x"));
  manager.info.MarkLoading();
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::atomic<int32_t> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    KSResourceFileHandle mine(origin);
    threads.emplace_back([&ready, mine]() mutable {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < 2000; ++i) {
        KSResourceFileHandle copy(mine);
        KSResourceFileHandle other;
        other = copy;
        other.GetBuffer(KSRS::KS_RESOURCE_BUFFER_ANY);
        other.ReleaseBuffer();
      }
      mine.Reset();
    });
  }
  origin.Reset();
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(manager.releases, 1);
  EXPECT_EQ(manager.info.GetReferenceCount(), 0);
  EXPECT_EQ(manager.info.GetLockCount(), 0);
}

// Lends its one info again the moment it comes back, as a busy pool does, to
// a new client that holds one reference.
class RelendingManager : public KSRS::KSResourceInfoOwner {
public:
  RelendingManager() : info(this) {}

  void Lend() {
    info.Reset();
    info.SetKey(KSResourceKey{u"a:/x", 0, 0, &info});
    info.AddRef();
    ++lendings;
  }
  void ReleaseResourceInfo(KSResourceInfo* released) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++releases;
    released->MarkClientReleased();
    ReturnLocked(released);
  }
  void ReturnResourceInfo(KSResourceInfo* item) override {
    std::lock_guard<std::mutex> guard(mutex);
    ReturnLocked(item);
  }
  KSResourceInfo* FindResourceInfo(const KSResourceKey&) override { return nullptr; }

  KSResourceInfo info;
  int32_t releases = 0;
  int32_t lendings = 0;
  std::mutex mutex;

private:
  void ReturnLocked(KSResourceInfo* item) {
    if (!item->IsTaskDone() || !item->IsClientReleased() || item->IsReferenced()) return;
    Lend();
  }
};

// The client's handle and a second reference (an event's) go at once, the
// task side being done: whichever release comes second must not take the
// info lent anew for its own and release it a second time.
TEST(KSResourceInfoTest, RacingReleasesNeverReleaseTheNextLending) {
  RelendingManager manager;
  manager.Lend();
  constexpr int kRounds = 10000;
  std::atomic<int> round{0};
  std::atomic<int> arrived{0};
  auto releaser = [&] {
    for (int r = 1; r <= kRounds; ++r) {
      while (round.load() < r)
        std::this_thread::yield();
      manager.info.Release();
      arrived.fetch_add(1);
    }
  };
  std::thread first(releaser), second(releaser);
  int32_t stray = 0;
  for (int r = 1; r <= kRounds; ++r) {
    // One reference from the lending, one more for the second releaser.
    manager.info.AddRef();
    manager.info.MarkTaskDone();
    const int32_t lendingsBefore = manager.lendings;
    round.store(r);
    while (arrived.load() < 2 * r)
      std::this_thread::yield();
    std::lock_guard<std::mutex> guard(manager.mutex);
    if (manager.lendings != lendingsBefore + 1 || manager.info.GetReferenceCount() != 1 ||
        manager.info.IsClientReleased())
      ++stray;
  }
  first.join();
  second.join();
  EXPECT_EQ(stray, 0);
  EXPECT_EQ(manager.releases, kRounds);
}

} // namespace
