// What the manager offers around the system cache: cache file names, group
// commands for the cacheable loader, the cache system with the file
// system's route into it, and the runtime's permission to cache at all.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/io/file/KSFile.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/KSMD5.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "engine/runtime/KSRuntime.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

namespace resource_manager_cache_test {

namespace {

using loadtest::EraseProperty;
using loadtest::SetProperty;
using loadtest::WaitUntil;

std::string Expected(const std::u16string& path, char letter, int32_t folders) {
  std::vector<uint8_t> units;
  for (const char16_t c : path) {
    units.push_back(static_cast<uint8_t>(c & 0xFF));
    units.push_back(static_cast<uint8_t>(c >> 8));
  }
  uint8_t d[16];
  KSComputeMD5(d, units.data(), static_cast<int32_t>(units.size()));
  char text[64];
  int at = std::snprintf(text, sizeof text, "temp:/%02x/%c", d[0] % folders, letter);
  for (const uint8_t byte : d)
    at += std::snprintf(text + at, sizeof text - at, "%02x", byte);
  return text;
}

struct GroupLog {
  struct Call {
    int32_t id;
    uint8_t flag;
    uint64_t user;
  };
  static void Callback(int32_t id, uint8_t flag, uint64_t user) {
    GroupLog* log = Current();
    std::lock_guard<std::mutex> lock(log->mutex);
    log->calls.push_back({id, flag, user});
    log->changed.notify_all();
  }
  static GroupLog*& Current() {
    static GroupLog* current = nullptr;
    return current;
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, loadtest::kGenerousTimeout, [&] { return calls.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
};

class ResourceManagerCacheTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    SetProperty(u"Core.Resource.OnceReadSize", u"4096");
  }
  void TearDown() override {
    Stop();
    for (const char16_t* key : {u"Core.Resource.OnceReadSize", u"Core.Resource.CacheType",
                                u"Core.Resource.UseSystemCache", u"Core.Resource.SystemCacheSubDirNum"})
      EraseProperty(key);
    iotest::IoTest::TearDown();
  }

  static void Start() {
    ASSERT_TRUE(KSRS::KSResourceManager::Initialize(KSGetRuntimeHeapAllocator(), 0, 0x180000, 256, 256, 10, 0, nullptr,
                                                    nullptr, nullptr, nullptr, 0));
  }
  // Queues go before the manager that made them.
  bool Stop() {
    KSDeleteObject(queue_);
    queue_ = nullptr;
    return KSRS::KSResourceManager::Finalize();
  }
  static KSRSD::CacheSystem* System() { return KSRS::KSResourceManager::GetInstance()->GetCacheSystem(); }
  static bool CacheEnabled() {
    return KSRS::KSResourceManager::GetTaskManager()->GetCacheableLoader()->GetCacheManager().IsEnabled();
  }

  static std::string ReadFile(const std::u16string& path, bool useCache) {
    KSIO::KSFile file(path.c_str(), nullptr, false, useCache);
    return iotest::ReadThroughStream(file);
  }

  // Loads the file through the manager and answers its bytes.
  loadtest::Bytes Load(const std::u16string& path) {
    if (!queue_) queue_ = KSRS::KSResourceManager::CreateFileLoadEventQueue();
    EXPECT_NE(queue_, nullptr);
    if (!queue_) return {};
    KSRS::KSResourceFileRequest request(path.c_str(), nullptr);
    KSRS::KSResourceFileHandle handle = queue_->RequestFile(request);
    EXPECT_TRUE(handle.IsValid());
    queue_->Flush();
    loadtest::Bytes out;
    int32_t result = 0;
    KSRS::KSResourceFileLoadEvent event;
    EXPECT_TRUE(WaitUntil([&] {
      while (queue_->PeekEvent(event)) {
        result = event.GetResult();
        if (result == 1) {
          KSRS::KSResourceFileHandle loaded = event.GetHandle();
          const auto* data = static_cast<const uint8_t*>(loaded.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
          if (data) out.assign(data, data + loaded.GetBufferSize());
          loaded.ReleaseBuffer();
        }
        event = KSRS::KSResourceFileLoadEvent();
        queue_->DiscardEvent();
        if (result == 1 || result < 0) return true;
      }
      return false;
    }));
    EXPECT_EQ(result, 1);
    return out;
  }

  // Served from a device whose media makes the pipeline copy files into the
  // cache.
  iotest::MemoryFileDevice* MountData() {
    iotest::MemoryFileDevice* device = iotest::MemoryFileDevice::Make(u"data");
    EXPECT_TRUE(KSIO::KSFileSystem::Mount(u"data", device, true));
    return device;
  }

  KSRS::KSResourceFileLoadEventQueue* queue_ = nullptr;
};

TEST_F(ResourceManagerCacheTest, CacheFileNamesComeFromTheRunningLoader) {
  const std::u16string path = u"data:/chr/c1000.chrbnd.dcx";
  KSTX::KSWString name(u"untouched", KSGetRuntimeHeapAllocator());
  EXPECT_FALSE(KSRS::KSResourceManager::GetCacheFileName(path.c_str(), false, name));
  EXPECT_EQ(std::u16string(name.c_str()), u"untouched");

  SetProperty(u"Core.Resource.SystemCacheSubDirNum", u"5");
  Start();
  for (const bool patch : {false, true}) {
    ASSERT_TRUE(KSRS::KSResourceManager::GetCacheFileName(path.c_str(), patch, name));
    EXPECT_EQ(iotest::U8(std::u16string(name.c_str())), Expected(path, patch ? 'p' : 'a', 5));
  }
}

TEST_F(ResourceManagerCacheTest, GroupCommandsReachTheCacheableLoaderInOrder) {
  GroupLog log;
  GroupLog::Current() = &log;
  int32_t group = 7;
  EXPECT_FALSE(KSRS::KSResourceManager::PushCacheGroupCommand(&group, 1, &GroupLog::Callback, 0));

  Start();
  EXPECT_FALSE(KSRS::KSResourceManager::PushCacheGroupCommand(nullptr, 1, &GroupLog::Callback, 0));
  ASSERT_TRUE(KSRS::KSResourceManager::PushCacheGroupCommand(&group, 1, &GroupLog::Callback, 42));
  group = 9; // read when pushed, not when run
  ASSERT_TRUE(KSRS::KSResourceManager::PushCacheGroupCommand(&group, 0, &GroupLog::Callback, 43));
  ASSERT_TRUE(log.WaitFor(2));
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].id, 7);
    EXPECT_EQ(log.calls[0].flag, 1);
    EXPECT_EQ(log.calls[0].user, 42u);
    EXPECT_EQ(log.calls[1].id, 9);
    EXPECT_EQ(log.calls[1].flag, 0);
    EXPECT_EQ(log.calls[1].user, 43u);
  }
  ASSERT_TRUE(KSRS::KSResourceManager::Finalize());
  GroupLog::Current() = nullptr;
}

TEST_F(ResourceManagerCacheTest, CacheTypeOneRoutesFilesOpenedWithCacheLookupThroughTheCacheFile) {
  iotest::MemoryFileDevice* device = MountData();
  const std::u16string path = u"data:/routed.bin";
  const std::string cached(70000, 'c');
  device->AddFile(u"routed.bin", "the source");

  const struct {
    const char16_t* cacheType;
    bool system;
  } cases[] = {{u"0", false}, {u"1", true}, {u"1.75", true}, {u"2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(iotest::U8(c.cacheType));
    SetProperty(u"Core.Resource.CacheType", c.cacheType);
    Start();
    ASSERT_EQ(System() != nullptr, c.system);
    if (c.system) {
      KSRSD::CacheEntryWriter writer;
      System()->BeginEntry(path.c_str(), cached.size(), &writer);
      ASSERT_EQ(System()->WriteEntry(&writer, cached.data(), cached.size()), 0);
      System()->CommitEntry(&writer);
    }
    EXPECT_EQ(ReadFile(path, true), c.system ? cached : "the source");
    EXPECT_EQ(ReadFile(path, false), "the source") << "without cache lookup the source is read";
    KSTX::KSWString other(u"data:/other.bin", KSGetRuntimeHeapAllocator());
    EXPECT_EQ(KSRS::KSResourceManager::CreateCacheFileOperator(other, other.c_str(), nullptr, nullptr), nullptr);
    ASSERT_TRUE(KSRS::KSResourceManager::Finalize());

    // Gone with the manager: the route and its cache file.
    EXPECT_EQ(ReadFile(path, true), "the source");
    KSTX::KSWString same(path.c_str(), KSGetRuntimeHeapAllocator());
    EXPECT_EQ(KSRS::KSResourceManager::CreateCacheFileOperator(same, same.c_str(), nullptr, nullptr), nullptr);
  }
}

TEST_F(ResourceManagerCacheTest, AFileOpenedThroughTheCacheOutlivesTheManager) {
  iotest::MemoryFileDevice* device = MountData();
  device->AddFile(u"kept.bin", "the source");
  SetProperty(u"Core.Resource.CacheType", u"1");
  Start();
  KSRSD::CacheEntryWriter writer;
  System()->BeginEntry(u"data:/kept.bin", 6, &writer);
  ASSERT_EQ(System()->WriteEntry(&writer, "cached", 6), 0);
  System()->CommitEntry(&writer);
  KSIO::KSFile file(u"data:/kept.bin", nullptr, false, true);
  ASSERT_TRUE(KSRS::KSResourceManager::Finalize());
  EXPECT_EQ(iotest::ReadThroughStream(file), "cached");
}

// The runtime grants the permission once and never takes it back, so the
// state before the grant can only be seen by the first test that asks.
TEST_F(ResourceManagerCacheTest, LoadsFillTheCacheOnlyWhenTheRuntimeAllowsIt) {
  iotest::MemoryFileDevice* device = MountData();
  const std::u16string path = u"data:/copied.bin";
  const loadtest::Bytes original = loadtest::Random(3 * 4096 + 100, 3);
  device->AddFile(u"copied.bin", std::string(original.begin(), original.end()));
  SetProperty(u"Core.Resource.CacheType", u"1");
  SetProperty(u"Core.Resource.UseSystemCache", u"true");
  KSSY::KSRuntime* runtime = KSSY::KSRuntime::GetInstance();

  if (!runtime->IsCacheMounted()) {
    Start();
    EXPECT_FALSE(CacheEnabled()) << "the setting alone does not allow caching";
    EXPECT_EQ(Load(path), original);
    ASSERT_TRUE(Stop());
  }

  runtime->AutoMountCache(false);
  SetProperty(u"Core.Resource.UseSystemCache", u"false");
  Start();
  EXPECT_FALSE(CacheEnabled()) << "the permission alone does not either";
  ASSERT_TRUE(Stop());

  SetProperty(u"Core.Resource.UseSystemCache", u"true");
  Start();
  ASSERT_TRUE(CacheEnabled());
  EXPECT_EQ(Load(path), original);
  ASSERT_TRUE(WaitUntil([&] { return System()->FindEntry(path.c_str()) != nullptr; }));
  EXPECT_EQ(System()->FindEntry(path.c_str())->size, original.size());

  // The copy is what a file opened with cache lookup reads from now on.
  device->AddFile(u"copied.bin", "changed at the source");
  EXPECT_EQ(ReadFile(path, true), std::string(original.begin(), original.end()));
  EXPECT_EQ(ReadFile(path, false), "changed at the source");
}

} // namespace

} // namespace resource_manager_cache_test
