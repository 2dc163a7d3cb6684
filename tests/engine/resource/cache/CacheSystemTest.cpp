#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileEnumerator.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/KSMD5.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/resource/cache/KSCacheFileOperator.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace cache_system_test {

namespace {

using KSRSD::CacheEntry;
using KSRSD::CacheEntryWriter;
using KSRSD::CacheKey;
using KSRSD::CacheSystem;

std::string Bytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
  return bytes;
}

struct OperatorDeleter {
  void operator()(KSIO::KSFileOperator* op) const { KSIO::KSDestroyFileOperator(op); }
};
using OperatorPtr = std::unique_ptr<KSIO::KSFileOperator, OperatorDeleter>;

CacheSystem* g_factorySystem = nullptr;
KSIO::KSFileOperator* CacheFactory(KSTX::KSWString& path, const char16_t* unexpanded, KSIO::KSFile* owner,
                                   KSKR::KSAllocator* allocator) {
  return g_factorySystem->CreateOperator(path, unexpanded, owner, allocator, false);
}

class CacheSystemTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    system_ = KSNewObject<CacheSystem>(KSGetRuntimeHeapAllocator());
  }
  void TearDown() override {
    if (system_) system_->ReleaseCacheSystem();
    iotest::IoTest::TearDown();
  }

  std::string CachePath() const { return Folder() + "tmp/cache.bin"; }

  // Copies the bytes in chunks of the given size and commits them.
  void Cache(const char16_t* path, const std::string& bytes, size_t chunk = 4096) {
    CacheEntryWriter writer;
    system_->BeginEntry(path, bytes.size(), &writer);
    for (size_t at = 0; at < bytes.size(); at += chunk)
      ASSERT_EQ(system_->WriteEntry(&writer, bytes.data() + at, std::min(chunk, bytes.size() - at)), 0);
    system_->CommitEntry(&writer);
    EXPECT_EQ(writer.state, KSRSD::KS_CACHE_WRITER_CLOSED);
  }

  std::string ReadAll(const CacheEntry* entry) {
    std::string bytes(entry->size, '\0');
    EXPECT_EQ(system_->ReadEntry(entry, 0, bytes.data(), bytes.size()), 0);
    return bytes;
  }

  OperatorPtr Operator(const char16_t* path) {
    KSTX::KSWString text(path, KSGetRuntimeHeapAllocator());
    return OperatorPtr(system_->CreateOperator(text, path, nullptr, nullptr, false));
  }

  CacheSystem* system_ = nullptr;
};

TEST_F(CacheSystemTest, StartsWithAnEmptyFileReplacingAnEarlierOne) {
  iotest::WriteHostFile(CachePath(), "left over from an earlier run");
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  EXPECT_TRUE(system_->IsOpen());
  EXPECT_TRUE(iotest::HostExists(CachePath()));
  EXPECT_EQ(iotest::ReadHostFile(CachePath()), "");
  EXPECT_EQ(system_->GetEndOfData(), 0u);
}

TEST_F(CacheSystemTest, AnEntryExistsOnlyOnceCommittedAndReadsBack) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  const std::string first = Bytes(10000, 1);
  const std::string second = Bytes(333, 2);
  CacheEntryWriter writer;
  system_->BeginEntry(u"data:/first.bin", first.size(), &writer);
  ASSERT_EQ(system_->WriteEntry(&writer, first.data(), 6000), 0);
  EXPECT_EQ(system_->FindEntry(u"data:/first.bin"), nullptr);
  ASSERT_EQ(system_->WriteEntry(&writer, first.data() + 6000, 4000), 0);
  EXPECT_EQ(system_->FindEntry(u"data:/first.bin"), nullptr);
  system_->CommitEntry(&writer);
  Cache(u"data:/second.bin", second);

  const CacheEntry* entry = system_->FindEntry(u"data:/first.bin");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->offset, 0u);
  EXPECT_EQ(ReadAll(entry), first);
  const CacheEntry* other = system_->FindEntry(u"data:/second.bin");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->offset, first.size());
  EXPECT_EQ(ReadAll(other), second);
  // Paths differ by case: the digest is of the exact text.
  EXPECT_EQ(system_->FindEntry(u"DATA:/first.bin"), nullptr);

  char part[100];
  EXPECT_EQ(system_->ReadEntry(entry, 9950, part, 50), 0);
  EXPECT_EQ(std::string(part, 50), first.substr(9950));
  // Ranges that leave the entry would read another file's bytes: refused.
  const struct {
    uint64_t offset, count;
  } outside[] = {{9951, 50}, {10001, 0}, {0, 10001}, {UINT64_MAX, 2}, {1, UINT64_MAX}};
  for (const auto& range : outside)
    EXPECT_EQ(system_->ReadEntry(entry, range.offset, part, range.count), 1) << range.offset << " " << range.count;
  EXPECT_EQ(system_->ReadEntry(nullptr, 0, part, 1), 1);
}

TEST_F(CacheSystemTest, PathsInOneBucketAreBothFoundAndTheLastFoundLeads) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  // Two paths whose digests share a bucket.
  std::u16string first = u"data:/collide0";
  const uint32_t bucket = CacheSystem::BucketOf(CacheKey::OfPath(first.c_str()));
  std::u16string second;
  for (int i = 1; second.empty(); ++i) {
    std::u16string candidate = u"data:/collide" + iotest::U16(std::to_string(i));
    if (CacheSystem::BucketOf(CacheKey::OfPath(candidate.c_str())) == bucket) second = candidate;
  }
  Cache(first.c_str(), "one");
  Cache(second.c_str(), "two");
  const CacheKey key = CacheKey::OfPath(first.c_str());
  const CacheEntry* a = system_->FindEntry(first.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(system_->GetChainHead(key), a);
  const CacheEntry* b = system_->FindEntry(second.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(system_->GetChainHead(key), b);
  EXPECT_EQ(ReadAll(a), "one");
  EXPECT_EQ(ReadAll(b), "two");
}

TEST_F(CacheSystemTest, AFailedCopyLeavesNoEntryAndItsRegionUnused) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  CacheEntryWriter writer;
  system_->BeginEntry(u"data:/failed.bin", 10, &writer);
  EXPECT_EQ(system_->WriteEntry(&writer, "123456", 6), 0);
  // More than was reserved would spill into the next copy's region.
  EXPECT_EQ(system_->WriteEntry(&writer, "789abc", 6), 1);
  EXPECT_EQ(writer.state, KSRSD::KS_CACHE_WRITER_FAILED);
  EXPECT_EQ(system_->WriteEntry(&writer, "x", 1), 0);
  system_->CommitEntry(&writer);
  EXPECT_EQ(system_->FindEntry(u"data:/failed.bin"), nullptr);

  Cache(u"data:/next.bin", "next");
  const CacheEntry* next = system_->FindEntry(u"data:/next.bin");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->offset, 10u);
  // A copy cut short registers what it wrote.
  CacheEntryWriter shortWriter;
  system_->BeginEntry(u"data:/short.bin", 100, &shortWriter);
  system_->WriteEntry(&shortWriter, "abc", 3);
  system_->CommitEntry(&shortWriter);
  const CacheEntry* cut = system_->FindEntry(u"data:/short.bin");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->size, 3u);
  EXPECT_EQ(system_->GetEndOfData(), 114u);
}

TEST_F(CacheSystemTest, AZeroLengthFileIsAnEntryWithNothingToRead) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  Cache(u"data:/empty.bin", "");
  const CacheEntry* entry = system_->FindEntry(u"data:/empty.bin");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->size, 0u);
  char byte = 0;
  EXPECT_EQ(system_->ReadEntry(entry, 0, &byte, 0), 0);
  EXPECT_EQ(system_->ReadEntry(entry, 0, &byte, 1), 1);
  OperatorPtr op = Operator(u"data:/empty.bin");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetSize(), 0u);
  EXPECT_TRUE(op->IsEOF());
  EXPECT_EQ(op->Read(&byte, 1), -1);
  EXPECT_EQ(op->GetStatus(), 0);
}

TEST_F(CacheSystemTest, The129thCommitStartsASecondBlock) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  EXPECT_EQ(system_->GetEntryBlockCount(), 0u);
  for (int i = 0; i < 129; ++i) {
    Cache(iotest::U16("data:/n" + std::to_string(i)).c_str(), "x");
    EXPECT_EQ(system_->GetEntryBlockCount(), i < 128 ? 1u : 2u) << i;
  }
  for (int i = 0; i < 129; ++i)
    EXPECT_NE(system_->FindEntry(iotest::U16("data:/n" + std::to_string(i)).c_str()), nullptr) << i;
}

TEST_F(CacheSystemTest, WithoutItsFileNothingIsCached) {
  MakeFolder("tmp/cache.bin");
  EXPECT_FALSE(system_->OpenCacheSystem(nullptr));
  EXPECT_FALSE(system_->IsOpen());
  CacheEntryWriter writer;
  system_->BeginEntry(u"data:/a", 3, &writer);
  EXPECT_EQ(system_->WriteEntry(&writer, "abc", 3), 1);
  system_->CommitEntry(&writer);
  EXPECT_EQ(system_->FindEntry(u"data:/a"), nullptr);
}

TEST_F(CacheSystemTest, TheOperatorReadsSeeksAndClonesWithinItsEntry) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  const std::string bytes = Bytes(100, 3);
  Cache(u"data:/op.bin", bytes);
  EXPECT_EQ(Operator(u"data:/missing.bin"), nullptr);
  OperatorPtr op = Operator(u"data:/op.bin");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(system_->GetReferenceCount(), 2);
  EXPECT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_TRUE(op->IsOpen() && op->IsFile() && op->Exists());
  EXPECT_FALSE(op->IsWritable() || op->IsDirectory());
  EXPECT_EQ(op->GetOpenFlags(), 1);
  EXPECT_EQ(op->GetSize(), 100u);

  const struct {
    int32_t origin;
    int64_t offset;
    uint64_t start, expected;
  } seeks[] = {
      {KSIO::KS_SEEK_CURRENT, -50, 20, 0},
      {KSIO::KS_SEEK_END, 10, 0, 100},
      {KSIO::KS_SEEK_END, -30, 0, 70},
      {KSIO::KS_SEEK_BEGIN, -5, 50, 0},
      {KSIO::KS_SEEK_BEGIN, 150, 0, 100},
      {KSIO::KS_SEEK_CURRENT, 5, 20, 25},
      {KSIO::KS_SEEK_CURRENT, INT64_MAX, 20, 100},
      {KSIO::KS_SEEK_CURRENT, INT64_MIN, 20, 0},
  };
  for (const auto& s : seeks) {
    ASSERT_TRUE(op->Seek(true, static_cast<int64_t>(s.start), KSIO::KS_SEEK_BEGIN));
    EXPECT_TRUE(op->Seek(true, s.offset, s.origin));
    EXPECT_EQ(op->Tell(), s.expected) << s.origin << " " << s.offset;
    EXPECT_EQ(op->GetStatus(), 0);
  }

  char buffer[200];
  ASSERT_TRUE(op->Seek(true, 90, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(op->Read(buffer, 0), 0);
  EXPECT_EQ(op->Read(buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), bytes.substr(90));
  EXPECT_EQ(op->Read(buffer, 1), -1);
  EXPECT_EQ(op->GetStatus(), 0);
  EXPECT_EQ(op->GetRemaining(), 0u);

  ASSERT_TRUE(op->Seek(true, 40, KSIO::KS_SEEK_BEGIN));
  OperatorPtr clone(op->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(system_->GetReferenceCount(), 3);
  EXPECT_EQ(clone->Tell(), 40u);
  EXPECT_EQ(clone->Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), bytes.substr(40, 5));
  clone.reset();
  op.reset();
  EXPECT_EQ(system_->GetReferenceCount(), 1);
}

TEST_F(CacheSystemTest, AnOperatorKeepsItsSystemAlive) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  Cache(u"data:/kept.bin", "kept");
  OperatorPtr op = Operator(u"data:/kept.bin");
  system_->ReleaseCacheSystem();
  system_ = nullptr;
  char buffer[4];
  EXPECT_EQ(op->Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "kept");
}

TEST_F(CacheSystemTest, FilesOpenedWithCacheLookupReadTheCachedCopy) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  const std::string bytes = Bytes(70000, 4);
  Cache(u"data:/through.bin", bytes, 65536);
  g_factorySystem = system_;
  KSIO::KSCacheFileOperatorFactory previous = KSIO::KSSetCacheFileOperatorFactory(&CacheFactory);
  {
    KSIO::KSFile file(u"data:/through.bin", nullptr, false, true);
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.GetSize(), bytes.size());
    EXPECT_EQ(iotest::ReadThroughStream(file), bytes);
    KSIO::KSFile uncached(u"data:/through.bin", nullptr, false, false);
    EXPECT_FALSE(uncached.Exists());
  }
  KSIO::KSSetCacheFileOperatorFactory(previous);
  g_factorySystem = nullptr;
}

TEST_F(CacheSystemTest, OperationsACachedCopyCannotPerformStop) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  Cache(u"data:/ro.bin", "ro");
  OperatorPtr op = Operator(u"data:/ro.bin");
  KSIO::KSFileEnumerator enumerator;
  uint64_t a = 0, b = 0;
  char byte = 0;
  const std::pair<int32_t, std::function<void()>> refused[] = {
      {305, [&] { op->CreateEnumerator(enumerator); }},
      {343, [&] { op->GetLastAccessTime(); }},
      {356, [&] { op->GetLastWriteTime(); }},
      {374, [&] { op->GetSeekLimit(); }},
      {381, [&] { op->Truncate(); }},
      {420, [&] { op->SetReadOnly(true); }},
      {518, [&] { op->Write("x", 1); }},
      {531, [&] { op->GetSectorSize(); }},
      {544, [&] { op->GetTransferAlignment(); }},
      {560, [&] { op->ReadAsync(&byte, 1); }},
      {576, [&] { op->WriteAsync(&byte, 1); }},
      {591, [&] { op->WaitAsync(&a, &b); }},
      {616, [&] { op->Delete(); }},
      {641, [&] { op->IsInaccessible(); }},
      {669, [&] { op->Rename(u"x"); }},
      {655, [&] { op->Rename("x"); }},
      {681, [&] { op->CreateDirectory(); }},
  };
  for (const auto& [number, call] : refused)
    EXPECT_EQ(PanicMessageOf(call), "cache error!!!(" + std::to_string(number) + ")");
}

TEST_F(CacheSystemTest, ConcurrentCopiesAndReadersKeepTheirOwnBytes) {
  ASSERT_TRUE(system_->OpenCacheSystem(nullptr));
  const std::string stable = Bytes(50000, 9);
  Cache(u"data:/stable.bin", stable);
  const CacheEntry* stableEntry = system_->FindEntry(u"data:/stable.bin");
  ASSERT_NE(stableEntry, nullptr);

  constexpr int kWriters = 3;
  std::vector<std::string> contents;
  for (int w = 0; w < kWriters; ++w)
    contents.push_back(Bytes(40000 + 1000 * w, 20 + w));
  std::atomic<bool> stop{false};
  std::atomic<int32_t> badReads{0};
  std::thread reader([&] {
    std::string buffer(stable.size(), '\0');
    while (!stop.load()) {
      if (system_->ReadEntry(stableEntry, 0, buffer.data(), buffer.size()) != 0 || buffer != stable) ++badReads;
      system_->FindEntry(u"data:/stable.bin");
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      const std::u16string path = u"data:/copy" + iotest::U16(std::to_string(w));
      CacheEntryWriter writer;
      system_->BeginEntry(path.c_str(), contents[w].size(), &writer);
      for (size_t at = 0; at < contents[w].size(); at += 1000)
        system_->WriteEntry(&writer, contents[w].data() + at, std::min<size_t>(1000, contents[w].size() - at));
      system_->CommitEntry(&writer);
    });
  }
  for (std::thread& writer : writers)
    writer.join();
  stop = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
  for (int w = 0; w < kWriters; ++w) {
    const CacheEntry* entry = system_->FindEntry((u"data:/copy" + iotest::U16(std::to_string(w))).c_str());
    ASSERT_NE(entry, nullptr) << w;
    EXPECT_EQ(ReadAll(entry), contents[w]) << w;
  }
}

TEST(CacheKeyTest, TheKeyIsTheDigestOfTheUtf16Units) {
  const std::u16string path = u"data:/\u30C6.bin";
  std::vector<uint8_t> units;
  for (const char16_t c : path) {
    units.push_back(static_cast<uint8_t>(c & 0xFF));
    units.push_back(static_cast<uint8_t>(c >> 8));
  }
  uint8_t digest[16];
  KSComputeMD5(digest, units.data(), static_cast<int32_t>(units.size()));
  const CacheKey key = CacheKey::OfPath(path.c_str());
  EXPECT_EQ(std::memcmp(key.words, digest, 16), 0);
  // The bucket is the first four digest bytes read little-endian.
  const uint32_t first = digest[0] | (digest[1] << 8) | (digest[2] << 16) | (uint32_t(digest[3]) << 24);
  EXPECT_EQ(CacheSystem::BucketOf(key), first % 1021);
}

} // namespace

} // namespace cache_system_test
