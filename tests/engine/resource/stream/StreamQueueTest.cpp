// The stream queue's buffer pool and the stream-task pool, without the
// scheduler's involvement.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "engine/resource/stream/StreamTaskPool.h"
#include "tests/engine/resource/stream/StreamTestSupport.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

constexpr uint64_t kSize = 256;
constexpr uint32_t kCount = 4;

class StreamQueueTest : public streamtest::StreamTest {
protected:
  void SetUp() override {
    streamtest::StreamTest::SetUp();
    Start();
    queue_ = Queue(kSize, kCount);
  }
  uint8_t* Take() { return static_cast<uint8_t*>(queue_->TakeStreamBuffer()); }

  KSRS::KSResourceStreamLoadEventQueue* queue_ = nullptr;
};

TEST_F(StreamQueueTest, BuffersAreDistinctEqualSlicesOfOneBlock) {
  std::set<uint8_t*> taken;
  for (uint32_t i = 0; i < kCount; ++i) {
    uint8_t* buffer = Take();
    ASSERT_NE(buffer, nullptr);
    taken.insert(buffer);
  }
  EXPECT_EQ(taken.size(), kCount);
  EXPECT_EQ(static_cast<uint64_t>(*taken.rbegin() - *taken.begin()), (kCount - 1) * kSize);
  EXPECT_EQ(Take(), nullptr) << "an exhausted pool hands out nothing";
  EXPECT_EQ(queue_->GetFreeStreamBufferCount(), 0u);
  // The block is the caller's to write in full.
  for (uint8_t* buffer : taken)
    std::memset(buffer, 0xA5, kSize);
}

TEST_F(StreamQueueTest, ReturnedBufferIsCheckedAgainstTheBlock) {
  std::set<uint8_t*> taken;
  for (uint32_t i = 0; i < kCount; ++i)
    taken.insert(Take());
  uint8_t* base = *taken.begin();
  uint8_t* last = *taken.rbegin();
  int32_t local = 0;
  struct Case {
    const char* name;
    void* pointer;
  };
  const Case fatal[] = {
      {"just past the block", last + kSize},
      {"one byte below the block", reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(base) - 1)},
      {"from elsewhere", &local},
      {"null", nullptr},
  };
  for (const Case& c : fatal)
    EXPECT_EQ(PanicMessageOf([&] { queue_->ReturnStreamBuffer(c.pointer); }), "Given Pointer is Out Of Range...")
        << c.name;
  EXPECT_EQ(queue_->GetFreeStreamBufferCount(), 0u);

  EXPECT_FALSE(queue_->TryReturnStreamBuffer(base + 1)) << "inside the block but not a buffer";
  EXPECT_TRUE(queue_->TryReturnStreamBuffer(base)) << "the base address is a buffer";
  EXPECT_FALSE(queue_->TryReturnStreamBuffer(base)) << "a second return is refused";
  EXPECT_EQ(queue_->GetFreeStreamBufferCount(), 1u);
  // Had the second return been taken, two streams would now share a buffer.
  EXPECT_EQ(Take(), base);
  EXPECT_EQ(Take(), nullptr);
}

TEST_F(StreamQueueTest, BuffersCannotBeReplacedWhileOut) {
  void* buffer = Take();
  EXPECT_FALSE(queue_->SetStreamBuffers(kSize * 2, 2, nullptr));
  EXPECT_EQ(queue_->GetStreamBufferSize(), kSize);
  EXPECT_TRUE(queue_->TryReturnStreamBuffer(buffer));
  EXPECT_TRUE(queue_->SetStreamBuffers(kSize * 2, 2, nullptr));
  EXPECT_EQ(queue_->GetStreamBufferSize(), kSize * 2);
  EXPECT_EQ(queue_->GetFreeStreamBufferCount(), 2u);
  EXPECT_FALSE(queue_->SetStreamBuffers(0, 2, nullptr));
  EXPECT_FALSE(queue_->SetStreamBuffers(UINT64_MAX / 2, 3, nullptr)) << "size times count overflows";
}

// A queue that, whenever an event is pushed, asks from another thread for
// the request lock (by counting the queued requests) and notes whether it got
// it while the push was under way.
class LockProbingQueue : public KSRS::KSResourceStreamLoadEventQueue {
public:
  using KSResourceStreamLoadEventQueue::KSResourceStreamLoadEventQueue;
  ~LockProbingQueue() override {
    for (std::thread& probe : probes_)
      probe.join();
  }
  bool PushEvent(const KSRS::KSResourceKey& key, int32_t result, void* owner) override {
    auto counted = std::make_shared<std::atomic<bool>>(false);
    probes_.emplace_back([this, counted] {
      CountQueuedRequests();
      counted->store(true);
    });
    // Long enough for a free lock; a held one stays held until the push returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!counted->load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!counted->load()) ++pushesUnderTheRequestLock;
    return KSResourceStreamLoadEventQueue::PushEvent(key, result, owner);
  }
  int32_t pushesUnderTheRequestLock = 0;

private:
  std::vector<std::thread> probes_;
};

// The request lock, the event lock and the task lists' lock are never held
// together: a request that meets an exhausted task pool pushes its event
// with the request lock let go, so clients can go on queueing meanwhile.
TEST_F(StreamQueueTest, RequestsAreHandledWithoutHoldingTheRequestLock) {
  MakeFile("stream.bin", "0123456789");
  TestAllocator tiny;
  tiny.budget = 64;
  KSRSD::StreamTaskPool exhausted(&tiny);
  auto queue = std::make_unique<LockProbingQueue>(KSRS::KSResourceManager::GetInstance(), KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(queue->Initialize(4, &exhausted));
  for (intptr_t owner : {7, 8}) {
    KSRS::KSResourceStreamRequest request(Path("stream.bin").c_str(), reinterpret_cast<void*>(owner));
    queue->RequestStream(request);
  }
  ASSERT_EQ(queue->CountQueuedRequests(), 2u);
  queue->ProcessRequests();
  EXPECT_EQ(queue->CountQueuedRequests(), 0u);
  EXPECT_EQ(queue->pushesUnderTheRequestLock, 0);
  KSRS::KSResourceStreamLoadEvent event;
  for (intptr_t owner : {7, 8}) {
    ASSERT_TRUE(queue->PeekEvent(event));
    EXPECT_EQ(event.GetResult(), KSRS::KS_RESOURCE_RESULT_NO_TRANSFER_TASK);
    EXPECT_EQ(event.GetOwner(), reinterpret_cast<void*>(owner));
    event = KSRS::KSResourceStreamLoadEvent();
    queue->DiscardEvent();
  }
}

TEST(StreamTaskPoolTest, ThirtyThirdTaskMakesASecondChunkAndReturnedTasksAreReused) {
  KSRSD::StreamTaskPool pool(KSGetRuntimeHeapAllocator());
  std::vector<KSRSD::StreamTransferTask*> tasks;
  for (int32_t i = 0; i < 32; ++i)
    tasks.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetCreatedCount(), 32u);
  tasks.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetCreatedCount(), 64u);
  EXPECT_EQ(std::set<KSRSD::StreamTransferTask*>(tasks.begin(), tasks.end()).size(), 33u);
  KSRSD::StreamTransferTask* back = tasks.back();
  pool.Return(back);
  EXPECT_EQ(pool.Allocate(), back);
  EXPECT_EQ(pool.GetFreeCount(), 31u);
}

TEST(StreamTaskPoolTest, RefusedChunkYieldsNoTask) {
  TestAllocator tiny;
  tiny.budget = 64;
  KSRSD::StreamTaskPool pool(&tiny);
  EXPECT_EQ(pool.Allocate(), nullptr);
  EXPECT_EQ(pool.GetCreatedCount(), 0u);
}

} // namespace
