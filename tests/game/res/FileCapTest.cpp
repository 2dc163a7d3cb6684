// File capsules, waiters and the load-queue ring: state steps, the hand-over
// rules at the head, ring growth, and where a waiter ends up.
#include "game/res/FileCap.h"

#include "engine/kernel/allocator/KSNew.h"
#include "game/sys/MemoryDomain.h"
#include "tests/support/ScopedPanicMode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace file_cap_test {

namespace {

using namespace NS_PYRN;

KSKR::KSAllocator* Main() { return g_MemoryDomainAllocator[MD_MAIN]; }
size_t InUse(KSKR::KSAllocator* heap) { return heap->GetTotalSize() - heap->GetFreeSize(); }

struct ProbeCap : FileCap {
  explicit ProbeCap(FileCapWaiter* w = nullptr) : FileCap(w) {}
  int32_t loadedCalls = 0;
  int32_t stillLoadingFor = 0;
  bool postProcess = false;
  std::vector<uint8_t> given;
  void OnLoaded() override {
    ++loadedCalls;
    if (postProcess) SetState(FILECAP_POSTPROCESS);
  }
  void OnDataGiven(const void* data, uint32_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    given.assign(bytes, bytes + size);
    if (postProcess) SetState(FILECAP_POSTPROCESS);
  }
  bool IsStillLoading() override { return stillLoadingFor-- > 0; }
};

// Capsules owned by the test, queued on a queue of a chosen index.
struct Fixture {
  explicit Fixture(int32_t index = 0, int32_t capacity = FileLoadQueue::kInitialCapacity)
      : queue(index, Main(), capacity) {}
  ~Fixture() {
    for (auto& c : caps)
      c->ReleaseWaiters();
  }
  ProbeCap* Add(uint8_t state = FILECAP_IDLE) {
    caps.push_back(std::make_unique<ProbeCap>());
    ProbeCap* c = caps.back().get();
    c->SetQueueIndex(queue.GetIndex());
    c->SetState(state);
    queue.Push(c);
    return c;
  }
  FileLoadQueue queue;
  std::vector<std::unique_ptr<ProbeCap>> caps;
};

TEST(FileCapTest, ConstructionIsIdleQueuedInNoSlotWithTheWaiterPending) {
  FileCapWaiter w;
  ProbeCap c(&w);
  EXPECT_EQ(c.GetState(), FILECAP_IDLE);
  EXPECT_EQ(c.GetFlags(), FileCap::kQueued);
  EXPECT_EQ(c.GetSlot(), -1);
  EXPECT_FALSE(c.IsPrefetch());
  EXPECT_FALSE(c.HasOwnLoadHeap());
  EXPECT_EQ(c.GetWaiters(), nullptr);
  EXPECT_EQ(c.TakePendingWaiter(), &w);
  EXPECT_EQ(c.TakePendingWaiter(), nullptr);
  EXPECT_EQ(c.GetLoadHeap(), g_MainBackAllocator);
}

TEST(FileCapTest, QueueIndexKeepsTheOtherFlagsAndRefusesOutOfRange) {
  ProbeCap c;
  c.SetCompressed(true);
  for (int32_t i = 0; i < kFileLoadQueueCount; ++i) {
    c.SetQueueIndex(i);
    EXPECT_EQ(c.GetQueueIndex(), i);
    EXPECT_TRUE(c.IsCompressed());
    EXPECT_TRUE(c.IsQueued());
  }
  ScopedPanicMode panics;
  for (int32_t bad : {-1, 5, 7}) {
    const std::string message = PanicMessageOf([&] { c.SetQueueIndex(bad); });
    EXPECT_NE(message.find("outside 0 to 4"), std::string::npos) << bad << ": " << message;
  }
}

TEST(FileCapTest, WaitersAttachAtTheHeadAndUnlinkFromAnyPlace) {
  ProbeCap a, b;
  FileCapWaiter w1, w2, w3;
  w1.Attach(&a);
  w2.Attach(&a);
  w3.Attach(&a);
  EXPECT_EQ(a.GetWaiters(), &w3);
  w2.Unlink(); // from the middle
  EXPECT_EQ(w2.GetCapsule(), nullptr);
  w3.Attach(&b); // moving leaves the old list whole
  EXPECT_EQ(a.GetWaiters(), &w1);
  EXPECT_EQ(b.GetWaiters(), &w3);
  w2.Unlink(); // attached to nothing: nothing happens
  a.ReleaseWaiters();
  b.ReleaseWaiters();
  EXPECT_EQ(w1.GetCapsule(), nullptr);
  EXPECT_EQ(w3.GetCapsule(), nullptr);
  EXPECT_EQ(a.GetWaiters(), nullptr);
}

TEST(FileCapTest, FinishGiveDataAndPostProcessEndWhereTheyShould) {
  struct Case {
    const char* what;
    bool viaData;
    bool postProcess;
    int32_t stillLoading;
    uint8_t endState;
    bool waiterFreed;
  };
  const Case cases[] = {
      {"finish", false, false, 0, FILECAP_DONE, true},
      {"finish into post-processing", false, true, 0, FILECAP_POSTPROCESS, false},
      {"finish while still loading", false, false, 1, FILECAP_LOADED, false},
      {"bytes given", true, false, 0, FILECAP_DONE, true},
      {"bytes given into post-processing", true, true, 0, FILECAP_POSTPROCESS, false},
  };
  for (const Case& c : cases) {
    ProbeCap cap;
    FileCapWaiter w;
    w.Attach(&cap);
    cap.postProcess = c.postProcess;
    cap.stillLoadingFor = c.stillLoading;
    cap.SetState(FILECAP_LOADED);
    const uint8_t bytes[] = {1, 2, 3};
    if (c.viaData) {
      cap.GiveData(bytes, 3);
      EXPECT_FALSE(cap.IsQueued()) << c.what;
      EXPECT_EQ(cap.given.size(), 3u) << c.what;
    } else {
      cap.Finish();
      EXPECT_EQ(cap.loadedCalls, 1) << c.what;
    }
    EXPECT_EQ(cap.GetState(), c.endState) << c.what;
    EXPECT_EQ(w.GetCapsule() == nullptr, c.waiterFreed) << c.what;
    if (c.postProcess) {
      cap.LeavePostProcess();
      EXPECT_EQ(cap.GetState(), FILECAP_DONE) << c.what;
      EXPECT_EQ(w.GetCapsule(), nullptr) << c.what;
    }
    cap.ReleaseWaiters();
  }
}

TEST(FileLoadQueueTest, OnlyALoadedOrAbandonedIdleHeadIsTakenOff) {
  struct Case {
    uint8_t state;
    bool releaseRequested;
    bool taken;
  };
  const Case cases[] = {
      {FILECAP_IDLE, false, false}, {FILECAP_LOADING, false, false}, {FILECAP_LOADED, false, true},
      {FILECAP_IDLE, true, true},   {FILECAP_LOADING, true, false},  {FILECAP_LOADED, true, true},
      {FILECAP_DONE, false, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    ProbeCap* head = f.Add(c.state);
    f.Add(FILECAP_LOADED);
    if (c.releaseRequested) head->RequestRelease();
    FileCap* got = f.queue.PopFinished();
    EXPECT_EQ(got == head, c.taken) << int(c.state) << " " << c.releaseRequested;
    if (c.taken) {
      EXPECT_FALSE(head->IsQueued());
      EXPECT_EQ(head->GetSlot(), -1);
      EXPECT_EQ(f.queue.GetCount(), 1);
    } else {
      EXPECT_EQ(got, nullptr) << "a loaded capsule behind the head is never taken";
      EXPECT_EQ(f.queue.GetCount(), 2);
    }
  }
  Fixture empty;
  EXPECT_EQ(empty.queue.PopFinished(), nullptr);
}

TEST(FileLoadQueueTest, PushFrontPutsTheCapsuleBackAtTheHeadQueued) {
  Fixture f;
  ProbeCap* a = f.Add(FILECAP_LOADED);
  ProbeCap* b = f.Add(FILECAP_LOADED);
  ASSERT_EQ(f.queue.PopFinished(), a);
  f.queue.PushFront(a);
  EXPECT_TRUE(a->IsQueued());
  EXPECT_EQ(f.queue.At(0), a);
  EXPECT_EQ(f.queue.At(1), b);
  // Pushed in front of slot 0: the head wraps to the ring's end.
  Fixture w;
  ProbeCap* tail = w.Add();
  ProbeCap c;
  w.queue.PushFront(&c);
  EXPECT_EQ(c.GetSlot(), FileLoadQueue::kInitialCapacity - 1);
  EXPECT_EQ(w.queue.At(0), &c);
  EXPECT_EQ(w.queue.At(1), tail);
}

TEST(FileLoadQueueTest, PushFrontIntoTheLastFreeSlotGrowsInOrder) {
  // OnLoaded may queue new capsules before its capsule is put back.
  Fixture f(0, 4);
  ProbeCap* a = f.Add(FILECAP_LOADED);
  ProbeCap* b = f.Add();
  ProbeCap* c = f.Add();
  ASSERT_EQ(f.queue.PopFinished(), a);
  ProbeCap* d = f.Add();
  f.queue.PushFront(a);
  EXPECT_EQ(f.queue.GetCapacity(), 8);
  EXPECT_EQ(f.queue.GetCount(), 4);
  const ProbeCap* order[] = {a, b, c, d};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f.queue.At(i), order[i]) << i;
    EXPECT_EQ(order[i]->GetSlot(), i) << i;
  }
}

TEST(FileLoadQueueTest, GetIdleAnswersRangeAndIdleness) {
  Fixture f;
  f.Add(FILECAP_LOADING);
  ProbeCap* idle = f.Add(FILECAP_IDLE);
  ProbeCap* abandoned = f.Add(FILECAP_IDLE);
  abandoned->RequestRelease();
  struct Case {
    int32_t k;
    bool inRange;
    FileCap* result;
  };
  const Case cases[] = {
      {-1, false, nullptr}, {0, true, nullptr}, {1, true, idle}, {2, true, nullptr}, {3, false, nullptr}};
  for (const Case& c : cases) {
    bool inRange = !c.inRange;
    EXPECT_EQ(f.queue.GetIdle(c.k, inRange), c.result) << c.k;
    EXPECT_EQ(inRange, c.inRange) << c.k;
  }
}

TEST(FileLoadQueueTest, The513thPushDoublesWithEntriesInOrderFromSlotZero) {
  // Start the ring part way round so growth has to unwrap it.
  for (int32_t offset : {0, 100}) {
    Fixture f;
    for (int32_t i = 0; i < offset; ++i)
      f.Add(FILECAP_LOADED);
    for (int32_t i = 0; i < offset; ++i)
      ASSERT_NE(f.queue.PopFinished(), nullptr);
    std::vector<ProbeCap*> order;
    for (int32_t i = 0; i < 512; ++i)
      order.push_back(f.Add());
    EXPECT_EQ(f.queue.GetCapacity(), 1024) << offset;
    EXPECT_EQ(f.queue.GetCount(), 512) << offset;
    for (int32_t i = 0; i < 512; ++i) {
      EXPECT_EQ(f.queue.At(i), order[static_cast<size_t>(i)]) << offset << " " << i;
      EXPECT_EQ(order[static_cast<size_t>(i)]->GetSlot(), i) << offset << " " << i;
    }
  }
}

TEST(FileLoadQueueTest, FiveThousandCapsulesKeepTheirOrderSlotsAndWaiter) {
  Fixture f;
  FileCapWaiter w;
  std::vector<ProbeCap*> order;
  for (int32_t i = 0; i < 5000; ++i) {
    ProbeCap* c = f.Add();
    f.queue.AttachWaiter(&w, c);
    order.push_back(c);
  }
  EXPECT_EQ(w.GetCapsule(), order.back());
  EXPECT_EQ(order.back()->GetSlot(), 4999) << "a 13-bit slot would have wrapped";
  for (ProbeCap* c : order) {
    c->SetState(FILECAP_LOADED);
    ASSERT_EQ(f.queue.PopFinished(), c);
    ASSERT_NE(w.GetCapsule(), nullptr);
    c->Finish();
  }
  EXPECT_EQ(w.GetCapsule(), nullptr);
  EXPECT_EQ(f.queue.GetCount(), 0);
}

TEST(FileLoadQueueTest, AWaiterEndsOnTheCapsuleOfItsQueueThatLeavesLast) {
  Fixture q2(2), q3(3);
  ProbeCap* first = q2.Add();
  ProbeCap* second = q2.Add();
  ProbeCap* other = q3.Add();
  FileCapWaiter w;
  q2.queue.AttachWaiter(&w, first);
  EXPECT_EQ(w.GetCapsule(), first) << "a free node takes any queued capsule";
  q2.queue.AttachWaiter(&w, second);
  EXPECT_EQ(w.GetCapsule(), second) << "later in the same queue";
  q2.queue.AttachWaiter(&w, first);
  EXPECT_EQ(w.GetCapsule(), second) << "nearer the head: stays";
  q3.queue.AttachWaiter(&w, other);
  EXPECT_EQ(w.GetCapsule(), second) << "a waiter follows one queue only";

  // Its capsule off the queue: the node moves to any queued one.
  first->SetState(FILECAP_LOADED);
  second->SetState(FILECAP_LOADED);
  ASSERT_EQ(q2.queue.PopFinished(), first);
  ASSERT_EQ(q2.queue.PopFinished(), second);
  second->stillLoadingFor = 1;
  second->Finish(); // still loading: keeps its waiter, off the queue for now
  q3.queue.AttachWaiter(&w, other);
  EXPECT_EQ(w.GetCapsule(), other);

  // A capsule that has left its queue leaves the node alone...
  FileCapWaiter free;
  q2.queue.AttachWaiter(&free, first);
  EXPECT_EQ(free.GetCapsule(), nullptr);
  // ...unless it still post-processes: then a free node waits for that.
  second->SetState(FILECAP_POSTPROCESS);
  q2.queue.AttachWaiter(&free, second);
  EXPECT_EQ(free.GetCapsule(), second);
  second->LeavePostProcess();
  EXPECT_EQ(free.GetCapsule(), nullptr);
}

TEST(FileLoadQueueTest, DistanceIsMeasuredAroundTheRing) {
  // A wrapped ring: the later capsule sits in a lower slot.
  Fixture f(0, 4);
  f.Add(FILECAP_LOADED);
  f.Add(FILECAP_LOADED);
  ASSERT_NE(f.queue.PopFinished(), nullptr);
  ASSERT_NE(f.queue.PopFinished(), nullptr);
  ProbeCap* nearHead = f.Add(); // slot 2
  ProbeCap* last = f.Add();     // slot 3
  ProbeCap* wrapped = f.Add();  // slot 0
  ASSERT_EQ(wrapped->GetSlot(), 0);
  ASSERT_LT(wrapped->GetSlot(), nearHead->GetSlot());
  FileCapWaiter w;
  f.queue.AttachWaiter(&w, last);
  f.queue.AttachWaiter(&w, wrapped);
  EXPECT_EQ(w.GetCapsule(), wrapped);
  f.queue.AttachWaiter(&w, nearHead);
  EXPECT_EQ(w.GetCapsule(), wrapped);
}

TEST(FileLoadQueueTest, CancelAllRequestsReleaseOfEveryEntry) {
  Fixture f;
  ProbeCap* a = f.Add(FILECAP_LOADING);
  ProbeCap* b = f.Add(FILECAP_IDLE);
  f.queue.CancelAll();
  EXPECT_TRUE(a->IsReleaseRequested());
  EXPECT_TRUE(b->IsReleaseRequested());
  EXPECT_EQ(f.queue.PopFinished(), nullptr) << "a loading head waits for its event";
  f.queue.MarkFailed(a);
  EXPECT_EQ(f.queue.PopFinished(), a);
  EXPECT_EQ(f.queue.PopFinished(), b);
}

TEST(FileLoadQueueTest, SlotArraysComeFromTheGivenHeapAndGoBack) {
  const size_t before = InUse(Main());
  {
    Fixture f;
    for (int32_t i = 0; i < 1500; ++i)
      f.Add();
    EXPECT_GT(InUse(Main()), before + sizeof(FileCap*) * 2048 - 1);
  }
  EXPECT_EQ(InUse(Main()), before);
}

} // namespace

} // namespace file_cap_test
