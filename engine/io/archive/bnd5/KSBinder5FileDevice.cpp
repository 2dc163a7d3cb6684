// Implements KSBinder5FileDevice: hashed BHD5 archives.
#include "engine/io/archive/bnd5/KSBinder5FileDevice.h"

#include <algorithm>
#include <cstring>

#include "engine/io/archive/bnd5/KSBinder5FileOperator.h"
#include "engine/io/archive/bnd5/KSBinder5NameHash.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/runtime/stream/KSInputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/thread/KSSyncObject.h"

namespace KSIO {

namespace {

constexpr uint8_t kBnd5Magic[4] = {'B', 'H', 'D', '5'};
constexpr uint8_t kMarker = 0xFF;

uint32_t Bnd5Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Bnd5Load64(const uint8_t* p) {
  return static_cast<uint64_t>(Bnd5Load32(p)) | static_cast<uint64_t>(Bnd5Load32(p + 4)) << 32;
}

KSBinder5Entry EntryAt(const uint8_t* record) {
  KSBinder5Entry entry;
  entry.hash = Bnd5Load32(record);
  entry.size = Bnd5Load32(record + 4);
  entry.dataOffset = Bnd5Load64(record + 8);
  return entry;
}

// A range of `count` records of `width` bytes at `offset` that lies wholly in
// the header part after the fixed 32 bytes.
bool RecordsInside(uint64_t offset, uint64_t count, uint64_t width, uint64_t headerEnd) {
  if (offset < KSBinder5FileDevice::kHeaderPrefixSize || offset > headerEnd) return false;
  return count <= (headerEnd - offset) / width;
}

} // namespace

KSBinder5FileDevice::KSBinder5FileDevice(KSKR::KSAllocator* allocator)
    : allocator_(allocator ? allocator : KSGetRuntimeHeapAllocator()), dataFile_(allocator_) {}

KSBinder5FileDevice::~KSBinder5FileDevice() {
  CloseData();
  FreeHeader();
}

bool KSBinder5FileDevice::OpenData(const char16_t* dataPath) {
  if (!dataPath || !dataFile_.Open(dataPath, 0, false, false)) return false;
  return dataStream_.Open(&dataFile_, false) && dataStream_.IsOpen();
}

void KSBinder5FileDevice::CloseData() {
  KSKR::KSScopedLock guard(&readLock_, KSKR::KS_INFINITE);
  dataStream_.Close();
}

void KSBinder5FileDevice::FreeHeader() {
  if (header_) KSDelete(header_);
  header_ = nullptr;
  headerEnd_ = 0;
  bucketCount_ = 0;
  buckets_ = nullptr;
}

uint64_t KSBinder5FileDevice::DataSize() {
  KSKR::KSScopedLock guard(&readLock_, KSKR::KS_INFINITE);
  if (!dataStream_.IsOpen()) return 0;
  return dataStream_.Tell() + dataStream_.GetRemaining();
}

bool KSBinder5FileDevice::LoadHeader(KSInputStream& stream) { return LoadHeader(stream, DataSize()); }

bool KSBinder5FileDevice::LoadHeader(KSInputStream& stream, uint64_t dataSize) {
  FreeHeader();
  uint8_t prefix[kHeaderPrefixSize];
  if (stream.Read(prefix, sizeof prefix) != static_cast<int32_t>(sizeof prefix)) return false;
  if (std::memcmp(prefix, kBnd5Magic, sizeof kBnd5Magic) != 0 || prefix[4] != kMarker) return false;
  const uint64_t headerEnd = Bnd5Load32(prefix + 12);
  const uint32_t bucketCount = Bnd5Load32(prefix + 16);
  const uint64_t bucketTable = Bnd5Load64(prefix + 24);
  // A size below the fixed part would make the block's length negative; a
  // size the stream cannot supply must not cost an allocation first.
  if (headerEnd < kHeaderPrefixSize || headerEnd > kMaxHeaderSize) return false;
  const uint64_t blockSize = headerEnd - kHeaderPrefixSize;
  if (blockSize > stream.GetRemaining()) return false;
  // The entry search divides by the bucket count.
  if (bucketCount == 0 || !RecordsInside(bucketTable, bucketCount, kBucketSize, headerEnd)) return false;

  uint8_t* block = static_cast<uint8_t*>(KSAllocateFrom(blockSize == 0 ? 1 : blockSize, allocator_));
  if (!block) return false;
  if (blockSize != 0 && stream.Read(block, blockSize) != static_cast<int32_t>(blockSize)) {
    KSDelete(block);
    return false;
  }
  header_ = block;
  headerEnd_ = headerEnd;
  bucketCount_ = bucketCount;
  buckets_ = At(bucketTable);
  if (!ValidateTables(dataSize)) {
    FreeHeader();
    return false;
  }
  return true;
}

bool KSBinder5FileDevice::ValidateTables(uint64_t dataSize) const {
  // A writer files every record in exactly one bucket, so the buckets
  // together hold no more records than the header has room for. Checking
  // that first also bounds the work below by the header's size, whatever
  // the buckets claim.
  const uint64_t roomForRecords = (headerEnd_ - kHeaderPrefixSize) / kEntrySize;
  uint64_t records = 0;
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    const uint8_t* bucket = buckets_ + static_cast<uint64_t>(b) * kBucketSize;
    const uint32_t count = Bnd5Load32(bucket);
    if (!RecordsInside(Bnd5Load64(bucket + 8), count, kEntrySize, headerEnd_)) return false;
    records += count;
    if (records > roomForRecords) return false;
  }
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    const uint8_t* bucket = buckets_ + static_cast<uint64_t>(b) * kBucketSize;
    const uint32_t count = Bnd5Load32(bucket);
    const uint8_t* record = At(Bnd5Load64(bucket + 8));
    for (uint32_t i = 0; i < count; ++i, record += kEntrySize) {
      const KSBinder5Entry entry = EntryAt(record);
      if (entry.dataOffset > dataSize || entry.size > dataSize - entry.dataOffset) return false;
    }
  }
  return true;
}

bool KSBinder5FileDevice::FindEntryByHash(uint32_t hash, KSBinder5Entry* entry) const {
  if (!header_ || bucketCount_ == 0) return false;
  const uint8_t* bucket = buckets_ + static_cast<uint64_t>(hash % bucketCount_) * kBucketSize;
  const uint32_t count = Bnd5Load32(bucket);
  const uint8_t* record = At(Bnd5Load64(bucket + 8));
  for (uint32_t i = 0; i < count; ++i, record += kEntrySize) {
    if (Bnd5Load32(record) != hash) continue;
    if (entry) *entry = EntryAt(record);
    return true;
  }
  return false;
}

bool KSBinder5FileDevice::FindEntry(std::u16string_view path, KSBinder5Entry* entry) const {
  uint32_t hash = 0;
  return KSBinder5HashEnginePath(path, &hash) && FindEntryByHash(hash, entry);
}

bool KSBinder5FileDevice::Contains(std::u16string_view path) const { return FindEntry(path, nullptr); }

KSFileOperator* KSBinder5FileDevice::CreateOperator(KSTX::KSWString& path, const char16_t*, KSFile* owner,
                                                    KSKR::KSAllocator* allocator, bool) {
  KSBinder5Entry entry;
  if (!FindEntry(path, &entry)) return nullptr;
  if (!allocator) allocator = allocator_;
  return KSNewObject<KSBinder5FileOperator>(allocator, path, this, owner, allocator, entry.dataOffset, entry.size, 0u);
}

int32_t KSBinder5FileDevice::GetMediaType(const char16_t*, bool isOverride) {
  return KSFileSystem::GetMediaType(dataFile_.GetPath().c_str(), isOverride);
}

int32_t KSBinder5FileDevice::ReadAt(uint64_t offset, void* buffer, uint32_t size, int32_t* status) {
  KSKR::KSScopedLock guard(&readLock_, KSKR::KS_INFINITE);
  int32_t result = -1;
  // A stream that cannot stand exactly at the offset (a data file that
  // shrank since the header was checked) would hand out another file's bytes.
  if (dataStream_.Tell() == offset ||
      (offset <= static_cast<uint64_t>(INT64_MAX) && dataStream_.Seek(static_cast<int64_t>(offset), KS_SEEK_BEGIN) &&
       dataStream_.Tell() == offset))
    result = dataStream_.Read(buffer, std::min<uint64_t>(size, KS_FILE_TRANSFER_MAX));
  // The entry still has bytes, so a data file that gives none has failed; a
  // 0 would leave readers that loop until the end spinning for ever.
  if (result == 0 && size != 0) result = -1;
  if (status) *status = dataStream_.GetStatus();
  return result;
}

KSDateTime KSBinder5FileDevice::GetDataLastAccessTime() {
  KSKR::KSScopedLock guard(&readLock_, KSKR::KS_INFINITE);
  return dataFile_.GetLastAccessTime();
}

KSDateTime KSBinder5FileDevice::GetDataLastWriteTime() {
  KSKR::KSScopedLock guard(&readLock_, KSKR::KS_INFINITE);
  return dataFile_.GetLastWriteTime();
}

KSBinder5FileDevice* CreateBinder5Device(const char16_t* headerPath, const char16_t* dataPath,
                                         KSKR::KSAllocator* allocator) {
  if (!headerPath || !dataPath) return nullptr;
  KSKR::KSAllocator* heap = allocator ? allocator : KSGetRuntimeHeapAllocator();
  KSFile headerFile(headerPath, heap);
  KSFileInputStream headerStream(&headerFile, false);
  if (!headerStream.IsOpen()) return nullptr;
  KSBinder5FileDevice* device = KSNewObject<KSBinder5FileDevice>(heap, heap);
  if (device && (!device->OpenData(dataPath) || !device->LoadHeader(headerStream))) {
    device->CloseData();
    KSDeleteObject(device);
    device = nullptr;
  }
  headerStream.Close();
  return device;
}

bool MountBinder5Archive(const char16_t* mountName, const char16_t* headerPath, const char16_t* dataPath,
                         KSKR::KSAllocator* allocator) {
  if (!mountName) return false;
  KSBinder5FileDevice* device = CreateBinder5Device(headerPath, dataPath, allocator);
  if (!device) return false;
  if (!KSFileSystem::Mount(mountName, device, true)) {
    device->CloseData();
    KSDeleteObject(device);
    return false;
  }
  return true;
}

KSFileDevice* UnmountBinder5Archive(const char16_t* mountName) { return KSFileSystem::Unmount(mountName); }

} // namespace KSIO
