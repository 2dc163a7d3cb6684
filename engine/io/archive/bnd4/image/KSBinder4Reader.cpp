// Implements KSBinder4Reader: the in-memory reader of BND4 and BHF4 images (layout in KSBinder4Format.h).
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4NameTable.h"
#include "engine/io/archive/index/KSBinderFat.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSIO {

using namespace Binder4;

namespace {

bool UseHashTable(int32_t hashMode) {
  if (hashMode == KS_BINDER4_HASH_BY_SETTING) {
    KSSY::KSPropertyTable* table = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
    return !table || table->GetBool(u"Core.IO.Binder4.UseHashSystem", true);
  }
  return hashMode == KS_BINDER4_HASH_ON;
}

// Whether a zero-terminated name starts at the offset and ends before limit.
// A UTF-16 name may start at any byte: every reader of names loads its units
// byte-wise.
bool NameFits(const uint8_t* image, uint64_t offset, uint64_t limit, bool wide) {
  if (offset >= limit) return false;
  if (!wide) return std::memchr(image + offset, 0, static_cast<size_t>(limit - offset)) != nullptr;
  for (uint64_t at = offset; limit - at >= 2; at += 2)
    if (image[at] == 0 && image[at + 1] == 0) return true;
  return false;
}

// Where the directory part of a name under that directory ends: at the
// separator that follows it, or 0 for the root.
size_t DirectoryEnd(const char16_t* name, KSBinder4NameUnits directory) {
  if (IsRootPath(directory)) return 0;
  size_t at = IsSeparator(name[0]) ? 1 : 0;
  SkipLeadingSeparator(directory);
  for (;;) {
    char16_t d = directory.Next();
    if (IsSeparator(d) && IsRootPath(directory)) d = 0;
    if (d == 0) return at;
    ++at;
  }
}

// A query as the name index takes it: UTF-16 with "/" turned into "\\". Short
// paths stay on the stack; long ones go to the thread's temporary heap.
class IndexPath {
public:
  explicit IndexPath(KSBinder4NameUnits units) {
    size_t count = 0;
    for (KSBinder4NameUnits probe = units; probe.Next() != 0;)
      ++count;
    char16_t* text = inline_;
    if (count > kInline) {
      overflow_.emplace();
      overflow_->resize(count);
      text = overflow_->data();
    }
    for (size_t i = 0; i < count; ++i) {
      const char16_t unit = units.Next();
      text[i] = unit == u'/' ? u'\\' : unit;
    }
    data_ = text;
    size_ = count;
  }
  const char16_t* data() const { return data_; }
  size_t size() const { return size_; }

private:
  static constexpr size_t kInline = 260;
  char16_t inline_[kInline];
  std::optional<KSTX::KSTemporaryWString> overflow_;
  const char16_t* data_ = nullptr;
  size_t size_ = 0;
};

} // namespace

KSBinder4Reader::KSBinder4Reader() = default;

KSBinder4Reader::KSBinder4Reader(const void* image, uint64_t length, bool allowAnyByteOrder, int32_t hashMode) {
  Open(image, length, allowAnyByteOrder, nullptr, hashMode);
}

KSBinder4Reader::~KSBinder4Reader() { FreeNameIndex(); }

void KSBinder4Reader::FreeNameIndex() {
  if (!nameIndex_) return;
  KSFreeTo(nameIndex_, nameIndexAllocator_);
  nameIndex_ = nullptr;
  nameIndexAllocator_ = nullptr;
}

void KSBinder4Reader::Close() {
  FreeNameIndex();
  image_ = nullptr;
  hashTable_ = hashBuckets_ = hashEntries_ = nullptr;
  bucketCount_ = 0;
}

int32_t KSBinder4Reader::Open(const void* image, uint64_t length, bool allowAnyByteOrder,
                              KSKR::KSAllocator* cacheAllocator, int32_t hashMode) {
  {
    KSBinder4QueryCache* cache = cache_.Get();
    KSKR::KSScopedLock hold(cache ? &cache->mutex : nullptr, KSKR::KS_INFINITE);
    cacheFlags_ = 0;
  }
  // Whatever happens below, nothing of an earlier image may survive: its name
  // index would answer entry indexes of another table.
  Close();
  if (!image) return KS_BINDER4_INVALID;
  if (cacheAllocator) {
    KSBinder4QueryCache* cache = KSNewObject<KSBinder4QueryCache>(cacheAllocator, cacheAllocator);
    cache_.Reset(cache, cacheAllocator);
  }
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (length < 4) return KS_BINDER4_CORRUPT;
  if (std::memcmp(bytes, "BND4", 4) != 0 && std::memcmp(bytes, "BHF4", 4) != 0) return KS_BINDER4_INVALID;
  if (length < kHeaderSize) return KS_BINDER4_CORRUPT;
  if (!allowAnyByteOrder && (bytes[kByteOrder4] != 0 || bytes[kByteOrder5] != 0)) return KS_BINDER4_BYTE_ORDER;
  const bool useHash = (bytes[kExtended] & kExtendedHashTable) && UseHashTable(hashMode);
  const int32_t result = Validate(bytes, length, useHash);
  if (result != KS_BINDER4_OK) {
    hashTable_ = hashBuckets_ = hashEntries_ = nullptr;
    bucketCount_ = 0;
    return result;
  }
  image_ = bytes;
  lastFound_.store(0, std::memory_order_relaxed);
  return KS_BINDER4_OK;
}

int32_t KSBinder4Reader::Validate(const uint8_t* image, uint64_t length, bool useHash) {
  length_ = length;
  headerBlockSize_ = Load64(image + kHeaderBlockSize);
  // Everything the reader touches lies in the header block, which the image
  // must hold whole.
  if (headerBlockSize_ < kHeaderSize || headerBlockSize_ > length) return KS_BINDER4_CORRUPT;
  const uint64_t limit = headerBlockSize_;
  count_ = Load32(image + kEntryCount);
  stride_ = Load64(image + kEntrySize);
  layout_ = GetRecordLayout(image[kFormat]);
  viewFlags_ = KSBinder4EntryInfo::ViewFlagsOf(image);
  if (count_ > 0) {
    if (stride_ < layout_.minimumSize) return KS_BINDER4_CORRUPT;
    if (stride_ > (limit - kHeaderSize) / count_) return KS_BINDER4_CORRUPT;
  }
  if (layout_.nameOffset) {
    const bool wide = image[kUnicode] != 0;
    for (uint32_t i = 0; i < count_; ++i) {
      const uint8_t* record = image + kHeaderSize + i * stride_;
      if (!NameFits(image, Load32(record + layout_.nameOffset), limit, wide)) return KS_BINDER4_CORRUPT;
    }
  }
  if (!useHash) return KS_BINDER4_OK;

  const uint64_t table = Load64(image + kHashTableOffset);
  if (table > limit || limit - table < kHashTableHeaderSize) return KS_BINDER4_CORRUPT;
  const uint32_t buckets = Load32(image + table + kHashBucketCount);
  // A table without buckets has nothing to find: lookups scan instead.
  if (buckets == 0) return KS_BINDER4_OK;
  const uint64_t bucketArray = table + image[table + kHashBucketsOffset];
  if (bucketArray > limit || (limit - bucketArray) / kHashBucketSize < buckets) return KS_BINDER4_CORRUPT;
  const uint64_t entryArray = Load64(image + table + kHashEntriesOffset);
  if (entryArray > limit) return KS_BINDER4_CORRUPT;
  const uint64_t hashEntries = (limit - entryArray) / kHashEntrySize;
  for (uint32_t b = 0; b < buckets; ++b) {
    const uint8_t* bucket = image + bucketArray + b * kHashBucketSize;
    const uint64_t size = Load32(bucket);
    const uint64_t first = Load32(bucket + 4);
    if (first > hashEntries || hashEntries - first < size) return KS_BINDER4_CORRUPT;
    // An entry index past the table would hide its name from every lookup.
    const uint8_t* entry = image + entryArray + first * kHashEntrySize;
    for (uint64_t i = 0; i < size; ++i, entry += kHashEntrySize)
      if (Load32(entry + 4) >= count_) return KS_BINDER4_CORRUPT;
  }
  hashTable_ = image + table;
  hashBuckets_ = image + bucketArray;
  hashEntries_ = image + entryArray;
  bucketCount_ = buckets;
  return KS_BINDER4_OK;
}

KSBinder4NameUnits KSBinder4Reader::GetNameUnits(uint32_t index) const {
  static const char16_t kEmpty = 0;
  if (!image_ || index >= count_ || !layout_.nameOffset) return KSBinder4NameUnits::Of(&kEmpty);
  const uint8_t* name = image_ + Load32(Record(index) + layout_.nameOffset);
  return KSBinder4NameUnits(name,
                            IsUnicode() ? KSBinder4NameUnits::Form::StoredWide : KSBinder4NameUnits::Form::Narrow);
}

int32_t KSBinder4Reader::FindByName(const char* name, KSBinder4EntryInfo* view) {
  if (!name || !view) return KS_BINDER4_INVALID;
  uint32_t index;
  const int32_t result = FindIndex(KSBinder4NameUnits::Of(name), &index);
  return result == KS_BINDER4_OK ? GetEntryInfo(index, view) : result;
}

int32_t KSBinder4Reader::FindByName(const char16_t* name, KSBinder4EntryInfo* view) {
  if (!name || !view) return KS_BINDER4_INVALID;
  uint32_t index;
  const int32_t result = FindIndex(KSBinder4NameUnits::Of(name), &index);
  return result == KS_BINDER4_OK ? GetEntryInfo(index, view) : result;
}

int32_t KSBinder4Reader::FindById(uint32_t id, KSBinder4EntryInfo* view) const {
  if (image_ && !view) return KS_BINDER4_INVALID;
  uint32_t index;
  const int32_t result = FindIndexById(id, &index);
  return result == KS_BINDER4_OK ? GetEntryInfo(index, view) : result;
}

int32_t KSBinder4Reader::FindIndexByName(const char* name, uint32_t* index) {
  if (!name || !index) return KS_BINDER4_INVALID;
  return FindIndex(KSBinder4NameUnits::Of(name), index);
}

int32_t KSBinder4Reader::FindIndexByName(const char16_t* name, uint32_t* index) {
  if (!name || !index) return KS_BINDER4_INVALID;
  return FindIndex(KSBinder4NameUnits::Of(name), index);
}

int32_t KSBinder4Reader::FindIndex(KSBinder4NameUnits name, uint32_t* index) {
  if (!image_) return KS_BINDER4_NOT_OPEN;
  int32_t result;
  if (hashBuckets_)
    result = FindInHashTable(name, index);
  else if (nameIndex_)
    result = FindInNameIndex(name, index);
  else
    return ScanForName(name, index);
  if (result == KS_BINDER4_OK) lastFound_.store(*index, std::memory_order_relaxed);
  return result;
}

int32_t KSBinder4Reader::FindInHashTable(KSBinder4NameUnits name, uint32_t* index) const {
  const uint32_t hash = KSBinder4HashName(name);
  const uint8_t* bucket = hashBuckets_ + static_cast<uint64_t>(hash % bucketCount_) * kHashBucketSize;
  const uint32_t size = Load32(bucket);
  const uint8_t* entry = hashEntries_ + static_cast<uint64_t>(Load32(bucket + 4)) * kHashEntrySize;
  for (uint32_t i = 0; i < size; ++i, entry += kHashEntrySize) {
    if (Load32(entry) != hash) continue;
    const uint32_t candidate = Load32(entry + 4);
    if (NamesEqual(GetNameUnits(candidate), name)) {
      *index = candidate;
      return KS_BINDER4_OK;
    }
    // Names of one hash lie in one run of the bucket.
    if (i + 1 == size || Load32(entry + kHashEntrySize) != hash) return KS_BINDER4_NOT_FOUND;
  }
  return KS_BINDER4_NOT_FOUND;
}

int32_t KSBinder4Reader::FindInNameIndex(KSBinder4NameUnits name, uint32_t* index) const {
  const KSBinderFat fat(nameIndex_, nameIndexSize_);
  const IndexPath path(name);
  uint32_t file;
  if (fat.FindFile(path.data(), path.size(), &file) != BinderFat::kFound) return KS_BINDER4_NOT_FOUND;
  // The index is only a faster way to the same answer: it also takes runs of
  // separators as one, which a name does not.
  const uint32_t candidate = fat.GetEntryIndex(file);
  if (candidate >= count_ || !NamesEqual(GetNameUnits(candidate), name)) return KS_BINDER4_NOT_FOUND;
  *index = candidate;
  return KS_BINDER4_OK;
}

bool KSBinder4Reader::NameIndexHasDirectory(KSBinder4NameUnits path) const {
  const KSBinderFat fat(nameIndex_, nameIndexSize_);
  const IndexPath text(path);
  uint32_t directory;
  return fat.FindDirectory(text.data(), text.size(), &directory) == BinderFat::kFound;
}

bool KSBinder4Reader::BuildNameIndex(KSKR::KSAllocator* allocator) {
  if (!image_) return false;
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  // The image passed Open already, byte-order bytes included, so the names
  // come straight from this reader.
  KSBinderFatNode root(allocator);
  uint32_t size = 0;
  if (!BuildBinderFatTree(&root, KSBinder4NameTable(*this)) || !GetBinderFatSize(root, &size)) return false;
  auto* block = static_cast<uint8_t*>(KSAllocateFrom(size, allocator));
  if (!block) return false;
  KSMemoryOutputStream stream;
  const bool written = stream.OpenFixed(block, size) &&
                       WriteBinderFat(&stream, root, KS_BINDER4_FAT_TAG, false, KS_BYTE_ORDER_HOST) &&
                       stream.Tell() == size && stream.GetStatus() == KS_IO_OK;
  stream.Close();
  if (!written) {
    KSFreeTo(block, allocator);
    return false;
  }
  FreeNameIndex();
  nameIndex_ = block;
  nameIndexSize_ = size;
  nameIndexAllocator_ = allocator;
  return true;
}

int64_t KSBinder4Reader::BeginEnumeration(const char16_t* directory) const {
  if (!nameIndex_) return -1;
  if (!directory) return 0;
  const KSBinderFat fat(nameIndex_, nameIndexSize_);
  const IndexPath text(KSBinder4NameUnits::Of(directory));
  int64_t handle = 0;
  return fat.GetDirectoryHandle(text.data(), text.size(), &handle) == BinderFat::kFound ? handle : 0;
}

bool KSBinder4Reader::NextName(int64_t* handle, KSTX::KSWString* name) const {
  if (name) name->clear();
  if (!handle || !name || *handle == 0 || *handle == -1 || !nameIndex_) return false;
  const KSBinderFat fat(nameIndex_, nameIndexSize_);
  if (fat.EnumerateNext(handle, name) == BinderFat::kFound) return true;
  name->clear();
  return false;
}

int32_t KSBinder4Reader::ScanForName(KSBinder4NameUnits name, uint32_t* index) {
  const uint32_t start = lastFound_.load(std::memory_order_relaxed);
  for (uint32_t i = 0, at = start < count_ ? start : 0; i < count_; ++i) {
    if (NamesEqual(GetNameUnits(at), name)) {
      *index = at;
      lastFound_.store(at, std::memory_order_relaxed);
      return KS_BINDER4_OK;
    }
    if (++at == count_) at = 0;
  }
  return KS_BINDER4_NOT_FOUND;
}

int32_t KSBinder4Reader::FindIndexById(uint32_t id, uint32_t* index) const {
  if (!image_) return KS_BINDER4_NOT_OPEN;
  if (!index) return KS_BINDER4_INVALID;
  if (count_ == 0) return KS_BINDER4_OUT_OF_RANGE;
  if (!layout_.id) return KS_BINDER4_NO_IDS;
  auto idOf = [this](uint32_t i) { return Load32(Record(i) + layout_.id); };
  if (id < idOf(0) || id > idOf(count_ - 1)) return KS_BINDER4_OUT_OF_RANGE;
  // Signed bounds: high may step below low (and below 0) when the id is absent.
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(count_) - 1;
  while (high - low > 10) {
    const int64_t mid = (low + high) / 2;
    const uint32_t at = idOf(static_cast<uint32_t>(mid));
    if (at == id) {
      *index = static_cast<uint32_t>(mid);
      return KS_BINDER4_OK;
    }
    if (id < at)
      high = mid - 1;
    else
      low = mid + 1;
  }
  for (int64_t i = low; i <= high; ++i) {
    if (idOf(static_cast<uint32_t>(i)) == id) {
      *index = static_cast<uint32_t>(i);
      return KS_BINDER4_OK;
    }
  }
  return KS_BINDER4_NOT_FOUND;
}

bool KSBinder4Reader::FileExists(const char16_t* path) {
  if (!image_ || !path) return false;
  if (path[0] == 0) return true;
  uint32_t index;
  return FindIndex(KSBinder4NameUnits::Of(path), &index) == KS_BINDER4_OK;
}

bool KSBinder4Reader::DirectoryExists(const char16_t* path) {
  if (!image_ || !path) return false;
  return ScanForDirectory(KSBinder4NameUnits::Of(path));
}

bool KSBinder4Reader::ScanForDirectory(KSBinder4NameUnits path) {
  if (IsRootPath(path)) return true;
  if (nameIndex_) return NameIndexHasDirectory(path);
  const uint32_t start = lastFound_.load(std::memory_order_relaxed);
  for (uint32_t i = 0, at = start < count_ ? start : 0; i < count_; ++i) {
    if (IsUnderDirectory(GetNameUnits(at), path)) {
      lastFound_.store(at, std::memory_order_relaxed);
      return true;
    }
    if (++at == count_) at = 0;
  }
  return false;
}

bool KSBinder4Reader::IsDirectoryUncached(KSBinder4NameUnits path) const {
  if (nameIndex_) return IsRootPath(path) || NameIndexHasDirectory(path);
  // Without an index only the spelling tells: the root, or a final separator.
  char16_t last = 0;
  for (char16_t u = path.Next(); u != 0; u = path.Next())
    last = u;
  return last == 0 || IsSeparator(last);
}

bool KSBinder4Reader::ExistsUncached(KSBinder4NameUnits path) {
  if (IsDirectoryUncached(path)) return ScanForDirectory(path);
  if (path.Peek() == 0) return true;
  uint32_t index;
  return FindIndex(path, &index) == KS_BINDER4_OK;
}

template <class Char> bool KSBinder4Reader::CachedQuery(const Char* path, uint32_t kind, bool isDirectoryQuery) {
  if (!image_ || !path) return false;
  KSBinder4QueryCache* cache = cache_.Get();
  auto last = [&]() -> KSTX::KSBasicString<Char>& {
    if constexpr (sizeof(Char) == 1)
      return isDirectoryQuery ? cache->narrowIsDirectory : cache->narrowExists;
    else
      return isDirectoryQuery ? cache->wideIsDirectory : cache->wideExists;
  };
  const uint32_t resultBit = kind >> kResultShift;
  if (cache) {
    KSKR::KSScopedLock hold(cache->mutex);
    if ((cacheFlags_ & kind) && last() == path) return (cacheFlags_ & resultBit) != 0;
  }
  const KSBinder4NameUnits units = KSBinder4NameUnits::Of(path);
  const bool result = isDirectoryQuery ? IsDirectoryUncached(units) : ExistsUncached(units);
  if (cache) {
    KSKR::KSScopedLock hold(cache->mutex);
    last().assign(path);
    cacheFlags_ = (cacheFlags_ & ~(kind | resultBit)) | kind | (result ? resultBit : 0);
  }
  return result;
}

bool KSBinder4Reader::IsDirectory(const char* path) { return CachedQuery(path, kNarrowIsDirectory, true); }
bool KSBinder4Reader::IsDirectory(const char16_t* path) { return CachedQuery(path, kWideIsDirectory, true); }
bool KSBinder4Reader::Exists(const char* path) { return CachedQuery(path, kNarrowExists, false); }
bool KSBinder4Reader::Exists(const char16_t* path) { return CachedQuery(path, kWideExists, false); }

bool KSBinder4Reader::AreNamesRooted() const {
  if (!image_ || GetNamesKind() != kNamesKindRooted || count_ == 0) return false;
  return GetNameUnits(0).Peek() == u'\\';
}

bool KSBinder4Reader::GetEntryData(uint32_t index, const uint8_t** data, uint64_t* size) const {
  if (!image_ || index >= count_ || !data || !size) return false;
  // The data of a split archive lies in its data file, whatever the offsets say.
  if (std::memcmp(image_, "BND4", 4) != 0) return false;
  const uint8_t* record = Record(index);
  if (!(record[kEntryFlags] & kEntryPresent)) return false;
  const uint64_t offset =
      layout_.dataWidth == 8 ? Load64(record + layout_.dataOffset) : Load32(record + layout_.dataOffset);
  const uint64_t stored = Load64(record + kEntryStoredSize);
  if (offset > length_ || length_ - offset < stored) return false;
  *data = image_ + offset;
  *size = stored;
  return true;
}

bool KSBinder4Reader::FindLastChildPath(const char16_t* directory, KSTX::KSWString* path) const {
  if (!path) return false;
  path->clear();
  if (!image_ || !directory) return false;
  return LastChildPath(KSBinder4NameUnits::Of(directory), path);
}

bool KSBinder4Reader::FindLastChildPathOfParent(const char16_t* directory, KSTX::KSWString* path) const {
  if (!path) return false;
  path->clear();
  if (!image_ || !directory) return false;
  const char16_t* cut = nullptr;
  for (const char16_t* p = directory; *p; ++p)
    if (*p == u'\\') cut = p;
  KSTX::KSWString parent(directory, cut ? static_cast<size_t>(cut - directory) : 0,
                         path->get_allocator().GetAllocator());
  return LastChildPath(KSBinder4NameUnits::Of(parent.c_str()), path);
}

bool KSBinder4Reader::LastChildPath(KSBinder4NameUnits directory, KSTX::KSWString* path) const {
  bool found = false;
  uint32_t best = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const KSBinder4NameUnits name = GetNameUnits(i);
    if (!IsUnderDirectory(name, directory)) continue;
    if (!found || CompareFolded(name, GetNameUnits(best)) > 0) best = i;
    found = true;
  }
  if (!found) return false;
  // The greatest name, then cut after the component that follows the
  // directory (keeping the name's own spelling of the directory part).
  KSBinder4NameUnits name = GetNameUnits(best);
  for (char16_t u = name.Next(); u != 0; u = name.Next())
    path->push_back(u);
  const size_t end = DirectoryEnd(path->c_str(), directory);
  size_t start = end;
  while (start < path->size() && IsSeparator((*path)[start]))
    ++start;
  size_t stop = start;
  while (stop < path->size() && !IsSeparator((*path)[stop]))
    ++stop;
  if (stop == path->size()) return true;
  KSTX::KSWString child(path->c_str(), end, path->get_allocator().GetAllocator());
  child.push_back(u'\\');
  child.append(path->c_str() + start, stop - start);
  child.push_back(u'\\');
  path->swap(child);
  return true;
}

} // namespace KSIO
