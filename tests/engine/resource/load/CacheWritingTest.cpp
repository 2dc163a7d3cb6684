#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/resource/load/CacheableFileLoader.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

using namespace loadtest;
using KSRSD::CacheableFileLoader;
using KSRSD::CacheSystem;
using KSRSD::FileLoader;

namespace {

constexpr uint64_t kOnceRead = 4096;
constexpr uint32_t kBlocks = 4;

const char16_t* PlainName() { return u"KS.Core.Resource.Performance.BDVD"; }

// One transfer as a task drives it through a loader.
struct Transfer {
  explicit Transfer(const std::u16string& text) : path(text) {}
  std::u16string path;
  KSIO::KSFile file{KSGetRuntimeHeapAllocator()};
  KSIO::KSFileInputStream stream;
  TaskWords words;
  FakeTask task;
  Bytes output;
  const KSRSD::CacheEntry* cacheEntry = nullptr;

  FileLoader::OpenRequest Open(int32_t cacheMode) {
    // A transfer marks its I/O pending before it asks, as a transfer task does.
    __atomic_store_n(&words.ioPending, 1, __ATOMIC_RELEASE);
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
  FileLoader::ReadRequest Read(uint64_t size) {
    output.assign(size, 0xEE);
    FileLoader::ReadRequest r;
    r.fileKey = path.c_str();
    r.destination = output.data();
    r.size = size;
    r.stream = &stream;
    r.readStatus = &words.read;
    r.chunkStatus = &words.chunk;
    r.requestStatus = &words.request;
    r.transferTask = &task;
    r.loaderWord = &words.loaderWord;
    r.ioPending = &words.ioPending;
    r.cacheEntry = cacheEntry;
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

// A file handed to the cache writer chunk by chunk, as a loader forwards it.
struct Copy {
  Copy(const std::u16string& text, Bytes data) : path(text), bytes(std::move(data)) {}
  std::u16string path;
  Bytes bytes;
  int32_t chunk = KSRSD::kChunkIdle;
  int32_t cancelAck = 0;

  size_t ChunkCount() const { return std::max<size_t>(1, (bytes.size() + kOnceRead - 1) / kOnceRead); }
  int32_t Chunk() const { return KSAtomicRead(&chunk); }
};

// Group commands as the loader's thread reports them back.
struct GroupLog {
  struct Call {
    int32_t id;
    uint8_t flag;
  };
  static void Callback(int32_t id, uint8_t flag, uint64_t user) {
    auto* log = reinterpret_cast<GroupLog*>(static_cast<uintptr_t>(user));
    std::lock_guard<std::mutex> lock(log->mutex);
    log->calls.push_back({id, flag});
    log->changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kGenerousTimeout, [&] { return calls.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
};

class CacheWritingTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    SetProperty(u"Core.Resource.OnceReadSize", u"4096");
    SetProperty(u"Core.Resource.UseSystemCache", u"true");
    ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), kOnceRead, kBlocks));
    ASSERT_TRUE(list.Initialize(KSGetRuntimeHeapAllocator()));
    ASSERT_TRUE(processors[0].Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu));
  }
  void TearDown() override {
    loader.Shutdown();
    cacheable->Shutdown();
    processors[0].Terminate();
    transfers_.clear();
    copies_.clear();
    list.Finalize(&pool);
    EXPECT_EQ(pool.GetFreeCount(), kBlocks) << "every block went back to the pool";
    if (system) system->ReleaseCacheSystem();
    EraseProperty(u"Core.Resource.OnceReadSize");
    EraseProperty(u"Core.Resource.UseSystemCache");
    iotest::IoTest::TearDown();
  }

  // Both loaders, writing into one cache file or into a cache file per
  // source file.
  void Start(bool entries) {
    if (entries) {
      system = KSNewObject<CacheSystem>(KSGetRuntimeHeapAllocator());
      ASSERT_TRUE(system->OpenCacheSystem(nullptr));
    }
    ASSERT_TRUE(
        cacheable->InitializeCacheable(KSGetRuntimeHeapAllocator(), true, 1, processors, 1, &pool, system, &list));
    ASSERT_TRUE(loader.Initialize(KSGetRuntimeHeapAllocator(), processors, 1, cacheable.get(), &pool, system, &list));
  }

  Transfer& KeepTransfer(const std::u16string& path) {
    transfers_.push_back(std::make_unique<Transfer>(path));
    return *transfers_.back();
  }
  Copy& KeepCopy(const char16_t* path, const Bytes& bytes) {
    copies_.push_back(std::make_unique<Copy>(path, bytes));
    return *copies_.back();
  }

  void SendChunk(Copy& c, size_t index, int32_t group = -1, uint64_t fileSize = 0) {
    void* block = pool.AcquireWorkBuffer();
    ASSERT_NE(block, nullptr);
    const size_t at = index * kOnceRead;
    const size_t n = std::min<size_t>(kOnceRead, c.bytes.size() - at);
    std::memcpy(block, c.bytes.data() + at, n);
    KSRSD::CacheWriteRequest w;
    w.data = block;
    w.fileKey = c.path.c_str();
    w.length = n;
    w.chunkStatus = &c.chunk;
    w.fileSize = fileSize ? fileSize : c.bytes.size();
    w.groupId = group;
    w.firstChunk = index == 0;
    w.lastChunk = index + 1 == c.ChunkCount();
    cacheable->RequestCacheWrite(w);
  }
  // Every chunk in order; waits until the writer is done with the file.
  void SendAll(Copy& c, int32_t group = -1) {
    for (size_t i = 0; i < c.ChunkCount(); ++i)
      SendChunk(c, i, group);
    ASSERT_TRUE(WaitUntil([&] { return c.Chunk() == KSRSD::kChunkIdle; }));
  }
  // The cancel a loader sends when a read fails mid-file.
  void Cancel(Copy& c) {
    KSRSD::CacheWriteRequest w;
    w.fileKey = c.path.c_str();
    w.chunkStatus = &c.cancelAck;
    cacheable->RequestCacheWrite(w);
    ASSERT_TRUE(WaitUntil([&] { return KSAtomicRead(&c.cancelAck) == KSRSD::kCancelAcknowledged; }));
  }
  // Every chunk handed over so far has been written (or dropped).
  bool Drained() {
    return WaitUntil([&] { return pool.GetFreeCount() == kBlocks; });
  }

  // Opens the path from the cache through the cacheable loader and reads it:
  // the request status (14 when served) and the bytes served.
  int32_t ServeFromCache(const std::u16string& path, uint64_t size, Bytes* served) {
    Transfer& t = KeepTransfer(path);
    cacheable->RequestOpen(t.Open(1));
    // The loader clears the pending flag before it writes the outcome, so the
    // outcome itself is what to wait for.
    EXPECT_TRUE(
        WaitUntil([&] { return t.words.Request() != KSRSD::kRequestPending || t.words.Open() == KSRSD::kOpened; }));
    if (t.words.Request() != KSRSD::kRequestPending) return t.words.Request();
    EXPECT_EQ(t.words.Open(), KSRSD::kOpened);
    cacheable->RequestRead(t.Read(size));
    EXPECT_TRUE(WaitUntil([&] { return t.words.Read() == KSRSD::kReadFinished || t.words.Request() != 14; }));
    *served = t.output;
    if (t.stream.IsOpen()) {
      cacheable->RequestClose(t.Close());
      EXPECT_TRUE(WaitUntil([&] { return t.words.Open() == KSRSD::kClosed; }));
    }
    return t.words.Request();
  }
  void ExpectCached(const Copy& c) {
    Bytes served;
    ASSERT_EQ(ServeFromCache(c.path, c.bytes.size(), &served), KSRSD::kRequestPending);
    EXPECT_TRUE(served == c.bytes);
  }
  void ExpectNotCached(const Copy& c) {
    Bytes served;
    EXPECT_EQ(ServeFromCache(c.path, c.bytes.size(), &served), KSRSD::kRequestFileAbsent);
    if (!system) {
      EXPECT_FALSE(iotest::HostExists(HostCopy(c.path)));
    }
  }

  // Where the per-file copy of a path lies on the host.
  std::string HostCopy(const std::u16string& path) {
    KSTX::KSWString name(KSGetRuntimeHeapAllocator());
    cacheable->GetCacheManager().GetCacheFileName(path.c_str(), false, name);
    return Folder() + "tmp/" + iotest::U8(std::u16string(name.data() + 6, name.size() - 6));
  }

  KSRSD::WorkBufferPool pool;
  KSRSD::DecompressTaskList list;
  KSRSD::PostProcessor processors[1];
  std::unique_ptr<CacheableFileLoader> cacheable = std::make_unique<CacheableFileLoader>();
  FileLoader loader{&PlainName};
  CacheSystem* system = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::vector<std::unique_ptr<Copy>> copies_;
};

class CacheBackEndTest : public CacheWritingTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    CacheWritingTest::SetUp();
    Start(GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(BackEnds, CacheBackEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "OneCacheFile" : "FilePerSource";
                         });

// A file larger than the whole pool, read only to fill the cache: the plain
// loader waits for blocks that the cache writer frees as it writes.
TEST_P(CacheBackEndTest, ReadFileIsCopiedAndLaterServedFromTheCache) {
  const Bytes bytes = Random(9 * kOnceRead + 100, 3);
  MakeFile("source", std::string(bytes.begin(), bytes.end()));
  Transfer& t = KeepTransfer(Folder16() + u"source");
  loader.RequestOpen(t.Open(0));
  ASSERT_TRUE(WaitUntil([&] { return t.words.Open() == KSRSD::kOpened; }));
  FileLoader::ReadRequest r = t.Read(bytes.size());
  r.destination = nullptr;
  r.cacheMode = 2;
  loader.RequestRead(r);
  ASSERT_TRUE(WaitUntil([&] { return t.words.Read() == KSRSD::kReadFinished; }));
  ASSERT_TRUE(WaitUntil([&] { return KSAtomicRead(&t.words.chunk) == KSRSD::kChunkIdle; }));
  EXPECT_EQ(cacheable->GetTimingRecord().GetCacheWriteBytes(), bytes.size());
  Bytes served;
  ASSERT_EQ(ServeFromCache(t.path, bytes.size(), &served), KSRSD::kRequestPending);
  EXPECT_TRUE(served == bytes);
}

// Until its last chunk is written, a copy is neither finished for the
// transfer nor served to a reader.
TEST_P(CacheBackEndTest, CopyInFlightStaysQueuedAndIsNotServed) {
  Copy& c = KeepCopy(u"data:/inflight.bin", Random(2 * kOnceRead, 4));
  SendChunk(c, 0);
  ASSERT_TRUE(Drained());
  EXPECT_EQ(c.Chunk(), KSRSD::kChunkQueuedForCache);
  Bytes served;
  EXPECT_EQ(ServeFromCache(c.path, c.bytes.size(), &served), KSRSD::kRequestFileAbsent);
  SendChunk(c, 1);
  ASSERT_TRUE(WaitUntil([&] { return c.Chunk() == KSRSD::kChunkIdle; }));
  ExpectCached(c);
}

// A read that fails after its first chunk was copied cancels the copy: no
// part of it survives and its writer is free again.
TEST_P(CacheBackEndTest, ReadFailingMidFileCancelsItsCopy) {
  const Bytes bytes = Random(kOnceRead + 900, 5);
  MakeFile("short", std::string(bytes.begin(), bytes.end()));
  Transfer& t = KeepTransfer(Folder16() + u"short");
  loader.RequestOpen(t.Open(0));
  ASSERT_TRUE(WaitUntil([&] { return t.words.Open() == KSRSD::kOpened; }));
  FileLoader::ReadRequest r = t.Read(3 * kOnceRead);
  r.cacheMode = 2;
  loader.RequestRead(r);
  ASSERT_TRUE(WaitUntil([&] { return t.words.Request() != KSRSD::kRequestPending && !t.words.Pending(); }));
  EXPECT_EQ(t.words.Request(), KSRSD::kRequestOtherError);
  ASSERT_TRUE(Drained());
  Bytes served;
  EXPECT_EQ(ServeFromCache(t.path, bytes.size(), &served), KSRSD::kRequestFileAbsent);
  if (!system) {
    EXPECT_FALSE(iotest::HostExists(HostCopy(t.path)));
  }

  // Both writers are free: two files can be copied side by side.
  Copy& a = KeepCopy(u"data:/a.bin", Random(2 * kOnceRead, 6));
  Copy& b = KeepCopy(u"data:/b.bin", Random(kOnceRead + 7, 7));
  SendChunk(a, 0);
  SendChunk(b, 0);
  SendChunk(a, 1);
  SendChunk(b, 1);
  ASSERT_TRUE(WaitUntil([&] { return a.Chunk() == KSRSD::kChunkIdle && b.Chunk() == KSRSD::kChunkIdle; }));
  ExpectCached(a);
  ExpectCached(b);
}

TEST_P(CacheBackEndTest, CancelledCopyIsAbandoned) {
  Copy& c = KeepCopy(u"data:/cancelled.bin", Random(3 * kOnceRead, 8));
  SendChunk(c, 0);
  SendChunk(c, 1);
  Cancel(c);
  ASSERT_TRUE(Drained());
  ExpectNotCached(c);
  // A cancel for a file that never reached the writer has nothing to undo.
  Copy& never = KeepCopy(u"data:/never.bin", Random(10, 9));
  Cancel(never);
  // The same path copied afresh is a new, complete copy.
  Copy& again = KeepCopy(u"data:/cancelled.bin", Random(kOnceRead + 1, 10));
  SendAll(again);
  ExpectCached(again);
}

// Front and every-pass reads can have three files in flight at once; the
// third is read but not copied, and the copies of the other two are whole.
TEST_P(CacheBackEndTest, ThirdFileInFlightIsNotCopied) {
  Copy& a = KeepCopy(u"data:/first.bin", Random(2 * kOnceRead, 11));
  Copy& b = KeepCopy(u"data:/second.bin", Random(2 * kOnceRead, 12));
  Copy& c = KeepCopy(u"data:/third.bin", Random(2 * kOnceRead, 13));
  SendChunk(a, 0);
  SendChunk(b, 0);
  SendChunk(c, 0);
  SendChunk(c, 1);
  SendChunk(a, 1);
  SendChunk(b, 1);
  ASSERT_TRUE(WaitUntil([&] {
    return a.Chunk() == KSRSD::kChunkIdle && b.Chunk() == KSRSD::kChunkIdle && c.Chunk() == KSRSD::kChunkIdle;
  }));
  ExpectCached(a);
  ExpectCached(b);
  ExpectNotCached(c);
  // A third file cancelled while not copied is acknowledged.
  Copy& d = KeepCopy(u"data:/fourth.bin", Random(2 * kOnceRead, 14));
  Copy& e = KeepCopy(u"data:/fifth.bin", Random(2 * kOnceRead, 15));
  Copy& f = KeepCopy(u"data:/sixth.bin", Random(2 * kOnceRead, 16));
  SendChunk(d, 0);
  SendChunk(e, 0);
  SendChunk(f, 0);
  Cancel(f);
  SendChunk(d, 1);
  SendChunk(e, 1);
  ASSERT_TRUE(WaitUntil([&] { return d.Chunk() == KSRSD::kChunkIdle && e.Chunk() == KSRSD::kChunkIdle; }));
  ExpectCached(d);
  ExpectCached(e);
  ExpectNotCached(f);
}

TEST_P(CacheBackEndTest, DisabledGroupIsNotCopiedUntilEnabledAgain) {
  constexpr int32_t kGroup = 7;
  GroupLog log;
  const uint64_t user = reinterpret_cast<uintptr_t>(&log);
  Copy& kept = KeepCopy(u"data:/kept.bin", Random(kOnceRead + 5, 20));
  SendAll(kept, kGroup);
  ExpectCached(kept);
  if (!system) {
    ASSERT_TRUE(iotest::HostExists(HostCopy(kept.path)));
  }

  // Disabling twice keeps the id once: one enable is enough.
  cacheable->QueueGroupCommand(&kGroup, 1, &GroupLog::Callback, user);
  cacheable->QueueGroupCommand(&kGroup, 1, &GroupLog::Callback, user);
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(log.calls[0].id, kGroup);
  EXPECT_EQ(log.calls[1].flag, 1);
  // The idle loader purges the copies recorded for the group.
  if (!system) {
    ASSERT_TRUE(WaitUntil([&] { return !iotest::HostExists(HostCopy(kept.path)); }));
  }

  Copy& skipped = KeepCopy(u"data:/skipped.bin", Random(2 * kOnceRead, 21));
  SendAll(skipped, kGroup);
  ExpectNotCached(skipped);
  // Other groups are copied as before.
  Copy& other = KeepCopy(u"data:/other.bin", Random(kOnceRead, 22));
  SendAll(other, kGroup + 1);
  ExpectCached(other);

  cacheable->QueueGroupCommand(&kGroup, 0, &GroupLog::Callback, user);
  ASSERT_TRUE(log.WaitFor(3));
  EXPECT_EQ(log.calls[2].flag, 0);
  Copy& back = KeepCopy(u"data:/skipped.bin", Random(2 * kOnceRead, 23));
  SendAll(back, kGroup);
  ExpectCached(back);
}

// A group switched while one of its files is being copied: disabling ends
// the copy begun, enabling does not start one halfway; no writer is lost.
TEST_P(CacheBackEndTest, GroupSwitchedMidFileLeavesNoPartialCopy) {
  constexpr int32_t kGroup = 5;
  GroupLog log;
  const uint64_t user = reinterpret_cast<uintptr_t>(&log);
  struct Case {
    const char16_t* path;
    uint8_t flagBefore;
    uint8_t flagAfter;
  };
  const Case cases[] = {{u"data:/disabled-mid.bin", 0, 1}, {u"data:/enabled-mid.bin", 1, 0}};
  size_t calls = 0;
  for (const Case& k : cases) {
    cacheable->QueueGroupCommand(&kGroup, k.flagBefore, &GroupLog::Callback, user);
    ASSERT_TRUE(log.WaitFor(++calls));
    Copy& c = KeepCopy(k.path, Random(3 * kOnceRead, 30));
    SendChunk(c, 0, kGroup);
    ASSERT_TRUE(Drained());
    cacheable->QueueGroupCommand(&kGroup, k.flagAfter, &GroupLog::Callback, user);
    ASSERT_TRUE(log.WaitFor(++calls));
    SendChunk(c, 1, kGroup);
    SendChunk(c, 2, kGroup);
    ASSERT_TRUE(WaitUntil([&] { return c.Chunk() == KSRSD::kChunkIdle; }));
    ExpectNotCached(c);
  }
  Copy& a = KeepCopy(u"data:/after-a.bin", Random(2 * kOnceRead, 31));
  Copy& b = KeepCopy(u"data:/after-b.bin", Random(2 * kOnceRead, 32));
  SendChunk(a, 0);
  SendChunk(b, 0);
  SendChunk(a, 1);
  SendChunk(b, 1);
  ASSERT_TRUE(WaitUntil([&] { return a.Chunk() == KSRSD::kChunkIdle && b.Chunk() == KSRSD::kChunkIdle; }));
  ExpectCached(a);
  ExpectCached(b);
}

// Shutdown keeps finished copies and drops the one whose last chunk never
// came; a loader that outlives the cache writer is answered at once.
TEST_P(CacheBackEndTest, ShutdownDropsHalfWrittenCopiesOnly) {
  Copy& done = KeepCopy(u"data:/done.bin", Random(kOnceRead + 3, 40));
  SendAll(done);
  Copy& half = KeepCopy(u"data:/half.bin", Random(3 * kOnceRead, 41));
  SendChunk(half, 0);
  ASSERT_TRUE(Drained());
  if (!system) {
    ASSERT_TRUE(iotest::HostExists(HostCopy(half.path)));
  }
  const std::string donePath = HostCopy(done.path);
  const std::string halfPath = HostCopy(half.path);
  cacheable->Shutdown();
  if (system) {
    EXPECT_NE(system->FindEntry(done.path.c_str()), nullptr);
    EXPECT_EQ(system->FindEntry(half.path.c_str()), nullptr);
  } else {
    EXPECT_TRUE(iotest::HostExists(donePath));
    EXPECT_FALSE(iotest::HostExists(halfPath));
  }
  SendChunk(half, 1);
  SendChunk(half, 2);
  EXPECT_EQ(half.Chunk(), KSRSD::kChunkIdle);
  EXPECT_EQ(pool.GetFreeCount(), kBlocks);
  Cancel(half);
}

TEST_F(CacheWritingTest, CopyWhoseCacheFileCannotBeMadeIsNotWrittenButEnds) {
  Start(false);
  Copy& c = KeepCopy(u"data:/nowhere.bin", Random(2 * kOnceRead, 50));
  // The cache folder is gone: the copy cannot be created.
  ASSERT_EQ(std::remove((Folder() + "tmp/00").c_str()), 0);
  SendChunk(c, 0);
  ASSERT_TRUE(Drained());
  Cancel(c);
  Copy& d = KeepCopy(u"data:/nowhere2.bin", Random(2 * kOnceRead, 51));
  SendAll(d);
  EXPECT_EQ(cacheable->GetTimingRecord().GetCacheWriteBytes(), 0u);
  MakeFolder("tmp/00");
  Copy& a = KeepCopy(u"data:/there-a.bin", Random(2 * kOnceRead, 52));
  Copy& b = KeepCopy(u"data:/there-b.bin", Random(2 * kOnceRead, 53));
  SendChunk(a, 0);
  SendChunk(b, 0);
  SendChunk(a, 1);
  SendChunk(b, 1);
  ASSERT_TRUE(WaitUntil([&] { return a.Chunk() == KSRSD::kChunkIdle && b.Chunk() == KSRSD::kChunkIdle; }));
  ExpectCached(a);
  ExpectCached(b);
}

TEST_F(CacheWritingTest, EntryThatOverrunsItsReservationIsNeverRegistered) {
  Start(true);
  Copy& c = KeepCopy(u"data:/overrun.bin", Random(2 * kOnceRead, 60));
  SendChunk(c, 0, -1, kOnceRead + 10);
  SendChunk(c, 1, -1, kOnceRead + 10);
  ASSERT_TRUE(WaitUntil([&] { return c.Chunk() == KSRSD::kChunkIdle; }));
  EXPECT_EQ(system->FindEntry(c.path.c_str()), nullptr);
  EXPECT_EQ(cacheable->GetTimingRecord().GetCacheWriteBytes(), kOnceRead);
}

} // namespace
