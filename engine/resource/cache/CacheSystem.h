#pragma once
// Declares CacheSystem: the system cache.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/io/file/KSFileDevice.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSRSD {

// The MD5 digest of a path's UTF-16 code units (low byte first, no
// terminator), compared as four 32-bit words.
struct CacheKey {
  uint32_t words[4];

  static CacheKey OfPath(const char16_t* path, size_t length);
  static CacheKey OfPath(const char16_t* path);
  bool operator==(const CacheKey& other) const {
    return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
           words[3] == other.words[3];
  }
};

// One file held in the cache file. Entries never move and are never removed
// while their cache system lives, so readers keep pointers to them.
struct CacheEntry {
  CacheEntry* next;
  CacheKey key;
  uint64_t offset;
  uint64_t size;
};

// Entry-writer states.
constexpr int32_t KS_CACHE_WRITER_CLOSED = 0;
constexpr int32_t KS_CACHE_WRITER_WRITING = 1;
constexpr int32_t KS_CACHE_WRITER_FAILED = 2;

// One copy into the cache file, from BeginEntry to CommitEntry. The writer
// may only fill the region BeginEntry reserved for it.
struct CacheEntryWriter {
  CacheKey key{};
  uint64_t offset = 0;
  uint64_t writePosition = 0;
  int32_t state = KS_CACHE_WRITER_CLOSED;
  uint64_t reservedEnd = 0;
};

// The system cache: one file, "temp:/cache.bin", created empty at every
// start, into which loaded files are copied so later loads read them from
// here, with an in-memory index of what it holds. As a file device it serves
// read-only operators over its entries.
//
// Transfers are positioned, so reads from any number of threads and the
// writes of any number of concurrent copies never disturb each other; every
// copy writes only the region reserved for it. The table lock guards the
// index (look-ups reorder it) and the entry blocks.
class CacheSystem : public KSIO::KSFileDevice {
public:
  static constexpr uint32_t kBucketCount = 1021;
  static constexpr uint32_t kEntriesPerBlock = 128;

  CacheSystem();
  ~CacheSystem() override;

  // Marks the device counted and takes the reference that ReleaseCacheSystem
  // drops; stores the allocator (entry blocks, default heap of operators);
  // creates the cache file at the native path of "temp:/cache.bin", empty,
  // replacing any file there. False, with the file not open, when it cannot
  // be created: then nothing is ever cached and every look-up finds nothing.
  bool OpenCacheSystem(KSKR::KSAllocator* allocator);
  // Drops the reference OpenCacheSystem took; the last reference (operators
  // hold one each) destroys the cache system.
  void ReleaseCacheSystem();

  // An operator over the path's entry at position 0, on the allocator (the
  // cache system's when null); null without an entry.
  KSIO::KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSIO::KSFile* owner,
                                       KSKR::KSAllocator* allocator, bool temporary) override;
  KSIO::KSFileEnumeratorSPI* GetEnumeratorSPI() override { return nullptr; }
  int32_t GetMediaType(const char16_t*, bool) override { return 0; }

  bool IsOpen() const { return handle_ >= 0; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  CacheEntry* FindEntry(const char16_t* path);
  // Finds the key; a found entry moves to the head of its chain.
  CacheEntry* LookupEntry(const CacheKey& key);

  // Reads count bytes of the entry's data from offset: 0 on success, 1 when
  // the range is not inside the entry or the file does not deliver it.
  int32_t ReadEntry(const CacheEntry* entry, uint64_t offset, void* buffer, uint64_t count);

  // Reserves size bytes behind the data handed out so far; the writer starts
  // writing there. Always 0; a reservation past the largest offset leaves the
  // writer failed.
  int32_t BeginEntry(const char16_t* path, uint64_t size, CacheEntryWriter* writer);
  // 0 on success or when the writer is not writing; 1 when the write fails or
  // would leave the reserved region, which marks the writer failed.
  int32_t WriteEntry(CacheEntryWriter* writer, const void* data, uint64_t length);
  // Registers what a writer still writing has written; closes it either way.
  void CommitEntry(CacheEntryWriter* writer);

  uint64_t GetEndOfData() const { return endOfData_.load(std::memory_order_acquire); }
  uint32_t GetEntryBlockCount();
  // The entry a look-up of the key's bucket meets first.
  const CacheEntry* GetChainHead(const CacheKey& key);
  static uint32_t BucketOf(const CacheKey& key) { return key.words[0] % kBucketCount; }

private:
  struct EntryBlock {
    EntryBlock* previous;
    CacheEntry entries[kEntriesPerBlock];
  };

  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> tableLock_;
  CacheEntry* buckets_[kBucketCount] = {};
  int32_t handle_ = -1;
  KSKR::KSAllocator* allocator_ = nullptr;
  uint32_t entriesUsed_ = kEntriesPerBlock;
  uint32_t blockCount_ = 0;
  EntryBlock* entryBlock_ = nullptr;
  std::atomic<uint64_t> endOfData_{0};
};

} // namespace KSRSD
