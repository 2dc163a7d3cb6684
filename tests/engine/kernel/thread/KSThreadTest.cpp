#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/kernel/thread/KSThread.h"
#include "platform/os/thread/FloatMode.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/thread/ThreadControl.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using KSKR::KSThread;
using KSKR::KSThreadContext;
using KSKR::KSThreadMessage;

constexpr int32_t kEnd = 4096;

class FunctionRunnable : public KSKR::KSRunnable {
public:
  explicit FunctionRunnable(std::function<void(KSThreadContext&)> body) : body_(std::move(body)) {}
  void Run(KSThreadContext& context) override { body_(context); }

private:
  std::function<void(KSThreadContext&)> body_;
};

// Counts its destructions and remembers the thread that ran the last one.
struct Tally {
  std::atomic<int> destroyed{0};
  std::atomic<uint32_t> destroyedOn{0};
};

struct TestMessage : KSThreadMessage {
  TestMessage(int32_t id, Tally* tally) : KSThreadMessage(id), tally_(tally) {}
  ~TestMessage() override {
    tally_->destroyedOn = platform::os::CurrentThreadId();
    ++tally_->destroyed;
  }
  Tally* tally_;
};

TestMessage* NewMessage(int32_t id, Tally* tally) { return KSKR::KSCreateThreadMessage<TestMessage>(id, tally); }

// Receives with wait and replies until the end message; records the ids.
struct Receiver {
  std::vector<int32_t> ids;
  FunctionRunnable runnable{[this](KSThreadContext& context) {
    for (;;) {
      KSThreadMessage* message = KSThread::ReceiveMessage(context, true);
      const int32_t id = message->GetId();
      ids.push_back(id);
      KSThread::ReplyMessage(context, message);
      if (id == kEnd) return;
    }
  }};
};

TEST(KSThread, PostsArriveInOrderAndTheReplyFreesThemOnTheReceiver) {
  Receiver receiver;
  Tally tally;
  const size_t systemBlocks = KSGetSystemHeapAllocatedBlockCount();
  KSThread thread(&receiver.runnable, 0, -1, "receiver", 0);
  // Nothing runs before Start, and posting does not wait for it, from the
  // constructing thread or any other.
  thread.PostMessage(NewMessage(1, &tally));
  thread.PostMessage(NewMessage(2, &tally));
  std::thread other([&] { thread.PostMessage(NewMessage(3, &tally)); });
  other.join();
  TestMessage* end = NewMessage(kEnd, &tally);
  EXPECT_EQ(KSFindHeapOfAddress(end), KSGetSystemHeapAllocator());
  thread.PostMessage(end);
  EXPECT_EQ(tally.destroyed, 0);
  EXPECT_FALSE(thread.IsStarted());
  thread.Start();
  EXPECT_TRUE(thread.IsStarted());
  ASSERT_TRUE(thread.Wait(-1));
  EXPECT_EQ(receiver.ids, (std::vector<int32_t>{1, 2, 3, kEnd}));
  EXPECT_EQ(tally.destroyed, 4);
  EXPECT_EQ(tally.destroyedOn, thread.GetThreadId());
  EXPECT_EQ(KSGetSystemHeapAllocatedBlockCount(), systemBlocks);
}

TEST(KSThread, SendReturnsAfterTheReplyAndTheSenderFreesTheMessage) {
  std::atomic<int> handled{0};
  Tally tally;
  FunctionRunnable runnable([&](KSThreadContext& context) {
    for (;;) {
      KSThreadMessage* message = KSThread::ReceiveMessage(context, true);
      const int32_t id = message->GetId();
      EXPECT_EQ(message->GetFlags() & 1u, id == kEnd ? 0u : 1u);
      EXPECT_EQ(message->GetRecipient(), context.GetThread());
      ++handled;
      KSThread::ReplyMessage(context, message);
      if (id == kEnd) return;
    }
  });
  KSThread thread(&runnable);
  thread.Start();
  const uint32_t self = platform::os::CurrentThreadId();
  // Many round trips: the sender frees each message while the replier may
  // still be finishing its wake-up call.
  for (int i = 1; i <= 300; ++i) {
    thread.SendMessage(NewMessage(i, &tally));
    ASSERT_EQ(handled, i);
    ASSERT_EQ(tally.destroyed, i);
    ASSERT_EQ(tally.destroyedOn, self);
  }
  thread.PostMessage(NewMessage(kEnd, &tally));
  ASSERT_TRUE(thread.Wait(-1));
}

TEST(KSThread, PeekAndRangedReceiveWorkOnTheOldestMatch) {
  Tally tally;
  std::vector<int32_t> seen;
  FunctionRunnable runnable([&](KSThreadContext& context) {
    KSThreadMessage* first = KSThread::PeekMessage(context, false);
    EXPECT_EQ(KSThread::PeekMessage(context, true), first);
    seen.push_back(first->GetId());
    struct Case {
      int32_t firstId;
      int32_t count;
    } ranged[] = {{20, 0}, {20, -1}, {21, 1}, {20, 3}, {40, 5}, {INT32_MAX - 1, 2}, {INT32_MAX - 1, 1}};
    for (const Case& c : ranged) {
      KSThreadMessage* m = KSThread::ReceiveMessageInRange(context, c.firstId, c.count);
      seen.push_back(m ? m->GetId() : -1);
      if (m) KSThread::ReplyMessage(context, m);
    }
    while (KSThreadMessage* m = KSThread::ReceiveMessage(context, false)) {
      seen.push_back(m->GetId());
      KSThread::ReplyMessage(context, m);
    }
    EXPECT_EQ(KSThread::PeekMessage(context, false), nullptr);
  });
  KSThread thread(&runnable);
  for (int32_t id : {10, 20, 21, 22, 30, INT32_MAX})
    thread.PostMessage(NewMessage(id, &tally));
  thread.Start();
  ASSERT_TRUE(thread.Wait(-1));
  EXPECT_EQ(seen, (std::vector<int32_t>{10, -1, -1, 21, 20, -1, INT32_MAX, -1, 10, 22, 30}));
  EXPECT_EQ(tally.destroyed, 6);
}

TEST(KSThread, MessagesLeftWhenRunReturnsAreCompleted) {
  // Posted ones are freed on the thread.
  Tally posted;
  FunctionRunnable leaves([](KSThreadContext&) {});
  KSThread first(&leaves);
  first.PostMessage(NewMessage(1, &posted));
  first.PostMessage(NewMessage(2, &posted));
  first.Start();
  ASSERT_TRUE(first.Wait(-1));
  EXPECT_EQ(posted.destroyed, 2);
  EXPECT_EQ(posted.destroyedOn, first.GetThreadId());
  // After the end, new messages are completed at once instead of waiting
  // forever in the queue.
  first.PostMessage(NewMessage(3, &posted));
  EXPECT_EQ(posted.destroyed, 3);
  first.SendMessage(NewMessage(4, &posted));
  EXPECT_EQ(posted.destroyed, 4);

  // A synchronous sender wakes up.
  Tally sent;
  FunctionRunnable waitsForOne([](KSThreadContext& context) { KSThread::PeekMessage(context, true); });
  KSThread second(&waitsForOne);
  second.Start();
  std::thread sender([&] { second.SendMessage(NewMessage(5, &sent)); });
  sender.join();
  EXPECT_EQ(sent.destroyed, 1);
  ASSERT_TRUE(second.Wait(-1));
}

TEST(KSThread, SendingToTheCallingThreadStopsInsteadOfWaitingForever) {
  Tally tally;
  std::string message;
  FunctionRunnable runnable([&](KSThreadContext& context) {
    TestMessage* m = NewMessage(1, &tally);
    message = PanicMessageOf([&] { context.GetThread()->SendMessage(m); });
    m->DestroyAndFree();
  });
  KSThread thread(&runnable);
  thread.Start();
  ASSERT_TRUE(thread.Wait(-1));
  EXPECT_EQ(message, "SendMessage to the calling thread.");
  EXPECT_EQ(tally.destroyed, 1);
}

TEST(KSThread, NamesReachTheSystemCutTo15BytesWhileTheEngineKeepsThemWhole) {
  struct Case {
    const char* given;
    const char* engine;
    const char* system;
  } cases[] = {
      {nullptr, "unnamed", "unnamed"},
      {"Render", "Render", "Render"},
      {"Core.System.RTService", "Core.System.RTService", "Core.System.RTS"},
  };
  for (const Case& c : cases) {
    char seen[32] = {};
    FunctionRunnable runnable([&](KSThreadContext&) { platform::os::GetCurrentThreadName(seen, sizeof seen); });
    KSThread thread(&runnable, 0, -1, c.given, 0);
    EXPECT_STREQ(thread.GetName(), c.engine);
    thread.Start();
    ASSERT_TRUE(thread.Wait(-1));
    EXPECT_STREQ(seen, c.system);
  }
  FunctionRunnable nothing([](KSThreadContext&) {});
  KSThread renamed(&nothing);
  renamed.SetName("Loader");
  EXPECT_STREQ(renamed.GetName(), "Loader");
  renamed.SetName(nullptr);
  EXPECT_STREQ(renamed.GetName(), "unnamed");
}

TEST(KSThread, TheThreadIsPreparedForEngineWork) {
  struct Seen {
    bool flushDenormals = false;
    float product = 1;
    float denormalInput = 1;
    bool foreign = true;
    uint64_t requested = 0;
    size_t total = 0;
    uint64_t afterAttach = 0;
    uint32_t id = 0;
    unsigned char deepest = 0;
  } seen;
  const size_t heapsBefore = KSGetThreadTemporaryHeapCount();
  FunctionRunnable runnable([&](KSThreadContext&) {
    seen.flushDenormals = platform::os::FlushDenormalsEnabled();
    volatile float small = 1e-30f;
    volatile float factor = 1e-10f;
    seen.product = small * factor; // a denormal result becomes zero
    volatile float denormal = 1e-40f;
    volatile float one = 1.0f;
    seen.denormalInput = denormal * one; // a denormal operand reads as zero
    seen.foreign = KSThread::IsForeignThread();
    seen.requested = KSGetThreadTemporaryHeapSize();
    seen.total = KSGetThreadTemporaryTotalSize();
    KSAttachForeignThread(12345); // an engine thread is left alone
    seen.afterAttach = KSGetThreadTemporaryHeapSize();
    seen.id = KSThread::GetCurrentThreadId();
    // Far more stack than the 8 KiB asked for: the platform minimum applies.
    volatile unsigned char big[64 * 1024];
    for (size_t i = 0; i < sizeof big; i += 512)
      big[i] = static_cast<unsigned char>(i >> 9);
    seen.deepest = big[sizeof big - 512];
  });
  KSThread thread(&runnable, 8192, 240, "worker", 4096);
  EXPECT_EQ(thread.GetTemporaryHeapSize(), 4096u);
  thread.Start();
  ASSERT_TRUE(thread.Wait(-1));
  EXPECT_TRUE(seen.flushDenormals);
  EXPECT_EQ(seen.product, 0.0f);
  EXPECT_EQ(seen.denormalInput, 0.0f);
  EXPECT_FALSE(seen.foreign);
  EXPECT_EQ(seen.requested, 4096u);
  EXPECT_EQ(seen.total, 4096u - 56);
  EXPECT_EQ(seen.afterAttach, 4096u);
  EXPECT_EQ(seen.id, thread.GetThreadId());
  EXPECT_EQ(seen.deepest, 127);
  // The thread gave its temporary heap back on the way out.
  EXPECT_EQ(KSGetThreadTemporaryHeapCount(), heapsBefore);
}

TEST(KSThread, ForeignThreadsAttachAndDetachOnlyThemselves) {
  std::thread foreign([] {
    EXPECT_TRUE(KSThread::IsForeignThread());
    KSAttachForeignThread(2048);
    EXPECT_TRUE(platform::os::FlushDenormalsEnabled());
    EXPECT_EQ(KSGetThreadTemporaryTotalSize(), 2048u - 56);
    const size_t heaps = KSGetThreadTemporaryHeapCount();
    KSDetachForeignThread();
    EXPECT_FALSE(KSKR::detail::t_kernelState.temporaryHeap);
    EXPECT_EQ(KSGetThreadTemporaryHeapCount(), heaps - 1);

    KSMarkEngineThread();
    EXPECT_FALSE(KSThread::IsForeignThread());
    KSAttachForeignThread(999);
    EXPECT_EQ(KSGetThreadTemporaryHeapSize(), 2048u);
    KSCreateThreadTemporaryHeap();
    KSDetachForeignThread();
    EXPECT_TRUE(KSKR::detail::t_kernelState.temporaryHeap);
  });
  foreign.join();
}

TEST(KSThread, DestroyingAThreadThatNeverStartedRunsItOnce) {
  std::atomic<int> runs{0};
  FunctionRunnable runnable([&](KSThreadContext&) { ++runs; });
  { KSThread thread(&runnable); }
  EXPECT_EQ(runs, 1);
}

TEST(KSThread, DestroyingARunningThreadWaitsForItInsteadOfFreeingItUnderIt) {
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::string nameAtTheEnd;
  FunctionRunnable runnable([&](KSThreadContext& context) {
    while (!release)
      platform::os::SleepMilliseconds(1);
    platform::os::SleepMilliseconds(20);
    nameAtTheEnd = context.GetThread()->GetName(); // the object must still exist
    finished = true;
  });
  auto* thread = new KSThread(&runnable, 0, -1, "still-running", 0);
  thread->Start();
  std::thread releaser([&] {
    platform::os::SleepMilliseconds(10);
    release = true;
  });
  delete thread; // no Wait first
  EXPECT_TRUE(finished);
  EXPECT_EQ(nameAtTheEnd, "still-running");
  releaser.join();
}

TEST(KSThread, WaitReportsWhetherTheThreadHasEnded) {
  Receiver receiver;
  Tally tally;
  KSThread thread(&receiver.runnable);
  thread.Start();
  EXPECT_FALSE(thread.Wait(0));
  EXPECT_FALSE(thread.Wait(999)); // below a millisecond: a poll
  EXPECT_FALSE(thread.Wait(20000));
  thread.PostMessage(NewMessage(kEnd, &tally));
  EXPECT_TRUE(thread.Wait(-1));
  EXPECT_TRUE(thread.Wait(0));
}

TEST(KSThread, PriorityLevelsMapToTheScheduler) {
  int32_t niceness = INT32_MIN;
  FunctionRunnable runnable(
      [&](KSThreadContext&) { niceness = platform::os::GetThreadNiceness(platform::os::CurrentKernelThreadId()); });
  KSThread thread(&runnable);
  EXPECT_NE(thread.SetPriority(0), 0); // lowering is always allowed, also before Start
  EXPECT_EQ(thread.SetPriority(-1), 0);
  EXPECT_EQ(thread.SetPriority(7), 0);
  thread.Start();
  ASSERT_TRUE(thread.Wait(-1));
  EXPECT_EQ(niceness, 19);
  EXPECT_TRUE(KSThread::SetAffinityMask(thread.GetThreadId(), 240));
  KSThread::Yield();
  KSThread::Sleep(0);
}

TEST(KSThread, SleepsRoundUpToWholeMillisecondsIn64Bits) {
  struct Case {
    int32_t microseconds;
    uint32_t milliseconds;
  } cases[] = {{1, 1}, {1000, 1}, {1001, 2}, {0, 0}, {-5, 0}, {INT32_MIN, 0}, {INT32_MAX, 2147484}};
  for (const Case& c : cases)
    EXPECT_EQ(KSSleepMillisecondsFor(c.microseconds), c.milliseconds) << c.microseconds;
  KSSleepMicroseconds(0);
  KSSleepMicroseconds(-5);
  KSSleepMicroseconds(1);
}

TEST(KSThreadDeathTest, MisuseOnTheThreadStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In either panic mode: a panic no handler takes ends the process with its
  // message.
  for (int32_t mode : {KS_PANIC_MODE_CORE_DUMP, KS_PANIC_MODE_THROW_EXCEPTION}) {
    EXPECT_DEATH(
        {
          KSSetPanicMode(mode);
          KSThread thread(nullptr);
          thread.Start();
          thread.Wait(-1);
        },
        "Runtime error. Thread has no runnable target on execution.");
  }
  EXPECT_DEATH(
      {
        FunctionRunnable runnable([](KSThreadContext& context) { delete context.GetThread(); });
        auto* thread = new KSThread(&runnable);
        thread->Start();
        thread->Wait(-1);
      },
      "Thread object destroyed by its own thread while it runs.");
}

TEST(KSWin32ThreadHandle, CopiesNameTheSameThread) {
  KSKR::KSWin32ThreadHandle handle;
  EXPECT_TRUE(handle.IsNull());
  EXPECT_FALSE(handle.Wait(0));
  ASSERT_TRUE(handle.Create([](void*) -> uint32_t { return 0; }, nullptr, 0));
  KSKR::KSWin32ThreadHandle copy = handle;
  EXPECT_EQ(copy, handle);
  EXPECT_EQ(copy.GetThreadId(), handle.GetThreadId());
  EXPECT_NE(handle.GetThreadId(), 0u);
  EXPECT_TRUE(copy.Wait(-1));
  EXPECT_FALSE(handle.IsRunning());
  handle.Close();
  EXPECT_TRUE(handle.IsNull());
  EXPECT_FALSE(handle == copy);
}

} // namespace
