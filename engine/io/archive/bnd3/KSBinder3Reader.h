#pragma once
// The in-memory reader of BND3 containers, the engine's first-generation
// binder: a 32-byte header, a table of fixed-stride entry records and their
// names, in one image that the caller loaded ("BND3": the whole container or
// its header region; "BHF3": the header file of a split container whose data
// lies in a companion file). The reader never copies or frees the image; it
// hands out KSBinder3EntryInfo views into it and finds entries by index, id
// or name, directly or through an attached directory index (KSBinderFat).
//
// Images come from files, so nothing in them is trusted: Open takes the
// image's length and refuses an image whose entry table does not fit in it,
// and every name is read only up to the image's end. Results are 0 or one of
// the negative codes below; nothing here stops the program or logs.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "engine/io/archive/bnd3/KSBinder3EntryInfo.h"
#include "engine/io/archive/bnd3/KSBinder3ExistsCache.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSSharedPtr.h"

namespace KSIO {

class KSSeekableInputStream;

constexpr int32_t KS_BINDER_OK = 0;
// A null argument, or an image that is not a binder.
constexpr int32_t KS_BINDER_ERROR_ARGUMENT = -2;
// An index or id outside the table, or an empty table.
constexpr int32_t KS_BINDER_ERROR_RANGE = -3;
constexpr int32_t KS_BINDER_ERROR_NOT_OPEN = -4;
constexpr int32_t KS_BINDER_ERROR_NO_IDS = -5;
// The image is shorter than its header or its entry table says.
constexpr int32_t KS_BINDER_ERROR_CORRUPT = -6;
constexpr int32_t KS_BINDER_ERROR_NOT_FOUND = -12;
constexpr int32_t KS_BINDER_ERROR_BYTE_ORDER = -14;

// Conversion of a raw-layout image (format and entry flag bits stored in
// another order) into the layout the reader reads. Mode 0 converts nothing;
// 1 converts a raw image and accepts a native one; any other mode requires
// a raw image.
struct KSBinder3ConvertOptions {
  int32_t mode = 0;
  int32_t littleEndian = 1; // non-zero: the converted image is little-endian
};

class KSBinder3Reader {
public:
  // Flag bits.
  static constexpr uint32_t kIndexAttached = 0x01;
  static constexpr uint32_t kIndexOwned = 0x02;
  static constexpr uint32_t kCachedWideAnswer = 0x04;
  static constexpr uint32_t kCachedNarrowAnswer = 0x08;
  static constexpr uint32_t kCachedWideName = 0x10;
  static constexpr uint32_t kCachedNarrowName = 0x20;

  static constexpr uint32_t kFixedHeaderSize = 32;

  KSBinder3Reader();
  // Opens the image when it is acceptable; otherwise the reader stays closed.
  KSBinder3Reader(const void* image, uint64_t length, bool acceptAnyByteOrder = false);
  // The same after converting a raw-layout image in place.
  KSBinder3Reader(void* image, uint64_t length, bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options);
  ~KSBinder3Reader();
  KSBinder3Reader(const KSBinder3Reader&) = delete;
  KSBinder3Reader& operator=(const KSBinder3Reader&) = delete;

  // Attaches a new existence cache made on cacheAllocator (when given), then
  // takes the image: KS_BINDER_ERROR_ARGUMENT for a null image or a magic
  // other than "BND3"/"BHF3", KS_BINDER_ERROR_CORRUPT for an image shorter
  // than its header and entry table, the conversion's result, or
  // KS_BINDER_ERROR_BYTE_ORDER for byte-order bytes that are not both 0
  // without acceptAnyByteOrder. A refused image leaves the reader as it was.
  int32_t Open(const void* image, uint64_t length, bool acceptAnyByteOrder = false,
               KSKR::KSAllocator* cacheAllocator = nullptr);
  // With options the image must be writable: a raw-layout image is
  // converted in place before it is checked.
  int32_t Open(void* image, uint64_t length, bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options,
               KSKR::KSAllocator* cacheAllocator = nullptr);
  // Forgets the image and frees an index the reader built or loaded; an
  // index the caller attached stays. Returns 0.
  int32_t Close();

  bool IsOpen() const { return image_ != nullptr; }
  const uint8_t* GetImage() const { return image_; }
  uint64_t GetImageLength() const { return length_; }
  uint32_t GetFileCount() const { return image_ ? count_ : 0; }
  uint32_t GetIndexSize() const { return indexSize_; }
  // The index bits and the existence cache's bits.
  uint32_t GetFlags() const;

  int32_t GetEntryInfo(uint32_t index, KSBinder3EntryInfo* out) const {
    if (!image_) return KS_BINDER_ERROR_NOT_OPEN;
    if (!out) return KS_BINDER_ERROR_ARGUMENT;
    if (index >= count_) return KS_BINDER_ERROR_RANGE;
    *out = KSBinder3EntryInfo(image_ + kFixedHeaderSize, index, count_, stride_, viewFlags_, length_);
    return KS_BINDER_OK;
  }
  // Ids ascend through the table: a bisection, then a scan.
  int32_t GetEntryInfoById(uint32_t id, KSBinder3EntryInfo* out) const;

  // Header fields; 0, false or null when closed.
  bool HasIds() const { return (Format() & 0x40) != 0; }
  bool HasNames() const { return (Format() & 0x30) != 0; }
  bool HasUncompressedSizes() const { return (Format() & 0x04) != 0; }
  bool HasLongOffsets() const { return (Format() & 0x08) != 0; }
  uint32_t GetNameKind() const { return (Format() >> 4) & 3u; }
  uint32_t GetHeaderEnd() const;
  const char* GetVersion() const { return image_ ? reinterpret_cast<const char*>(image_ + 4) : nullptr; }
  bool IsBigEndian() const { return image_ && image_[0x0D] == 1; }
  bool IsBitBigEndian() const { return image_ && image_[0x0E] == 1; }
  bool IsLittleEndian() const { return image_ && image_[0x0D] == 0 && image_[0x0E] == 0; }
  uint8_t GetNameEncoding() const { return image_ ? image_[0x0F] : 0; }
  // Names are UTF-16 exactly when the encoding byte is 1; any other value
  // reads them as narrow text.
  bool HasWideNames() const { return GetNameEncoding() == 1; }
  // Name kind 3 and a first entry whose name begins with a backslash.
  bool HasRootedNames() const;

  static constexpr uint32_t GetFixedHeaderSize() { return kFixedHeaderSize; }
  // The record size that a header's format byte gives (12 to 28).
  static uint32_t GetEntryStride(const void* header);
  // How many bytes from the start of a container file hold its header
  // region (header, entry table and names): the whole file for "BHF3",
  // else the data offset of the first entry. 0 when it cannot be told. The
  // stream is left at position 0.
  static uint64_t GetHeaderSize(KSSeekableInputStream* stream);
  // Converts a raw-layout image in place (see KSBinder3ConvertOptions);
  // 0, KS_BINDER_ERROR_ARGUMENT, KS_BINDER_ERROR_CORRUPT or
  // KS_BINDER_ERROR_BYTE_ORDER.
  static int32_t ConvertRawImage(void* image, uint64_t length, const KSBinder3ConvertOptions* options);

  // Name lookups: 0 with *out set, KS_BINDER_ERROR_NOT_OPEN,
  // KS_BINDER_ERROR_ARGUMENT for a null name or out, or
  // KS_BINDER_ERROR_NOT_FOUND. Names compare whole, ignoring letter case;
  // without an index the search starts at the last hit, so reading a
  // container in order costs two comparisons per lookup.
  int32_t GetEntryInfoByName(const char* name, KSBinder3EntryInfo* out);
  int32_t GetEntryInfoByNameW(const char16_t* name, KSBinder3EntryInfo* out);
  // Whether the path names a present entry, or, when its last component
  // has no extension, a directory that holds entries. The last question of
  // each text form is remembered (compared byte for byte).
  bool Exists(const char* name);
  bool ExistsW(const char16_t* name);
  bool IsDirectoryName(const char* name) const;
  bool IsDirectoryNameW(const char16_t* name) const;
  // Whether entries lie under the directory: through the index when one is
  // attached, else entries whose names continue the path with a backslash
  // (a final '.' of the path dropped).
  bool HasEntriesUnder(const char* name);
  bool HasEntriesUnderW(const char16_t* name);
  void StoreExistsAnswer(const char* name, bool answer);
  void StoreExistsAnswerW(const char16_t* name, bool answer);
  KSBinder3ExistsCache* GetExistsCache() const { return cache_.Get(); }
  uint32_t GetLastFoundIndex() const { return lastFound_.load(std::memory_order_relaxed); }

  // Directory index. AttachIndex with a block attaches it (the caller keeps
  // it; false when its header does not fit it); with null it builds one
  // from the open image on the allocator (the runtime heap when null).
  // LoadIndex reads an index file. Either failure leaves no index.
  bool AttachIndex(KSKR::KSAllocator* allocator, const void* index, uint64_t indexLength);
  bool LoadIndex(KSKR::KSAllocator* allocator, const char16_t* indexPath);
  bool HasIndex() const { return index_ != nullptr; }
  const uint8_t* GetIndex() const { return index_; }
  uint64_t GetIndexLength() const { return indexLength_; }
  // The handle that lists a directory; 0 when it does not exist, -1 without
  // an index.
  int64_t FindDirectoryHandle(const char16_t* path) const;
  // One name of the listing (a directory's with a trailing backslash);
  // false with an empty name when it is over. Handles 0 and -1 list nothing.
  bool FindNext(int64_t* handle, KSTX::KSWString* name) const;
  // Handles hold nothing.
  void FindClose(int64_t) const {}

private:
  uint8_t Format() const { return image_ ? image_[0x0C] : 0; }
  int32_t Accept(const void* image, uint64_t length, bool acceptAnyByteOrder, const KSBinder3ConvertOptions* options,
                 KSKR::KSAllocator* cacheAllocator);
  void ReleaseIndex();
  bool IdsAscend() const;

  // Linear searches from the last hit; the test sees the entry's name and
  // the bytes that may be read from it.
  template <class Test> int32_t Search(Test&& test, KSBinder3EntryInfo* out);
  int32_t FindByNarrowName(const char* name, size_t length, KSBinder3EntryInfo* out);
  int32_t FindByWideName(const char16_t* name, size_t length, KSBinder3EntryInfo* out);
  int32_t FindThroughIndex(const char16_t* name, size_t length, KSBinder3EntryInfo* out) const;
  bool NarrowHasEntriesUnder(const char* name, size_t length);
  bool WideHasEntriesUnder(const char16_t* name, size_t length);
  bool IndexHasDirectory(const char16_t* name, size_t length) const;
  bool IsPresentEntry(int32_t result, const KSBinder3EntryInfo& entry) const {
    return result == KS_BINDER_OK && entry.IsValid() && entry.IsPresent();
  }
  bool CachedAnswer(bool wide, const void* name, size_t bytes, bool* answer) const;

  const uint8_t* image_ = nullptr;
  uint64_t length_ = 0;
  // From the header, kept for the lookups.
  uint32_t count_ = 0;
  uint16_t stride_ = 0;
  uint32_t viewFlags_ = 0;
  const uint8_t* index_ = nullptr;
  uint64_t indexLength_ = 0;
  uint32_t indexSize_ = 0;
  KSKR::KSAllocator* indexAllocator_ = nullptr;
  // Index bits, set before the reader is shared.
  uint32_t flags_ = 0;
  // The cached answers' bits, only under the cache's lock.
  uint32_t cacheFlags_ = 0;
  // Existence questions may come from several threads, and each search
  // moves the start of the next one.
  std::atomic<uint32_t> lastFound_{0};
  // Whether the ids ascend: 0 not yet known, 1 yes, 2 no.
  mutable std::atomic<uint8_t> idOrder_{0};
  KSSharedPtr<KSBinder3ExistsCache> cache_;
};

} // namespace KSIO
