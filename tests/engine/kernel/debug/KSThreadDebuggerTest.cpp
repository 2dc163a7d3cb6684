// The thread debugger: its life cycle and heap, its records and every kind of
// report it makes. Each thread of a scenario is a worker that runs the hooks
// it is given and waits for the next step, so the order of events is fixed.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/debug/KSDebugHeap.h"
#include "engine/kernel/debug/KSDebuggerSwitches.h"
#include "engine/kernel/debug/KSThreadDebugger.h"
#include "platform/os/thread/Thread.h"
#include "tests/engine/kernel/debug/DebuggerTestHooks.h"
#include "tests/engine/runtime/RuntimeFixture.h"
#include "tests/support/HeapTestTools.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using debugger_test::PointerText;
using debugger_test::ScopedThreadSource;
using debugger_test::ThreadIdText;
using KSKR::KSThreadDebugger;

// A thread that runs one step at a time on request.
class Worker {
public:
  Worker() : thread_([this] { Loop(); }) {
    Run([this] { id_ = platform::os::CurrentThreadId(); });
  }
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Run(std::function<void()> step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = std::move(step);
    wake_.notify_all();
    done_.wait(lock, [this] { return !step_; });
  }
  uint32_t Id() const { return id_; }

private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || step_; });
      if (!step_) return;
      step_();
      step_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> step_;
  bool stopping_ = false;
  uint32_t id_ = 0;
  std::thread thread_;
};

std::string Decimal(uint32_t value) { return std::to_string(value); }

class ThreadDebuggerTest : public ::testing::Test {
protected:
  void SetUp() override {
    debugger_test::ResetDebuggerState();
    KSSetThreadDebuggerEnabled(true);
    source_.emplace([this] {
      KSKR::KSThreadDebuggerMemorySource source{};
      source.userData = this;
      source.reportCallback = &ThreadDebuggerTest::Receive;
      return source;
    });
    debugger = KSGetThreadDebugger();
    ASSERT_NE(debugger, nullptr);
    main = platform::os::CurrentThreadId();
  }
  void TearDown() override {
    source_.reset();
    debugger_test::ResetDebuggerState();
  }

  static void Receive(void* userData, const char* text) {
    auto* test = static_cast<ThreadDebuggerTest*>(userData);
    test->reports.push_back(text);
    if (test->onReport) test->onReport();
  }

  // The single report made since the last call.
  std::string TakeReport() {
    EXPECT_EQ(reports.size(), 1u);
    std::string report = reports.empty() ? "" : reports.back();
    reports.clear();
    return report;
  }

  KSThreadDebugger* debugger = nullptr;
  uint32_t main = 0;
  std::vector<std::string> reports;
  std::function<void()> onReport;

private:
  std::optional<ScopedThreadSource> source_;
};

// Three objects to lock, as addresses the debugger keys its records by.
int g_x;
int g_y;
int g_z;

TEST(ThreadDebuggerSwitchTest, EverythingIsOffUntilSomeoneEnablesIt) {
  debugger_test::ResetDebuggerState();
  EXPECT_FALSE(KSIsThreadDebuggerEnabled());
  EXPECT_STREQ(KSGetThreadDebuggerThreadName(1).text, "<ThreadDebugger disabled>");
  EXPECT_EQ(PanicMessageOf([] { KSGetThreadDebugger(); }),
            "Logical error. Default thread debugger configuration called while it is disabled.");
  EXPECT_EQ(KSPeekThreadDebugger(), nullptr);
  KSShutdownThreadDebugger();
  EXPECT_EQ(KSPeekThreadDebugger(), nullptr);
}

TEST_F(ThreadDebuggerTest, ItLivesOnTheMemoryDebuggersHeapAndNamesItsCreator) {
  EXPECT_EQ(KSGetThreadDebugger(), debugger);
  EXPECT_EQ(debugger->GetHeap(), KSGetMemoryDebuggerHeap());
  EXPECT_TRUE(KSIsMemoryDebuggerHeapConfigured());
  EXPECT_STREQ(debugger->GetThreadName(main).text, "Main Thread");
  EXPECT_STREQ(KSGetThreadDebuggerThreadName(main).text, "Main Thread");

  KSShutdownThreadDebugger();
  EXPECT_EQ(KSPeekThreadDebugger(), nullptr);
  EXPECT_FALSE(KSIsThreadDebuggerEnabled());
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
  EXPECT_STREQ(KSGetThreadDebuggerThreadName(main).text, "<ThreadDebugger disabled>");
}

struct OwnBuffer {
  static inline std::vector<void*> released;
  static void Released(void* block) { released.push_back(block); }
};

TEST_F(ThreadDebuggerTest, WithoutTheSharedHeapItUsesItsOwnOverTheGivenBlock) {
  KSDestroyThreadDebugger();
  KSSetDebuggerHeapShared(false);
  heap_test::Buffer buffer(256 * 1024);
  OwnBuffer::released.clear();
  ScopedThreadSource own([&] {
    KSKR::KSThreadDebuggerMemorySource source{};
    source.memorySize = 256 * 1024;
    source.memoryBlock = buffer.At(0);
    source.releaseCallback = &OwnBuffer::Released;
    return source;
  });
  KSThreadDebugger* separate = KSGetThreadDebugger();
  ASSERT_NE(separate, nullptr);
  EXPECT_EQ(separate->GetHeap(), KSGetThreadDebuggerHeap());
  EXPECT_EQ(separate->GetHeap()->GetHeapId(), 1028);
  EXPECT_FALSE(separate->GetHeap()->IsUsingRuntimeHeap());
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
  EXPECT_GT(separate->GetHeap()->GetAllocatedBlockCount(), 0u);

  KSDestroyThreadDebugger();
  EXPECT_FALSE(KSGetThreadDebuggerHeap()->IsInitialized());
  ASSERT_EQ(OwnBuffer::released.size(), 1u);
  EXPECT_EQ(OwnBuffer::released[0], buffer.At(0));
}

TEST_F(ThreadDebuggerTest, ASizeWithoutABlockCreatesNothing) {
  KSDestroyThreadDebugger();
  KSSetDebuggerHeapShared(false);
  ScopedThreadSource broken([] {
    KSKR::KSThreadDebuggerMemorySource source{};
    source.memorySize = 4096;
    return source;
  });
  EXPECT_EQ(PanicMessageOf([] { KSGetThreadDebugger(); }), "GetThreadDebuggerMemorySource() returned NULL buffer.");
  EXPECT_EQ(KSPeekThreadDebugger(), nullptr);
  EXPECT_FALSE(KSGetThreadDebuggerHeap()->IsInitialized());
}

TEST_F(ThreadDebuggerTest, NamesAreCutTo31CharactersAndMissingOnesAreNoName) {
  const std::string longName(40, 'n');
  EXPECT_TRUE(debugger->SetThreadName(500, longName.c_str()));
  EXPECT_EQ(std::string(debugger->GetThreadName(500).text), longName.substr(0, 31));
  EXPECT_STREQ(debugger->GetThreadName(501).text, "No name");
  debugger->OnThreadCreated(502, nullptr, 0);
  EXPECT_STREQ(debugger->GetThreadName(502).text, "No name");
  EXPECT_TRUE(debugger->SetThreadName(502, nullptr));
  EXPECT_STREQ(debugger->GetThreadName(502).text, "No name");
  EXPECT_TRUE(reports.empty());
}

TEST_F(ThreadDebuggerTest, ThreadsAreRegisteredOnce) {
  debugger->SetThreadName(600, "Loader");
  debugger->OnThreadCreated(600, nullptr, 0);
  EXPECT_EQ(TakeReport(), "Detected thread ID confliction\nThread ID : 600 <Loader>\n");
  debugger->OnThreadDestroyed(600);
  EXPECT_TRUE(reports.empty());
  debugger->OnThreadDestroyed(600);
  EXPECT_EQ(TakeReport(), "Tried todestroy nonexistent thread\nThread : 600\n");
}

TEST_F(ThreadDebuggerTest, LockingAnExclusiveObjectTwiceIsReported) {
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, "Mutex.cpp", 10);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_SHARED, &g_y, 0, 0, "Lock.cpp", 20);
  for (const void* object : {static_cast<const void*>(&g_x), static_cast<const void*>(&g_y)}) {
    debugger->OnLockBegin(object, -1, "a.cpp", 1);
    debugger->OnLocked(object, true, "a.cpp", 1);
  }
  EXPECT_TRUE(reports.empty());

  const std::string pointerForm = "Tried tolock same sync-obj multiply\nThread   : " + ThreadIdText(main) +
                                  " <Main Thread>\nSync-Obj : " + PointerText(&g_x) + "\n";
  debugger->OnLockBegin(&g_x, -1, "a.cpp", 2);
  EXPECT_EQ(TakeReport(), pointerForm);
  debugger->OnTryLockBegin(&g_x);
  EXPECT_EQ(TakeReport(), pointerForm);
  debugger->OnTryLockBegin(&g_x, "a.cpp", 3);
  EXPECT_EQ(TakeReport(), pointerForm);
  debugger->OnTryLockSharedBegin(&g_x);
  EXPECT_EQ(TakeReport(), "Tried tolock same sync-obj multiply\nThread   : " + Decimal(main) +
                              " <Main Thread>\nSync-Obj : " + PointerText(&g_x) + "\n");

  // The shared kind may be taken again by its holder.
  debugger->OnLockBegin(&g_y, -1, "a.cpp", 4);
  debugger->OnLocked(&g_y, true, "a.cpp", 4);
  debugger->OnTryLockBegin(&g_y);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(debugger->GetLockCount(&g_y), 2);

  // Once unlocked, locking again is fine.
  debugger->OnUnlockBegin(&g_x);
  debugger->OnUnlocked(&g_x);
  EXPECT_EQ(debugger->GetLockCount(&g_x), 0);
  debugger->OnLockBegin(&g_x, -1, "a.cpp", 5);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ThreadDebuggerTest, UnknownObjectsAreReported) {
  const std::string caller = " <Main Thread>\nSync-Obj : " + PointerText(&g_z) + "\n";
  struct Case {
    std::function<void(KSThreadDebugger*)> hook;
    std::string report;
  };
  const Case cases[] = {
      {[](KSThreadDebugger* d) { d->CheckSyncObject(&g_z); },
       "Tried tomanupulate nonexistent sync obj\nThread   : " + ThreadIdText(main) + caller},
      {[](KSThreadDebugger* d) { d->OnLockBegin(&g_z, -1, nullptr, 0); },
       "Tried tolock nonexistent sync object\nThread   : " + ThreadIdText(main) + caller},
      {[](KSThreadDebugger* d) { d->OnTryLockBegin(&g_z); },
       "Tried tolock nonexistent sync object\nThread   : " + ThreadIdText(main) + caller},
      {[](KSThreadDebugger* d) { d->OnTryLockSharedBegin(&g_z); },
       "Tried tolock nonexistent sync object\nThread   : " + Decimal(main) + caller},
      {[](KSThreadDebugger* d) { d->OnUnlockBegin(&g_z); },
       "Tried tounlock nonexistent sync object\nThread   : " + Decimal(main) + caller},
      {[](KSThreadDebugger* d) { d->OnSemaphoreReleaseBegin(&g_z); },
       "Tried torelease nonexistent semaphore\nThread   : " + ThreadIdText(main) + caller},
  };
  for (const Case& c : cases) {
    c.hook(debugger);
    EXPECT_EQ(TakeReport(), c.report);
  }
  // The after-hooks of an unknown object record nothing and report nothing.
  debugger->OnLocked(&g_z, true, nullptr, 0);
  debugger->OnUnlocked(&g_z);
  debugger->OnSemaphoreReleased(&g_z, 1);
  debugger->OnSyncObjectDestroyed(&g_z, nullptr, 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ThreadDebuggerTest, UnlockingWhatTheThreadDoesNotHoldIsReported) {
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, "Mutex.cpp", 10);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_COUNTED, &g_y, 0, 0, "Semaphore.cpp", 11);
  debugger->OnUnlockBegin(&g_x);
  EXPECT_EQ(TakeReport(), "Tried tounlock sync-obj isn't locked\nThread   : " + Decimal(main) +
                              " <Main Thread>\nSync-Obj : " + PointerText(&g_x) + "\n");
  // Only holders are tracked for that; a counted object has none.
  debugger->OnUnlockBegin(&g_y);
  EXPECT_TRUE(reports.empty());

  Worker other;
  other.Run([&] { debugger->OnUnlockBegin(&g_x); });
  EXPECT_TRUE(reports.empty()) << "an unregistered thread holds nothing to compare";
}

TEST_F(ThreadDebuggerTest, CountsFollowLocksSharedLocksAndSemaphoreReleases) {
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_SHARED, &g_x, 0, 0, nullptr, 0);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_COUNTED, &g_y, 0, 0, nullptr, 0);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_IGNORED, &g_z, 0, 0, nullptr, 0);
  for (const void* object :
       {static_cast<const void*>(&g_x), static_cast<const void*>(&g_y), static_cast<const void*>(&g_z)}) {
    debugger->OnLocked(object, true, nullptr, 0);
    debugger->OnTryLocked(object, true, nullptr, 0);
    debugger->OnTryLocked(object, false, nullptr, 0);
    debugger->OnLockedShared(object, true, nullptr, 0);
  }
  EXPECT_EQ(debugger->GetLockCount(&g_x), 2);
  EXPECT_EQ(debugger->GetSharedLockCount(&g_x), 1);
  EXPECT_EQ(debugger->GetLockCount(&g_y), 2);
  EXPECT_EQ(debugger->GetLockCount(&g_z), 0);

  debugger->OnUnlockedShared(&g_x);
  debugger->OnUnlocked(&g_x);
  EXPECT_EQ(debugger->GetSharedLockCount(&g_x), 0);
  EXPECT_EQ(debugger->GetLockCount(&g_x), 1);
  debugger->OnSemaphoreReleaseBegin(&g_y);
  debugger->OnSemaphoreReleased(&g_y, 2);
  EXPECT_EQ(debugger->GetLockCount(&g_y), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ThreadDebuggerTest, TwoThreadsWaitingForEachOthersLockIsADeadlock) {
  for (int32_t kind : {KSKR::KS_SYNC_KIND_EXCLUSIVE, KSKR::KS_SYNC_KIND_SHARED, KSKR::KS_SYNC_KIND_COUNTED}) {
    debugger->OnSyncObjectCreated(kind, &g_x, 0, 0, "X.cpp", 1);
    debugger->OnSyncObjectCreated(kind, &g_y, 0, 0, "Y.cpp", 2);
    Worker a;
    Worker b;
    debugger->SetThreadName(a.Id(), "Worker A");
    debugger->SetThreadName(b.Id(), "Worker B");
    a.Run([&] {
      debugger->OnLockBegin(&g_x, -1, "a.cpp", 1);
      debugger->OnLocked(&g_x, true, "a.cpp", 1);
    });
    b.Run([&] {
      debugger->OnLockBegin(&g_y, -1, "b.cpp", 1);
      debugger->OnLocked(&g_y, true, "b.cpp", 1);
    });
    a.Run([&] { debugger->OnLockBegin(&g_y, -1, "a.cpp", 2); });
    EXPECT_TRUE(reports.empty()) << kind;
    b.Run([&] { debugger->OnLockBegin(&g_x, -1, "b.cpp", 2); });
    if (kind == KSKR::KS_SYNC_KIND_COUNTED) {
      EXPECT_TRUE(reports.empty()) << "waits on counted objects are not checked";
    } else {
      EXPECT_EQ(TakeReport(), "Dead lock detected\nThread   : " + Decimal(b.Id()) +
                                  " <Worker B>\nSync-obj : " + PointerText(&g_x) + "\n")
          << kind;
    }
    debugger->OnThreadDestroyed(a.Id());
    debugger->OnThreadDestroyed(b.Id());
    debugger->OnSyncObjectDestroyed(&g_x, nullptr, 0);
    debugger->OnSyncObjectDestroyed(&g_y, nullptr, 0);
    reports.clear();
  }
}

TEST_F(ThreadDebuggerTest, DeadlocksAreFoundThroughAChainOfThreads) {
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, nullptr, 0);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_y, 0, 0, nullptr, 0);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_z, 0, 0, nullptr, 0);
  Worker a, b, c;
  for (Worker* w : {&a, &b, &c})
    debugger->OnThreadCreated(w->Id(), nullptr, 0);
  const auto lock = [&](Worker& w, int* object) {
    w.Run([&] {
      debugger->OnLockBegin(object, -1, nullptr, 0);
      debugger->OnLocked(object, true, nullptr, 0);
    });
  };
  lock(a, &g_x);
  lock(b, &g_y);
  lock(c, &g_z);
  a.Run([&] { debugger->OnLockBegin(&g_y, -1, nullptr, 0); });
  b.Run([&] { debugger->OnLockBegin(&g_z, -1, nullptr, 0); });
  EXPECT_TRUE(reports.empty());
  // A finite wait is neither recorded nor checked.
  c.Run([&] { debugger->OnLockBegin(&g_x, 1000, nullptr, 0); });
  EXPECT_TRUE(reports.empty());
  c.Run([&] { debugger->OnLockBegin(&g_x, -1, nullptr, 0); });
  EXPECT_EQ(TakeReport(),
            "Dead lock detected\nThread   : " + Decimal(c.Id()) + " <No name>\nSync-obj : " + PointerText(&g_x) + "\n");

  // The wait ends (the lock was given up on): the cycle is gone.
  c.Run([&] { debugger->OnLocked(&g_x, false, nullptr, 0); });
  debugger->OnThreadDestroyed(c.Id());
  EXPECT_EQ(TakeReport(), "Thread terminated leaving lock\nThread      : " + Decimal(c.Id()) +
                              " <No name>\nSync Object : " + PointerText(&g_z) + "\n");
}

TEST_F(ThreadDebuggerTest, AThreadEndingWithLocksWaitsOrMessagesIsReported) {
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, nullptr, 0);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_y, 0, 0, nullptr, 0);
  debugger->OnLocked(&g_y, true, "main.cpp", 1);
  Worker w;
  debugger->SetThreadName(w.Id(), "Doomed");
  int message = 0;
  debugger->OnMessageCreated(&message, "Sender.cpp", 42);
  debugger->OnMessageSent(w.Id(), &message);
  w.Run([&] {
    debugger->OnLocked(&g_x, true, "w.cpp", 1);
    debugger->OnLockBegin(&g_y, -1, "w.cpp", 2);
  });
  EXPECT_TRUE(reports.empty());

  debugger->OnThreadDestroyed(w.Id());
  const std::string id = Decimal(w.Id());
  const std::vector<std::string> expected = {
      "Thread terminated leaving lock\nThread      : " + id + " <Doomed>\nSync Object : " + PointerText(&g_x) + "\n",
      "Thread terminated during sync\nThread      : " + id + " <Doomed>\nSync Object : " + PointerText(&g_y) + "\n",
      "Thread terminated holding message yet\nThread   : " + id + "\nMessage  : " + PointerText(&message) +
          "\nMessage created : Sender.cpp\n           line : 42\n",
  };
  EXPECT_EQ(reports, expected);
  reports.clear();

  // Nothing of the thread is left behind.
  debugger->OnSyncObjectDestroyed(&g_x, "x.cpp", 1);
  debugger->OnMessageDeleted(&message);
  EXPECT_EQ(TakeReport(), "Tried todelete nonexistent message\nThread ID : " + Decimal(main) +
                              " <Main Thread>\nMessage   : " + PointerText(&message) + "\n");
}

TEST_F(ThreadDebuggerTest, DestroyingAHeldOrAwaitedObjectIsReported) {
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, nullptr, 0);
  debugger->OnLocked(&g_x, true, "Holder.cpp", 12);
  debugger->OnSyncObjectDestroyed(&g_x, "Owner.cpp", 99);
  EXPECT_EQ(TakeReport(), "Tried todestroy sync obj locked yet\nObject      : " + PointerText(&g_x) +
                              "\nFile        : Owner.cpp\nLine        : 99\nLocked File : Holder.cpp\n"
                              "Locked Line : 12\n");

  // A waiter counts as well; null files print as unknown.
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_SHARED, &g_x, 0, 0, nullptr, 0);
  debugger->OnLockBegin(&g_x, -1, nullptr, 7);
  debugger->OnSyncObjectDestroyed(&g_x, nullptr, 8);
  EXPECT_EQ(TakeReport(), "Tried todestroy sync obj locked yet\nObject      : " + PointerText(&g_x) +
                              "\nFile        : <Unknown>\nLine        : 8\nLocked File : <Unknown>\n"
                              "Locked Line : 7\n");

  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_COUNTED, &g_x, 0, 0, nullptr, 0);
  debugger->OnLockBegin(&g_x, -1, nullptr, 7);
  debugger->OnSyncObjectDestroyed(&g_x, nullptr, 8);
  EXPECT_TRUE(reports.empty());
  // The wait went with the object: the thread's end finds none.
  debugger->OnThreadDestroyed(main);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ThreadDebuggerTest, OnlyTheCreatorMayRegisterAnObjectAgain) {
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, "x.cpp", 1);
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, "x.cpp", 2);
  EXPECT_TRUE(reports.empty());
  Worker other;
  other.Run([&] { debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, "y.cpp", 3); });
  EXPECT_EQ(TakeReport(), "Tried tore-create sync object by secondary thread\nPrimary thread   : " + Decimal(main) +
                              "\nSecondary thread : " + Decimal(other.Id()) + "\nObject : " + PointerText(&g_x) +
                              "\nFile   : y.cpp\nLine   : 3\n");
}

TEST_F(ThreadDebuggerTest, AMessageTravelsFromSenderToReceiver) {
  Worker receiver;
  debugger->SetThreadName(receiver.Id(), "Receiver");
  int first = 0;
  int second = 0;
  const std::string rid = Decimal(receiver.Id());
  debugger->OnMessageCreated(&first, "s.cpp", 1);
  debugger->OnMessageCreated(&second, "s.cpp", 2);
  debugger->OnMessageCreated(&first, "s.cpp", 3);
  EXPECT_EQ(TakeReport(), "Detected message object confliction\nThread ID : " + Decimal(main) +
                              " <Main Thread>\nMessage   : " + PointerText(&first) + "\n");

  debugger->OnMessageSent(receiver.Id(), &first);
  debugger->OnMessageSent(receiver.Id(), &second);
  receiver.Run([&] { debugger->OnMessageReceived(&first); });
  EXPECT_TRUE(reports.empty());
  receiver.Run([&] { debugger->OnMessageReceived(&second); });
  EXPECT_EQ(TakeReport(), "Detected message object leak\nThread ID : " + rid + " <Receiver>\nLeak message : " +
                              PointerText(&first) + "\nNext message : " + PointerText(&second) + "\n");

  receiver.Run([&] { debugger->OnMessageDetached(&first); });
  EXPECT_EQ(TakeReport(), "Tried to detach non-current message\nThread ID : " + rid +
                              " <Receiver>\nMessage   : " + PointerText(&first) + "\n");
  // The attempt cleared the current message: the next receive leaks nothing.
  receiver.Run([&] { debugger->OnMessageReceived(&first); });
  receiver.Run([&] { debugger->OnMessageDetached(&first); });
  EXPECT_TRUE(reports.empty());

  debugger->OnMessageDetached(&first);
  EXPECT_EQ(TakeReport(), "Tried to detach not-owning message\nThread ID : " + Decimal(main) +
                              " <Main Thread>\nMessage   : " + PointerText(&first) + "\nOwner thread : " + rid +
                              " <Receiver>\n");
  debugger->OnMessageReceived(&first);
  EXPECT_EQ(TakeReport(), "Message owner link broken in debugger\nThread ID : " + Decimal(main) +
                              " <Main Thread>\nMessage   : " + PointerText(&first) + "\nOwner thread : " + rid +
                              " <Receiver>\n");

  // Sending it back moves it to the main thread's list.
  debugger->OnMessageSent(main, &first);
  std::ostringstream dump;
  debugger->Dump(dump, 1);
  EXPECT_EQ(dump.str(), "Thread " + Decimal(main) +
                            " : <Main Thread>\n\tLocking objects : 0\n\tOwning messages : 1\n\n" + "Thread " + rid +
                            " : <Receiver>\n\tLocking objects : 0\n\tOwning messages : 1\n\n");
  debugger->OnMessageDeleted(&first);
  debugger->OnMessageDeleted(&second);
  EXPECT_TRUE(reports.empty());
  std::ostringstream brief;
  debugger->Dump(brief, 0);
  EXPECT_EQ(brief.str(), "Thread " + Decimal(main) + " : <Main Thread>\nThread " + rid + " : <Receiver>\n");
}

TEST_F(ThreadDebuggerTest, MessagesOfUnknownThreadsOrAddressesAreReported) {
  int message = 0;
  int unknown = 0;
  const std::string me = Decimal(main) + " <Main Thread>\nMessage   : ";
  debugger->OnMessageSent(main, &unknown);
  EXPECT_EQ(TakeReport(), "Tried tosend nonexistent message\nThread ID : " + me + PointerText(&unknown) +
                              "\nRecipient thread : " + Decimal(main) + " <Main Thread>\n");
  debugger->OnMessageReceived(&unknown);
  EXPECT_EQ(TakeReport(), "Nonexistent message received\nThread ID : " + me + PointerText(&unknown) + "\n");
  debugger->OnMessageDetached(&unknown);
  EXPECT_EQ(TakeReport(), "Tried to detach nonexistent message\nThread ID : " + me + PointerText(&unknown) + "\n");

  debugger->OnMessageCreated(&message, nullptr, 0);
  debugger->OnMessageSent(9999, &message);
  EXPECT_EQ(TakeReport(), "Tried tosend message to nonexistent thread\nThread ID : " + me + PointerText(&message) +
                              "\nRecipient thread : 9999 (nonexistent)\n");

  // A thread the debugger does not know may own a message only by mistake.
  Worker stranger;
  debugger->OnThreadCreated(stranger.Id(), nullptr, 0);
  debugger->OnMessageSent(stranger.Id(), &message);
  debugger->OnThreadDestroyed(stranger.Id());
  reports.clear();
  stranger.Run([&] { debugger->OnMessageReceived(&message); });
  EXPECT_EQ(TakeReport(), "Nonexistent message received\nThread ID : " + Decimal(stranger.Id()) +
                              " <No name>\nMessage   : " + PointerText(&message) + "\n");
  debugger->OnMessageCreated(&message, nullptr, 0);
  debugger->OnMessageSent(stranger.Id(), &message);
  EXPECT_EQ(TakeReport(), "Tried tosend message to nonexistent thread\nThread ID : " + me + PointerText(&message) +
                              "\nRecipient thread : " + Decimal(stranger.Id()) + " (nonexistent)\n");
  stranger.Run([&] { debugger->OnMessageDetached(&message); });
  EXPECT_EQ(TakeReport(), "Receive message operation in unregistered thread\nThread ID : " + Decimal(stranger.Id()) +
                              " (unregistered)\nMessage   : " + PointerText(&message) + "\n");
}

TEST_F(ThreadDebuggerTest, AReportMadeByTheCallbackIsDropped) {
  onReport = [this] { debugger->CheckSyncObject(&g_y); };
  debugger->CheckSyncObject(&g_x);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(PointerText(&g_x)), std::string::npos);
  onReport = nullptr;
  debugger->CheckSyncObject(&g_y);
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(ThreadDebuggerTest, ReportsComeFromTheStackWhenTheHeapIsOff) {
  KSKR::KSDebugHeap* heap = debugger->GetHeap();
  debugger_test::MessageLog exhausted;
  heap->SetAllocationsOff();
  debugger->CheckSyncObject(&g_x);
  heap->SetAllocationsOn();
  EXPECT_EQ(reports.size(), 1u);
  // A record that cannot be had is skipped quietly.
  heap->SetAllocationsOff();
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &g_x, 0, 0, nullptr, 0);
  EXPECT_FALSE(debugger->SetThreadName(777, "lost"));
  heap->SetAllocationsOn();
  reports.clear();
  debugger->CheckSyncObject(&g_x);
  EXPECT_EQ(reports.size(), 1u) << "the object was not registered";
}

// The runtime's shutdown ends the thread debugger.
class ThreadDebuggerRuntimeTest : public RuntimeFixture {};

TEST_F(ThreadDebuggerRuntimeTest, RuntimeShutdownDestroysTheDebugger) {
  debugger_test::ResetDebuggerState();
  KSSetThreadDebuggerEnabled(true);
  ASSERT_NE(KSGetThreadDebugger(), nullptr);
  Start();
  Shutdown();
  EXPECT_EQ(KSPeekThreadDebugger(), nullptr);
  EXPECT_FALSE(KSIsThreadDebuggerEnabled());
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
  debugger_test::ResetDebuggerState();
}

} // namespace
