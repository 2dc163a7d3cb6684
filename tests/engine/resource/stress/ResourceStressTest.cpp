// Many client threads load many small files through the whole pipeline at
// once: five queues per client with the game's priorities, plain and DCX
// files, byte ranges, handles let go before, during and after delivery, and
// queues destroyed while their loads are in flight. At the end every request
// is accounted for, every task and every info is back in its pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/resource/task/TaskTestSupport.h"

namespace {

using tasktest::AsText;
using tasktest::Bytes;

constexpr uint32_t kSeed = 0x5EED2026u;
constexpr int32_t kClients = 4;
constexpr int32_t kRequests = 10000;
constexpr int32_t kWindow = 40;
constexpr int32_t kDestroyEvery = 400;
constexpr uint32_t kInfos = 1024;
// The game's five file queues: four at 100 and one at 0.
constexpr int32_t kPriorities[] = {100, 100, 100, 100, 0};
constexpr int32_t kQueues = 5;
constexpr auto kDeadline = std::chrono::seconds(120);

struct FileSpec {
  std::u16string path;
  uint8_t type;
  Bytes plain;
};

enum class Kind { Keep, ReleaseAtOnce, ReleaseOnStart, CancelAtOnce };

struct Pending {
  KSRS::KSResourceFileHandle handle;
  int32_t slot = 0;
  Kind kind = Kind::Keep;
  const Bytes* source = nullptr;
  uint64_t begin = 0;
  uint64_t end = 0;
  int32_t starts = 0;
};

struct Totals {
  std::atomic<int32_t> verified{0};
  std::atomic<int32_t> completedUnchecked{0};
  std::atomic<int32_t> cancelled{0};
  std::atomic<int32_t> abandoned{0};
  std::atomic<int32_t> queuesDestroyed{0};
};

class Client {
public:
  Client(int32_t index, const std::vector<FileSpec>& files, int32_t share, Totals& totals)
      : index_(index), files_(files), share_(share), totals_(totals), random_(kSeed + static_cast<uint32_t>(index)) {}

  void Run() {
    for (int32_t slot = 0; slot < kQueues; ++slot)
      queues_[slot] = MakeQueue(slot);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int32_t nextDestroy = kDestroyEvery;
    while (issued_ < share_ || !pending_.empty()) {
      if (std::chrono::steady_clock::now() > deadline) {
        Fail("timed out with " + std::to_string(pending_.size()) + " requests outstanding");
        break;
      }
      if (issued_ < share_ && static_cast<int32_t>(pending_.size()) < kWindow) IssueBatch();
      if (issued_ >= nextDestroy) {
        DestroyQueue(static_cast<int32_t>(random_() % kQueues));
        nextDestroy += kDestroyEvery;
      }
      bool progressed = false;
      for (int32_t slot = 0; slot < kQueues; ++slot)
        progressed = Poll(slot) || progressed;
      if (!progressed && (issued_ >= share_ || static_cast<int32_t>(pending_.size()) >= kWindow))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (int32_t slot = 0; slot < kQueues; ++slot) {
      KSDeleteObject(queues_[slot]);
      queues_[slot] = nullptr;
    }
  }

  const std::vector<std::string>& Errors() const { return errors_; }

private:
  KSRS::KSResourceFileLoadEventQueue* MakeQueue(int32_t slot) {
    KSRS::KSResourceFileLoadEventQueue* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
    if (!queue) {
      Fail("no queue");
      return nullptr;
    }
    queue->SetPriority(kPriorities[slot]);
    return queue;
  }

  void IssueBatch() {
    const int32_t slot = static_cast<int32_t>(random_() % kQueues);
    KSRS::KSResourceFileLoadEventQueue* queue = queues_[slot];
    if (!queue) return;
    const int32_t batch = 1 + static_cast<int32_t>(random_() % 6);
    std::vector<uint64_t> releaseNow;
    for (int32_t i = 0; i < batch && issued_ < share_; ++i) {
      const FileSpec& file = files_[random_() % files_.size()];
      const uint64_t id = (static_cast<uint64_t>(index_ + 1) << 32) | static_cast<uint64_t>(++issued_);
      KSRS::KSResourceFileRequest request(file.path.c_str(), reinterpret_cast<void*>(id));
      request.SetTypeByte(file.type);
      Pending p;
      p.slot = slot;
      p.source = &file.plain;
      p.end = file.plain.size();
      // A byte range of a plain file now and then.
      if (file.type == KSRS::KS_RESOURCE_TYPE_NONE && file.plain.size() > 2 && random_() % 4 == 0) {
        p.begin = random_() % (file.plain.size() - 1);
        p.end = p.begin + 1 + random_() % (file.plain.size() - p.begin - 1);
        request.SetBeginOffset(p.begin);
        request.SetEndOffset(p.end);
      }
      const uint32_t pick = random_() % 20;
      p.kind = pick < 13   ? Kind::Keep
               : pick < 16 ? Kind::ReleaseOnStart
               : pick < 18 ? Kind::ReleaseAtOnce
                           : Kind::CancelAtOnce;
      p.handle = queue->RequestFile(request);
      if (!p.handle.IsValid()) {
        Fail("request " + std::to_string(id) + " refused");
        continue;
      }
      if (p.kind == Kind::CancelAtOnce) p.handle.Cancel();
      if (p.kind == Kind::ReleaseAtOnce) releaseNow.push_back(id);
      pending_.emplace(id, std::move(p));
    }
    // Some let go before the scheduler has seen the request at all.
    for (uint64_t id : releaseNow)
      pending_[id].handle.Reset();
    queue->Flush();
  }

  bool Poll(int32_t slot) {
    KSRS::KSResourceFileLoadEventQueue* queue = queues_[slot];
    if (!queue) return false;
    bool any = false;
    KSRS::KSResourceFileLoadEvent event;
    while (queue->PeekEvent(event)) {
      any = true;
      Handle(event);
      event = KSRS::KSResourceFileLoadEvent();
      queue->DiscardEvent();
    }
    return any;
  }

  void Handle(const KSRS::KSResourceFileLoadEvent& event) {
    const uint64_t id = reinterpret_cast<uint64_t>(event.GetOwner());
    const int32_t code = event.GetResult();
    auto it = pending_.find(id);
    if (it == pending_.end()) {
      Fail("code " + std::to_string(code) + " for request " + std::to_string(id) + " that had already ended");
      return;
    }
    Pending& p = it->second;
    if (code == 2) {
      if (++p.starts > 1) Fail("request " + std::to_string(id) + " started twice");
      if (p.kind == Kind::ReleaseOnStart) p.handle.Reset();
      return;
    }
    if (code == 1 && p.kind == Kind::Keep) {
      Verify(id, p);
      totals_.verified.fetch_add(1);
    } else if (code == 1) {
      totals_.completedUnchecked.fetch_add(1);
    } else if (code == -256 && p.kind != Kind::Keep) {
      totals_.cancelled.fetch_add(1);
    } else {
      Fail("request " + std::to_string(id) + " ended with " + std::to_string(code));
    }
    pending_.erase(it);
  }

  void Verify(uint64_t id, Pending& p) {
    const auto* data = static_cast<const uint8_t*>(p.handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
    const uint64_t size = p.handle.GetBufferSize();
    const bool same = data && size == p.end - p.begin &&
                      std::equal(data, data + size, p.source->begin() + static_cast<std::ptrdiff_t>(p.begin));
    p.handle.ReleaseBuffer();
    if (!same) Fail("request " + std::to_string(id) + " delivered wrong bytes");
  }

  // Destroys a queue with whatever it still has in flight; none of those
  // requests hears from it again.
  void DestroyQueue(int32_t slot) {
    KSDeleteObject(queues_[slot]);
    queues_[slot] = nullptr;
    totals_.queuesDestroyed.fetch_add(1);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.slot != slot) {
        ++it;
        continue;
      }
      // The destructor winds every task up before it returns.
      const KSRS::KSResourceFileHandle& handle = it->second.handle;
      if (handle.IsValid() && handle.GetInfo()->GetLoadState() != KSRS::KS_RESOURCE_STATE_DONE)
        Fail("request " + std::to_string(it->first) + " still loading after its queue went");
      totals_.abandoned.fetch_add(1);
      it = pending_.erase(it);
    }
    queues_[slot] = MakeQueue(slot);
  }

  void Fail(const std::string& message) {
    if (errors_.size() < 20) errors_.push_back("client " + std::to_string(index_) + ": " + message);
  }

  int32_t index_;
  const std::vector<FileSpec>& files_;
  int32_t share_;
  Totals& totals_;
  std::mt19937 random_;
  KSRS::KSResourceFileLoadEventQueue* queues_[kQueues] = {};
  std::map<uint64_t, Pending> pending_;
  int32_t issued_ = 0;
  std::vector<std::string> errors_;
};

class ResourceStressTest : public tasktest::PipelineTest {};

TEST_F(ResourceStressTest, ManyClientsManyQueuesEveryRequestAccountedFor) {
  std::printf("resource stress seed 0x%08X, %d requests\n", kSeed, kRequests);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(kSeed));
  Start(kInfos);
  std::mt19937 random(kSeed);
  std::vector<FileSpec> files;
  for (int32_t i = 0; i < 24; ++i) {
    const size_t size = 1 + random() % (i < 8 ? 300 : 20000);
    const std::string name = "plain" + std::to_string(i) + ".bin";
    Bytes bytes = loadtest::Random(size, random());
    MakeFile(name, AsText(bytes));
    files.push_back(FileSpec{Path(name), KSRS::KS_RESOURCE_TYPE_NONE, std::move(bytes)});
  }
  for (int32_t i = 0; i < 8; ++i) {
    const std::string name = "packed" + std::to_string(i) + ".dcx";
    Bytes plain = loadtest::Text(1 + random() % 30000);
    MakeFile(name, AsText(loadtest::Compose(plain, loadtest::kDeflate)));
    files.push_back(FileSpec{Path(name), KSRS::KS_RESOURCE_TYPE_DCX, std::move(plain)});
  }

  Totals totals;
  std::vector<std::unique_ptr<Client>> clients;
  for (int32_t i = 0; i < kClients; ++i)
    clients.push_back(std::make_unique<Client>(i, files, kRequests / kClients, totals));
  std::atomic<bool> done{false};
  // Busy queries and the hold flag from a thread of their own.
  std::thread monitor([&] {
    uint32_t turn = 0;
    while (!done.load()) {
      KSRS::KSResourceManager::IsBusy();
      Manager()->GetFreeInfoCount();
      if (++turn % 64 == 0) {
        KSRS::KSResourceManager::StopAcceptingRequests();
        std::this_thread::yield();
        KSRS::KSResourceManager::ResumeAcceptingRequests();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  std::atomic<int32_t> finished{0};
  std::vector<std::thread> threads;
  for (auto& client : clients)
    threads.emplace_back([&client, &finished] {
      client->Run();
      finished.fetch_add(1);
    });
  // Clients give up on their own when loads stop arriving; a client stuck
  // inside a call is a deadlock, which must fail the run rather than hang it.
  const auto limit = std::chrono::steady_clock::now() + kDeadline + std::chrono::seconds(30);
  while (finished.load() < kClients) {
    if (std::chrono::steady_clock::now() > limit) {
      std::fprintf(stderr, "resource stress: clients stuck inside the pipeline, deadlock suspected\n");
      std::fflush(stderr);
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (auto& thread : threads)
    thread.join();
  done = true;
  monitor.join();

  for (auto& client : clients)
    for (const std::string& error : client->Errors())
      ADD_FAILURE() << error;
  const int32_t accounted = totals.verified + totals.completedUnchecked + totals.cancelled + totals.abandoned;
  EXPECT_EQ(accounted, kRequests);
  EXPECT_GT(totals.verified.load(), kRequests / 3) << "most requests are kept and checked";
  EXPECT_GT(totals.queuesDestroyed.load(), 0);
  std::printf("verified %d, completed after release %d, cancelled %d, abandoned %d in %d destroyed queues\n",
              totals.verified.load(), totals.completedUnchecked.load(), totals.cancelled.load(),
              totals.abandoned.load(), totals.queuesDestroyed.load());

  EXPECT_FALSE(KSRS::KSResourceManager::HasFileTasks());
  KSRSD::FileTaskPool* pool = Manager()->GetFileTaskPool();
  EXPECT_EQ(pool->GetFreeCount(), pool->GetCreatedCount()) << "every task is back in the pool";
  EXPECT_EQ(Manager()->GetFreeInfoCount(), kInfos) << "every info is back";
}

} // namespace
