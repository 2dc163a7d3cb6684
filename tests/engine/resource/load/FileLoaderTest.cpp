#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/CacheableFileLoader.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

namespace file_loader_test {

using namespace loadtest;
using KSRSD::CacheableFileLoader;
using KSRSD::DecompressTaskList;
using KSRSD::FileLoader;
using KSRSD::PostProcessor;
using KSRSD::WorkBufferPool;

namespace {

constexpr uint64_t kOnceRead = 4096;

const char16_t* PlainName() { return u"KS.Core.Resource.Performance.BDVD"; }

// Records every chunk it is shown and the read status at that moment.
class ChunkObserver : public KSRSD::LoadHookObserver {
public:
  explicit ChunkObserver(const int32_t* readStatus) : readStatus_(readStatus) {}
  bool WantsCopy(uint64_t) override { return false; }
  bool Check(const void*, uint64_t) override { return true; }
  void Observe(const void*, uint64_t size) override {
    std::lock_guard<std::mutex> lock(mutex);
    sizes.push_back(size);
    statuses.push_back(KSAtomicRead(readStatus_));
    if (onChunk) onChunk();
  }
  void Advance(uint64_t) override {}

  std::mutex mutex;
  std::vector<uint64_t> sizes;
  std::vector<int32_t> statuses;
  std::function<void()> onChunk;

private:
  const int32_t* readStatus_;
};

// One transfer as a task drives it: its file, stream, words and task.
struct Transfer {
  explicit Transfer(const std::u16string& hostPath) : path(hostPath) {}
  std::u16string path;
  KSIO::KSFile file{KSGetRuntimeHeapAllocator()};
  KSIO::KSFileInputStream stream;
  TaskWords words;
  FakeTask task;
  Bytes output;
  const KSRSD::CacheEntry* cacheEntry = nullptr;

  FileLoader::OpenRequest Open(int32_t cacheMode = 0) {
    FileLoader::OpenRequest r;
    r.fileKey = path.c_str();
    r.file = &file;
    r.stream = &stream;
    r.cacheMode = cacheMode;
    r.openStatus = &words.open;
    r.requestStatus = &words.request;
    r.transferTask = &task;
    r.cacheEntry = &cacheEntry;
    r.ioPending = &words.ioPending;
    return r;
  }
  FileLoader::ReadRequest Read(uint64_t size, bool withDestination = true) {
    if (withDestination) output.assign(size, 0xEE);
    FileLoader::ReadRequest r;
    r.fileKey = path.c_str();
    r.destination = withDestination ? output.data() : nullptr;
    r.size = size;
    r.stream = &stream;
    r.readStatus = &words.read;
    r.chunkStatus = &words.chunk;
    r.requestStatus = &words.request;
    r.transferTask = &task;
    r.loaderWord = &words.loaderWord;
    r.ioPending = &words.ioPending;
    return r;
  }
  FileLoader::CloseRequest Close() {
    FileLoader::CloseRequest r;
    r.fileKey = path.c_str();
    r.stream = &stream;
    r.openStatus = &words.open;
    r.ioPending = &words.ioPending;
    return r;
  }
};

class FileLoaderTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    SetProperty(u"Core.Resource.OnceReadSize", u"4096");
    ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), kOnceRead, 4));
    ASSERT_TRUE(list.Initialize(KSGetRuntimeHeapAllocator()));
    ASSERT_TRUE(processors[0].Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu));
  }
  void TearDown() override {
    if (cacheable) cacheable->Shutdown();
    loader.Shutdown();
    processors[0].Terminate();
    transfers_.clear();
    list.Finalize(&pool);
    EXPECT_EQ(pool.GetFreeCount(), 4u) << "every block went back to the pool";
    EraseProperty(u"Core.Resource.OnceReadSize");
    EraseProperty(u"Core.Resource.UseSystemCache");
    iotest::IoTest::TearDown();
  }

  void StartPlain() {
    ASSERT_TRUE(loader.Initialize(KSGetRuntimeHeapAllocator(), processors, 1, cacheable.get(), &pool, nullptr, &list));
  }

  // Transfers live until the loaders have stopped: a loader may still be
  // inside a task's Update when the test sees the read end.
  Transfer* Keep(const std::u16string& path) {
    transfers_.push_back(std::make_unique<Transfer>(path));
    return transfers_.back().get();
  }

  Transfer* OpenFile(const char* name, const Bytes& bytes) {
    MakeFile(name, std::string(bytes.begin(), bytes.end()));
    Transfer* t = Keep(Folder16() + iotest::U16(name));
    loader.RequestOpen(t->Open());
    EXPECT_TRUE(t->task.WaitForOpens(1));
    EXPECT_TRUE(WaitUntil([&] { return t->words.Open() == KSRSD::kOpened && !t->words.Pending(); }));
    return t;
  }

  static bool WaitForRead(Transfer& t) {
    return WaitUntil([&] { return t.words.Read() == KSRSD::kReadFinished && !t.words.Pending(); });
  }

  WorkBufferPool pool;
  DecompressTaskList list;
  PostProcessor processors[1];
  std::unique_ptr<CacheableFileLoader> cacheable;
  FileLoader loader{&PlainName};
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

TEST_F(FileLoaderTest, PlainReadComesInOnceReadChunksStraightIntoTheDestination) {
  StartPlain();
  EXPECT_STREQ(loader.GetThread()->GetName(), "Core.Res.FileLoader");
  const Bytes bytes = Random(3 * kOnceRead);
  auto t = OpenFile("plain", bytes);
  ChunkObserver observer(&t->words.read);
  t->task.observer = &observer;
  loader.RequestRead(t->Read(bytes.size()));
  ASSERT_TRUE(t->task.WaitForUpdates(1));
  EXPECT_EQ(t->words.Read(), KSRSD::kReadFinished);
  EXPECT_EQ(t->words.Request(), KSRSD::kRequestPending);
  EXPECT_TRUE(t->output == bytes);
  EXPECT_EQ(observer.sizes, (std::vector<uint64_t>{kOnceRead, kOnceRead, kOnceRead}));
  EXPECT_EQ(observer.statuses,
            (std::vector<int32_t>{KSRSD::kReadQueued, KSRSD::kReadChunkArrived, KSRSD::kReadChunkArrived}));
  EXPECT_EQ(pool.GetFreeCount(), 4u) << "plain data needs no block";
  loader.RequestClose(t->Close());
  ASSERT_TRUE(WaitUntil([&] { return t->words.Open() == KSRSD::kClosed; }));
  EXPECT_FALSE(t->stream.IsOpen());
}

TEST_F(FileLoaderTest, CompressedReadPutsTheHeadInFrontAndEndsThroughThePostProcessor) {
  StartPlain();
  const Bytes plain = Text(50000);
  const Bytes container = Compose(plain, kDeflate);
  auto t = OpenFile("packed.dcx", container);
  FileLoader::ReadRequest r = t->Read(container.size());
  t->output.assign(plain.size(), 0);
  r.destination = t->output.data();
  r.uncompressedSize = plain.size();
  // The task read the first 48 bytes itself; the stream goes on behind them.
  r.headerBytes = container.data();
  r.headerLength = 48;
  r.seekPosition = 48;
  loader.RequestRead(r);
  ASSERT_TRUE(WaitForRead(*t));
  EXPECT_EQ(t->words.Request(), KSRSD::kRequestPending);
  EXPECT_EQ(KSRSD::LoadLoaderWord(&t->words.loaderWord), &processors[0]);
  EXPECT_TRUE(t->output == plain);
}

TEST_F(FileLoaderTest, EncipheredReadIsDeciphered) {
  StartPlain();
  const Bytes plain = Random(20000 - 20000 % 16);
  const Bytes cipher = Encipher(plain);
  const Bytes key = CipherKey();
  auto t = OpenFile("secret", cipher);
  FileLoader::ReadRequest r = t->Read(cipher.size());
  r.transformation = kCipher;
  r.keyKind = kKeyKind;
  r.keyBytes = key.data();
  r.keyLength = 16;
  loader.RequestRead(r);
  ASSERT_TRUE(WaitForRead(*t));
  EXPECT_EQ(t->words.Request(), KSRSD::kRequestPending);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), t->output.begin()));
}

// Reads that cannot deliver what they ask fail with a status; none stops
// the program or leaves the task waiting.
TEST_F(FileLoaderTest, ReadsThatCannotDeliverFail) {
  StartPlain();
  const Bytes container = Compose(Text(60000), kDeflate);
  struct Case {
    const char* what;
    Bytes file;
    uint64_t size;
    bool compressed;
  };
  const std::vector<Case> cases = {
      {"zero-length file", Bytes(), 0, false},
      {"zero-length read", Random(100), 0, false},
      {"shorter than asked", Random(5000), 9000, false},
      {"compressed, shorter than asked", container, container.size() + 10000, true},
      {"compressed, zero length", container, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = OpenFile("short", c.file);
    FileLoader::ReadRequest r = t->Read(c.size);
    Bytes destination(60000);
    if (c.compressed) {
      r.destination = destination.data();
      r.uncompressedSize = destination.size();
    }
    loader.RequestRead(r);
    ASSERT_TRUE(WaitUntil([&] { return t->words.Request() != KSRSD::kRequestPending && !t->words.Pending(); }));
    EXPECT_EQ(t->words.Request(), KSRSD::kRequestOtherError);
    loader.RequestClose(t->Close());
    ASSERT_TRUE(WaitUntil([&] { return t->words.Open() == KSRSD::kClosed; }));
  }
}

// A compressed read that fails while its chunks wait for a post-processor
// that never takes them: the loader withdraws them instead of waiting.
TEST_F(FileLoaderTest, FailedReadNeverWaitsForAPostProcessorThatDidNotTakeTheFile) {
  processors[0].SetMode(PostProcessor::kModeMarked);
  StartPlain();
  const Bytes container = Compose(Text(60000), kDeflate);
  auto t = OpenFile("orphan.dcx", container);
  FileLoader::ReadRequest r = t->Read(container.size() + 3 * kOnceRead);
  Bytes destination(60000);
  r.destination = destination.data();
  r.uncompressedSize = destination.size();
  loader.RequestRead(r);
  ASSERT_TRUE(WaitUntil([&] { return t->words.Request() == KSRSD::kRequestOtherError; }));
  EXPECT_EQ(KSRSD::LoadLoaderWord(&t->words.loaderWord), nullptr);
  EXPECT_EQ(list.GetGroupCount(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return pool.GetFreeCount() == 4; }));
}

TEST_F(FileLoaderTest, FrontRequestOvertakesAPartlyReadOne) {
  StartPlain();
  const Bytes big = Random(8 * kOnceRead, 1);
  const Bytes small = Random(kOnceRead, 2);
  auto a = OpenFile("a", big);
  auto b = OpenFile("b", small);
  auto c = OpenFile("c", small);
  std::mutex orderLock;
  std::vector<char> order;
  auto note = [&](char name) {
    std::lock_guard<std::mutex> lock(orderLock);
    order.push_back(name);
  };
  ChunkObserver observer(&a->words.read);
  bool queued = false;
  observer.onChunk = [&] {
    // While a is half read, two front requests arrive together.
    if (queued || observer.sizes.size() != 2) return;
    queued = true;
    FileLoader::ReadRequest rb = b->Read(small.size());
    rb.front = 1;
    FileLoader::ReadRequest rc = c->Read(small.size());
    rc.front = 1;
    loader.RequestRead(rb);
    loader.RequestRead(rc);
  };
  a->task.observer = &observer;
  a->task.onUpdate = [&] { note('a'); };
  b->task.onUpdate = [&] { note('b'); };
  c->task.onUpdate = [&] { note('c'); };
  loader.RequestRead(a->Read(big.size()));
  ASSERT_TRUE(a->task.WaitForUpdates(1));
  ASSERT_TRUE(b->task.WaitForUpdates(1));
  ASSERT_TRUE(c->task.WaitForUpdates(1));
  EXPECT_EQ(order, (std::vector<char>{'b', 'c', 'a'}));
  EXPECT_TRUE(a->output == big);
  EXPECT_TRUE(b->output == small);
}

TEST_F(FileLoaderTest, PausedLoaderWaitsForResume) {
  StartPlain();
  const Bytes bytes = Random(2 * kOnceRead);
  auto t = OpenFile("paused", bytes);
  loader.SetPause(true);
  loader.RequestRead(t->Read(bytes.size()));
  ASSERT_TRUE(WaitUntil([&] { return loader.GetTimingRecord().GetHoldWaits() >= 1; }));
  EXPECT_EQ(t->words.Read(), KSRSD::kReadQueued);
  loader.SetPause(false);
  ASSERT_TRUE(WaitForRead(*t));
  EXPECT_TRUE(t->output == bytes);
  // A throttled loader keeps working.
  loader.SetThrottle(true, 1000);
  auto u = OpenFile("throttled", bytes);
  loader.RequestRead(u->Read(bytes.size()));
  ASSERT_TRUE(WaitForRead(*u));
  loader.SetThrottle(false, 0);
}

TEST_F(FileLoaderTest, TerminatedLoaderRefusesReadsAndOpensButStillCloses) {
  StartPlain();
  const Bytes bytes = Random(kOnceRead);
  auto t = OpenFile("end", bytes);
  loader.SetControlFlags(FileLoader::kControlTerminate);
  loader.RequestRead(t->Read(bytes.size()));
  ASSERT_TRUE(WaitUntil([&] { return t->words.Request() == KSRSD::kRequestTerminated; }));
  EXPECT_EQ(t->words.Read(), KSRSD::kReadQueued) << "the file was not touched";
  Transfer& other = *Keep(Folder16() + u"end");
  loader.RequestOpen(other.Open());
  ASSERT_TRUE(WaitUntil([&] { return other.words.Request() == KSRSD::kRequestTerminated; }));
  loader.RequestClose(t->Close());
  ASSERT_TRUE(WaitUntil([&] { return t->words.Open() == KSRSD::kClosed; }));
}

TEST_F(FileLoaderTest, AbsentFileFailsTheOpen) {
  StartPlain();
  Transfer& t = *Keep(Folder16() + u"missing");
  loader.RequestOpen(t.Open());
  ASSERT_TRUE(WaitUntil([&] { return t.words.Request() != KSRSD::kRequestPending && !t.words.Pending(); }));
  EXPECT_EQ(t.words.Request(), KSRSD::kRequestFileAbsent);
}

struct FakeClock {
  static int64_t Now(void* self) { return static_cast<FakeClock*>(self)->ticks.load(); }
  std::atomic<int64_t> ticks{5000000};
};

TEST_F(FileLoaderTest, BackgroundReadWaitsForATenthOfASecondOfQuiet) {
  static FakeClock clock;
  loader.SetCounterSource(&FakeClock::Now, &clock, 1000000);
  StartPlain();
  const Bytes bytes = Random(2 * kOnceRead);
  auto front = OpenFile("front", bytes);
  auto back = OpenFile("back", bytes);
  loader.RequestRead(front->Read(bytes.size()));
  ASSERT_TRUE(WaitForRead(*front));
  FileLoader::ReadRequest r = back->Read(bytes.size(), false);
  r.background = 1;
  loader.RequestRead(r);
  const uint32_t before = loader.GetTimingRecord().GetBackgroundDeferrals();
  ASSERT_TRUE(WaitUntil([&] { return loader.GetTimingRecord().GetBackgroundDeferrals() >= before + 3; }));
  EXPECT_EQ(back->words.Read(), KSRSD::kReadQueued);
  clock.ticks += 99999;
  const uint32_t later = loader.GetTimingRecord().GetBackgroundDeferrals();
  ASSERT_TRUE(WaitUntil([&] { return loader.GetTimingRecord().GetBackgroundDeferrals() >= later + 2; }));
  EXPECT_EQ(back->words.Read(), KSRSD::kReadQueued) << "one tick short of 0.1 s";
  clock.ticks += 1;
  ASSERT_TRUE(WaitForRead(*back));
  EXPECT_EQ(back->words.Request(), KSRSD::kRequestPending);
}

// Every pool block is pinned by cache writes that only the cacheable
// loader's own thread runs, while that thread waits for a block to read
// into: it must write them first instead of waiting for ever.
TEST_F(FileLoaderTest, CacheableLoaderDoesNotDeadlockOnBlocksPinnedByItsCacheWrites) {
  SetProperty(u"Core.Resource.UseSystemCache", u"true");
  cacheable = std::make_unique<CacheableFileLoader>();
  ASSERT_TRUE(
      cacheable->InitializeCacheable(KSGetRuntimeHeapAllocator(), true, 1, processors, 1, &pool, nullptr, &list));
  EXPECT_STREQ(cacheable->GetThread()->GetName(), "Core.Res.CacheableFileLoader");
  const Bytes bytes = Random(3 * kOnceRead);
  MakeFile("source", std::string(bytes.begin(), bytes.end()));
  Transfer& t = *Keep(Folder16() + u"source");
  cacheable->RequestOpen(t.Open());
  ASSERT_TRUE(WaitUntil([&] { return t.words.Open() == KSRSD::kOpened; }));

  void* held[4];
  for (void*& block : held)
    block = pool.AcquireWorkBuffer();
  cacheable->RequestRead(t.Read(bytes.size(), false));
  ASSERT_TRUE(WaitUntil([&] { return pool.GetWaiterCount() == 1; }));

  // Another loader's chunks of a file being copied pin every block.
  Transfer& copied = *Keep(u"data:/copied.bin");
  const Bytes payload = Random(4 * kOnceRead, 9);
  for (int32_t i = 0; i < 4; ++i) {
    std::memcpy(held[i], payload.data() + i * kOnceRead, kOnceRead);
    KSRSD::CacheWriteRequest w;
    w.data = held[i];
    w.fileKey = copied.path.c_str();
    w.length = kOnceRead;
    w.chunkStatus = &copied.words.chunk;
    w.fileSize = payload.size();
    w.firstChunk = i == 0;
    w.lastChunk = i == 3;
    cacheable->RequestCacheWrite(w);
  }
  ASSERT_TRUE(WaitForRead(t));
  EXPECT_EQ(t.words.Request(), KSRSD::kRequestPending);
  ASSERT_TRUE(WaitUntil([&] { return KSAtomicRead(&copied.words.chunk) == KSRSD::kChunkIdle; }));
  // The copy is where the cache manager says it is.
  KSIO::KSFile copy(KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(cacheable->GetCacheManager().OpenCacheFile(copied.path.c_str(), false, false, &copy));
  EXPECT_EQ(iotest::ReadThroughStream(copy), std::string(payload.begin(), payload.end()));
}

} // namespace

} // namespace file_loader_test
