// Implements CacheSystem: the system cache.
#include "engine/resource/cache/CacheSystem.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/file/KSFile.h"
#include "engine/kernel/KSMD5.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/cache/KSCacheFileOperator.h"
#include "platform/os/fs/File.h"

namespace KSRSD {

namespace {

static_assert(std::endian::native == std::endian::little, "digests are taken over UTF-16 units low byte first");

// The largest single positioned transfer.
constexpr uint64_t kTransferStep = 1u << 30;

} // namespace

CacheKey CacheKey::OfPath(const char16_t* path, size_t length) {
  KSMD5Context context;
  context.Initialize();
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  uint64_t left = path ? static_cast<uint64_t>(length) * 2 : 0;
  while (left > 0) {
    const int32_t step = static_cast<int32_t>(left > 0x40000000u ? 0x40000000u : left);
    context.Update(bytes, step);
    bytes += step;
    left -= static_cast<uint64_t>(step);
  }
  uint8_t digest[KS_MD5_DIGEST_SIZE];
  context.Finish(digest);
  CacheKey key;
  std::memcpy(key.words, digest, sizeof key.words);
  return key;
}

CacheKey CacheKey::OfPath(const char16_t* path) {
  return OfPath(path, path ? std::char_traits<char16_t>::length(path) : 0);
}

CacheSystem::CacheSystem() : allocator_(KSGetRuntimeHeapAllocator()) {}

CacheSystem::~CacheSystem() {
  if (handle_ >= 0) platform::os::CloseFile(handle_);
  handle_ = -1;
  while (entryBlock_) {
    EntryBlock* previous = entryBlock_->previous;
    KSFreeTo(entryBlock_, alignof(EntryBlock), allocator_);
    entryBlock_ = previous;
  }
}

bool CacheSystem::OpenCacheSystem(KSKR::KSAllocator* allocator) {
  SetCounted();
  AddRef();
  allocator_ = allocator ? allocator : KSGetRuntimeHeapAllocator();
  KSIO::KSFile file(u"temp:/cache.bin", allocator_);
  std::string host;
  const KSTX::KSWString& native = file.GetPath();
  if (native.empty() || !KSIOD::ToHostText(native, host)) return false;
  int32_t handle = -1;
  const uint32_t mode =
      platform::os::kFileRead | platform::os::kFileWrite | platform::os::kFileCreate | platform::os::kFileExclusive;
  if (platform::os::OpenFile(host.c_str(), mode, &handle) != platform::os::FileError::None) return false;
  // An existing file of an earlier run is emptied: the index lives in memory
  // only.
  if (platform::os::TruncateFile(handle) != platform::os::FileError::None) {
    platform::os::CloseFile(handle);
    return false;
  }
  handle_ = handle;
  return true;
}

void CacheSystem::ReleaseCacheSystem() { Release(); }

KSIO::KSFileOperator* CacheSystem::CreateOperator(KSTX::KSWString& path, const char16_t*, KSIO::KSFile* owner,
                                                  KSKR::KSAllocator* allocator, bool temporary) {
  if (temporary) return nullptr;
  CacheEntry* entry = FindEntry(path.c_str());
  if (!entry) return nullptr;
  KSKR::KSAllocator* heap = allocator ? allocator : allocator_;
  if (!heap) heap = KSGetRuntimeHeapAllocator();
  return KSNewObject<KSCacheFileOperator>(heap, path, this, owner, heap, entry, 0);
}

CacheEntry* CacheSystem::FindEntry(const char16_t* path) {
  if (!path) return nullptr;
  return LookupEntry(CacheKey::OfPath(path));
}

CacheEntry* CacheSystem::LookupEntry(const CacheKey& key) {
  KSKR::KSScopedLock lock(tableLock_);
  CacheEntry** head = &buckets_[BucketOf(key)];
  CacheEntry* previous = nullptr;
  for (CacheEntry* entry = *head; entry; previous = entry, entry = entry->next) {
    if (!(entry->key == key)) continue;
    if (previous) {
      previous->next = entry->next;
      entry->next = *head;
      *head = entry;
    }
    return entry;
  }
  return nullptr;
}

int32_t CacheSystem::ReadEntry(const CacheEntry* entry, uint64_t offset, void* buffer, uint64_t count) {
  if (!entry || offset > entry->size || count > entry->size - offset) return 1;
  if (count == 0) return 0;
  if (!buffer || handle_ < 0) return 1;
  uint64_t position = entry->offset + offset;
  auto* target = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const uint32_t step = static_cast<uint32_t>(count < kTransferStep ? count : kTransferStep);
    uint32_t done = 0;
    if (platform::os::ReadFileAt(handle_, position, target, step, &done) != platform::os::FileError::None ||
        done != step)
      return 1;
    position += step;
    target += step;
    count -= step;
  }
  return 0;
}

int32_t CacheSystem::BeginEntry(const char16_t* path, uint64_t size, CacheEntryWriter* writer) {
  if (!writer) return 0;
  writer->key = CacheKey::OfPath(path);
  uint64_t begin = endOfData_.load(std::memory_order_relaxed);
  do {
    if (size > UINT64_MAX - begin) {
      writer->offset = writer->writePosition = writer->reservedEnd = begin;
      writer->state = KS_CACHE_WRITER_FAILED;
      return 0;
    }
  } while (!endOfData_.compare_exchange_weak(begin, begin + size, std::memory_order_acq_rel));
  writer->offset = begin;
  writer->writePosition = begin;
  writer->reservedEnd = begin + size;
  writer->state = KS_CACHE_WRITER_WRITING;
  return 0;
}

int32_t CacheSystem::WriteEntry(CacheEntryWriter* writer, const void* data, uint64_t length) {
  if (!writer || writer->state != KS_CACHE_WRITER_WRITING) return 0;
  if (length > writer->reservedEnd - writer->writePosition || (length > 0 && !data) || handle_ < 0) {
    writer->state = KS_CACHE_WRITER_FAILED;
    return 1;
  }
  const auto* source = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const uint32_t step = static_cast<uint32_t>(length < kTransferStep ? length : kTransferStep);
    uint32_t done = 0;
    if (platform::os::WriteFileAt(handle_, writer->writePosition, source, step, &done) !=
            platform::os::FileError::None ||
        done != step) {
      writer->state = KS_CACHE_WRITER_FAILED;
      return 1;
    }
    writer->writePosition += step;
    source += step;
    length -= step;
  }
  return 0;
}

void CacheSystem::CommitEntry(CacheEntryWriter* writer) {
  if (!writer) return;
  if (writer->state == KS_CACHE_WRITER_WRITING) {
    KSKR::KSScopedLock lock(tableLock_);
    CacheEntry* entry = nullptr;
    if (entriesUsed_ == kEntriesPerBlock) {
      auto* block = static_cast<EntryBlock*>(KSAllocateFrom(sizeof(EntryBlock), alignof(EntryBlock), allocator_));
      if (block) {
        block->previous = entryBlock_;
        entryBlock_ = block;
        ++blockCount_;
        entriesUsed_ = 1;
        entry = &block->entries[0];
      }
    } else {
      entry = &entryBlock_->entries[entriesUsed_++];
    }
    if (entry) {
      const uint32_t bucket = BucketOf(writer->key);
      entry->key = writer->key;
      entry->offset = writer->offset;
      entry->size = writer->writePosition - writer->offset;
      entry->next = buckets_[bucket];
      buckets_[bucket] = entry;
    }
  }
  writer->state = KS_CACHE_WRITER_CLOSED;
}

const CacheEntry* CacheSystem::GetChainHead(const CacheKey& key) {
  KSKR::KSScopedLock lock(tableLock_);
  return buckets_[BucketOf(key)];
}

uint32_t CacheSystem::GetEntryBlockCount() {
  KSKR::KSScopedLock lock(tableLock_);
  return blockCount_;
}

} // namespace KSRSD
