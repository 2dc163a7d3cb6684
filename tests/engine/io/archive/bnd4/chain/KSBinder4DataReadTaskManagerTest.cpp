#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/archive/bnd4/chain/KSBinder4DataReadTaskManager.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/io/archive/bnd4/chain/Bnd4ChainSupport.h"

namespace {

using namespace bnd4test;
using KSIO::KSBinder4DataReadTaskManager;
using Handle = KSBinder4DataReadTaskManager::Handle;

// A worker thread over a manager, stopped and joined at the end of the test.
class Worker {
public:
  Worker() {
    manager_.Initialize(KSGetRuntimeHeapAllocator());
    thread_ = std::make_unique<KSKR::KSThread>(&manager_, 16384, -1, "Bnd4FSAsync", 0);
    thread_->Start();
  }
  ~Worker() {
    manager_.Stop();
    thread_->Wait(-1);
  }
  KSBinder4DataReadTaskManager& Manager() { return manager_; }

private:
  KSBinder4DataReadTaskManager manager_;
  std::unique_ptr<KSKR::KSThread> thread_;
};

// Polls until nothing remains or the request ends in an error; false on the
// error. The limit only guards against a hang.
template <class Poll> bool WaitFor(Poll poll) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  uint64_t remaining = 1;
  uint64_t done = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!poll(&remaining, &done)) return false;
    if (remaining == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the request never ended";
  return false;
}

// Fails every read.
class BrokenStream final : public KSIO::KSMemoryInputStream {
public:
  BrokenStream() : KSIO::KSMemoryInputStream("abc", 3) {}
  int32_t Read(void*, uint64_t) override { return -1; }
};

TEST(KSBinder4DataReadTaskManagerTest, SixteenRequestsAtOnceAndNoMore) {
  KSBinder4DataReadTaskManager manager; // no worker: requests stay in progress
  ASSERT_TRUE(manager.Initialize(KSGetRuntimeHeapAllocator()));
  KSIO::KSMemoryInputStream stream("0123456789", 10);
  char buffer[10];
  std::vector<Handle> handles(17);
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(manager.RequestRead(&stream, buffer, 10, &handles[i])) << i;
  EXPECT_FALSE(manager.RequestRead(&stream, buffer, 10, &handles[16]));
  uint64_t remaining = 0;
  uint64_t done = 1;
  ASSERT_TRUE(manager.GetProgress(handles[3], &remaining, &done));
  EXPECT_EQ(remaining, 10u);
  EXPECT_EQ(done, 0u);
  // Giving one back makes room for one more.
  manager.Release(handles[3]);
  EXPECT_FALSE(handles[3].IsValid());
  EXPECT_TRUE(manager.RequestRead(&stream, buffer, 10, &handles[16]));
  EXPECT_FALSE(manager.RequestRead(&stream, buffer, 10, &handles[3]));
  EXPECT_EQ(manager.GetHeldCount(), 16u);
  manager.Stop();
  EXPECT_FALSE(manager.RequestRead(&stream, buffer, 10, &handles[3]));
}

TEST(KSBinder4DataReadTaskManagerTest, AFailingStreamEndsItsRequestWithAnError) {
  Worker worker;
  BrokenStream broken;
  std::string shortData = "xyz";
  KSIO::KSMemoryInputStream dry(shortData.data(), shortData.size());
  char buffer[64];
  for (KSIO::KSInputStream* stream :
       {static_cast<KSIO::KSInputStream*>(&broken), static_cast<KSIO::KSInputStream*>(&dry)}) {
    Handle handle;
    ASSERT_TRUE(worker.Manager().RequestRead(stream, buffer, sizeof buffer, &handle));
    EXPECT_FALSE(WaitFor([&](uint64_t* r, uint64_t* d) { return worker.Manager().GetProgress(handle, r, d); }));
    worker.Manager().Release(handle);
  }
  EXPECT_EQ(worker.Manager().GetHeldCount(), 0u);
}

TEST(KSBinder4DataReadTaskManagerTest, AReusedSlotNeverAnswersForAnOldRequest) {
  Worker worker;
  const std::string first(40000, 'a');
  const std::string second(50000, 'b');
  KSIO::KSMemoryInputStream one(first.data(), first.size());
  KSIO::KSMemoryInputStream two(second.data(), second.size());
  std::string out1(first.size(), '\0');
  std::string out2(second.size(), '\0');
  Handle a;
  ASSERT_TRUE(worker.Manager().RequestRead(&one, out1.data(), out1.size(), &a));
  const Handle stale = a;
  uint64_t done = 0;
  ASSERT_TRUE(WaitFor([&](uint64_t* r, uint64_t* d) {
    const bool ok = worker.Manager().GetProgress(a, r, d);
    done = *d;
    return ok;
  }));
  EXPECT_EQ(done, first.size());
  EXPECT_EQ(out1, first);
  Handle b;
  ASSERT_TRUE(worker.Manager().RequestRead(&two, out2.data(), out2.size(), &b));
  EXPECT_EQ(b.slot, stale.slot);
  Handle old = stale;
  uint64_t remaining = 0;
  EXPECT_FALSE(worker.Manager().GetProgress(old, &remaining, &done));
  ASSERT_TRUE(WaitFor([&](uint64_t* r, uint64_t* d) { return worker.Manager().GetProgress(b, r, d); }));
  EXPECT_EQ(out2, second);
}

TEST(KSBinder4DataReadTaskManagerTest, ChainReadsAsynchronouslyFromWhereItStands) {
  Worker worker;
  const std::string plain = Text(100000);
  Bnd4Options options;
  options.uncompressedSize = true;
  Bnd4ImageBuilder builder(options);
  builder.Add(EncodeEntry(u"e", ToBytes(plain), 0x10 | 0x20 | 0x80, kChainKey));
  const Bytes image = builder.Build();
  Bnd4Chain chain;
  ASSERT_TRUE(chain.Build(
      std::make_unique<KSIO::KSBinder4MemoryDataReader>(image.data(), image.size(), KSGetRuntimeHeapAllocator()),
      KSIO::KSBinder4EntryInfo(image.data(), image.size(), 0)));
  ASSERT_TRUE(chain.Open());
  ASSERT_TRUE(chain.head->SeekServing(1000, KSIO::KS_SEEK_BEGIN));
  std::string out(200000, '\0');
  ASSERT_TRUE(chain.head->ReadAsync(&worker.Manager(), out.data(), out.size()));
  uint64_t done = 0;
  ASSERT_TRUE(WaitFor([&](uint64_t* r, uint64_t* d) {
    const bool ok = chain.head->PollAsync(r, d);
    done = *d;
    return ok;
  }));
  // Clamped to the entry, and the position follows the read.
  ASSERT_EQ(done, plain.size() - 1000);
  EXPECT_EQ(out.substr(0, done), plain.substr(1000));
  KSIO::KSBinder4DataReaderBase* serving = chain.head->GetServingStage();
  EXPECT_EQ(serving->GetPosition(), static_cast<int64_t>(plain.size()));
  EXPECT_TRUE(serving->IsEnd());
  // Asking again answers the finished read, not an error.
  uint64_t remaining = 1;
  EXPECT_TRUE(chain.head->PollAsync(&remaining, &done));
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(worker.Manager().GetHeldCount(), 0u);
}

} // namespace
