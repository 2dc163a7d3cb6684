#pragma once
// The in-memory reader of BND4 and BHF4 images (layout in KSBinder4Format.h):
// entries by index, by id and by name (through the image's hash table, a
// directory name index built on request, or a scan that starts at the last
// hit), directory and existence queries with a one-entry cache per kind, and
// directory enumeration over the name index.
//
// The image comes from the caller, who keeps it alive while the reader is
// open, together with its length. Open checks every count, offset, stride and
// name of the header block against that length, so that no later operation
// can read outside the image; an image that fails is refused with
// KS_BINDER4_CORRUPT. Names compare in UTF-16 whatever their stored form,
// folding only the letters A to Z, with "/" and "\" alike and a leading
// separator optional.
//
// One thread uses a reader at a time, except for the existence cache, which
// is guarded by its own mutex.
#include <atomic>
#include <cstdint>

#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4Format.h"
#include "engine/io/archive/bnd4/image/KSBinder4NameUnits.h"
#include "engine/io/archive/bnd4/image/KSBinder4QueryCache.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSSharedPtr.h"

namespace KSIO {

constexpr int32_t KS_BINDER4_OK = 0;
// A null argument or an image that is not BND4 or BHF4.
constexpr int32_t KS_BINDER4_INVALID = -2;
// An index or id outside the table, or an empty table.
constexpr int32_t KS_BINDER4_OUT_OF_RANGE = -3;
constexpr int32_t KS_BINDER4_NOT_OPEN = -4;
constexpr int32_t KS_BINDER4_NO_IDS = -5;
constexpr int32_t KS_BINDER4_NOT_FOUND = -12;
// A header field, table or name that does not fit the image.
constexpr int32_t KS_BINDER4_CORRUPT = -13;
// Byte 4 or 5 set where the caller accepts only the native byte order.
constexpr int32_t KS_BINDER4_BYTE_ORDER = -14;

// Whether Open uses the image's hash table: ask the setting
// "Core.IO.Binder4.UseHashSystem" (default true), use it, or do not (any other
// value).
constexpr int32_t KS_BINDER4_HASH_BY_SETTING = 0;
constexpr int32_t KS_BINDER4_HASH_ON = 1;
constexpr int32_t KS_BINDER4_HASH_OFF = 2;

class KSBinder4Reader {
public:
  KSBinder4Reader();
  // Opens at once without an existence cache; a refused image leaves the
  // reader closed.
  KSBinder4Reader(const void* image, uint64_t length, bool allowAnyByteOrder, int32_t hashMode);
  KSBinder4Reader(const KSBinder4Reader&) = delete;
  KSBinder4Reader& operator=(const KSBinder4Reader&) = delete;
  ~KSBinder4Reader();

  // Checks the image and holds it. With an allocator, a fresh existence cache
  // is made on it. A name index of an earlier image is dropped. On failure the
  // reader is closed.
  int32_t Open(const void* image, uint64_t length, bool allowAnyByteOrder, KSKR::KSAllocator* cacheAllocator,
               int32_t hashMode);
  // Forgets the image and drops the name index.
  void Close();
  bool IsOpen() const { return image_ != nullptr; }

  uint32_t GetFileCount() const { return image_ ? count_ : 0; }
  int32_t GetEntryInfo(uint32_t index, KSBinder4EntryInfo* view) const {
    if (!image_) return KS_BINDER4_NOT_OPEN;
    if (!view) return KS_BINDER4_INVALID;
    if (index >= count_) return KS_BINDER4_OUT_OF_RANGE;
    *view = KSBinder4EntryInfo(image_, length_, Record(index), index, viewFlags_);
    return KS_BINDER4_OK;
  }
  // A narrow name is code page 932 text. The hit becomes the place the next
  // scan starts from.
  int32_t FindByName(const char* name, KSBinder4EntryInfo* view);
  int32_t FindByName(const char16_t* name, KSBinder4EntryInfo* view);
  int32_t FindById(uint32_t id, KSBinder4EntryInfo* view) const;
  // The same lookups answering the entry index.
  int32_t FindIndexByName(const char* name, uint32_t* index);
  int32_t FindIndexByName(const char16_t* name, uint32_t* index);
  int32_t FindIndexById(uint32_t id, uint32_t* index) const;

  // An entry with that name / a directory holding at least one entry. The
  // empty path (the root) is a directory and exists.
  bool FileExists(const char16_t* path);
  bool DirectoryExists(const char16_t* path);
  // With the name index: a directory of the index; without it: a path that is
  // empty or ends with a separator. Cached per kind of query.
  bool IsDirectory(const char* path);
  bool IsDirectory(const char16_t* path);
  // DirectoryExists for a directory path, else FileExists. Cached per kind.
  bool Exists(const char* path);
  bool Exists(const char16_t* path);

  // Names kind 3, at least one entry, and entry 0's name begins with "\".
  bool AreNamesRooted() const;

  // Builds the directory name index of the image on the allocator (the
  // runtime heap when null); later name lookups and directory queries use it.
  bool BuildNameIndex(KSKR::KSAllocator* allocator);
  bool HasNameIndex() const { return nameIndex_ != nullptr; }

  // Among the names under the directory (the greatest without regard to
  // case): that name up to the directory's length, "\", its next component
  // and "\"; or the whole name when no component follows. False and an empty
  // result when no name lies under the directory. The second form asks for
  // the directory cut before its last backslash.
  bool FindLastChildPath(const char16_t* directory, KSTX::KSWString* path) const;
  bool FindLastChildPathOfParent(const char16_t* directory, KSTX::KSWString* path) const;

  // Enumeration of a directory over the name index: -1 without an index, 0
  // when the directory does not exist, else a handle for NextName.
  int64_t BeginEnumeration(const char16_t* directory) const;
  // False (and an empty name) for the handles 0 and -1 and at the end.
  bool NextName(int64_t* handle, KSTX::KSWString* name) const;
  void EndEnumeration(int64_t) const {}

  // The entry's data when it has any and it lies inside the image; false
  // otherwise (a "BHF4" image holds no data).
  bool GetEntryData(uint32_t index, const uint8_t** data, uint64_t* size) const;

  // Header accessors: 0, false or null while closed.
  const uint8_t* GetImage() const { return image_; }
  uint64_t GetImageLength() const { return image_ ? length_ : 0; }
  const uint8_t* GetVersion() const { return image_ ? image_ + Binder4::kVersion : nullptr; }
  bool IsUnicode() const { return image_ && image_[Binder4::kUnicode] != 0; }
  uint64_t GetEntrySize() const { return image_ ? stride_ : 0; }
  uint64_t GetHeaderBlockSize() const { return image_ ? headerBlockSize_ : 0; }
  uint32_t GetUnknown08() const { return image_ ? Binder4::Load32(image_ + Binder4::kUnknown08) : 0; }
  bool GetByte4Flag() const { return image_ && image_[Binder4::kByteOrder4] != 0; }
  bool GetByte5Flag() const { return image_ && image_[Binder4::kByteOrder5] != 0; }
  bool HasIds() const { return (Format() & Binder4::kFormatIds) != 0; }
  bool HasLongOffsets() const { return (Format() & Binder4::kFormatLongOffsets) != 0; }
  bool HasUncompressedSize() const { return (Format() & Binder4::kFormatUncompressedSize) != 0; }
  bool HasNames() const { return GetNamesKind() != 0; }
  uint8_t GetNamesKind() const {
    return static_cast<uint8_t>((Format() & Binder4::kFormatNamesMask) >> Binder4::kFormatNamesShift);
  }
  bool GetFormatBit0() const { return (Format() & Binder4::kFormatBit0) != 0; }
  bool GetExtendedBit0() const { return image_ && (image_[Binder4::kExtended] & Binder4::kExtendedBit0) != 0; }
  bool HasHashTable() const { return hashBuckets_ != nullptr; }
  uint32_t GetLastFoundIndex() const { return lastFound_.load(std::memory_order_relaxed); }

  // The entry's name as units (an empty name when the archive has none).
  KSBinder4NameUnits GetNameUnits(uint32_t index) const;

private:
  // Cache flags: the valid bit and the result bit of each kind of query.
  enum : uint32_t {
    kNarrowIsDirectory = 0x80,
    kWideIsDirectory = 0x40,
    kNarrowExists = 0x20,
    kWideExists = 0x10,
    kResultShift = 4,
  };

  uint8_t Format() const { return image_ ? image_[Binder4::kFormat] : 0; }
  const uint8_t* Record(uint32_t index) const { return image_ + Binder4::kHeaderSize + index * stride_; }
  int32_t Validate(const uint8_t* image, uint64_t length, bool useHash);
  int32_t FindIndex(KSBinder4NameUnits name, uint32_t* index);
  int32_t FindInHashTable(KSBinder4NameUnits name, uint32_t* index) const;
  int32_t FindInNameIndex(KSBinder4NameUnits name, uint32_t* index) const;
  int32_t ScanForName(KSBinder4NameUnits name, uint32_t* index);
  bool ScanForDirectory(KSBinder4NameUnits path);
  bool IsDirectoryUncached(KSBinder4NameUnits path) const;
  bool ExistsUncached(KSBinder4NameUnits path);
  template <class Char> bool CachedQuery(const Char* path, uint32_t kind, bool isDirectoryQuery);
  bool LastChildPath(KSBinder4NameUnits directory, KSTX::KSWString* path) const;
  bool NameIndexHasDirectory(KSBinder4NameUnits path) const;
  void FreeNameIndex();

  const uint8_t* image_ = nullptr;
  uint8_t* nameIndex_ = nullptr;
  const uint8_t* hashTable_ = nullptr;
  const uint8_t* hashBuckets_ = nullptr;
  const uint8_t* hashEntries_ = nullptr;
  KSSharedPtr<KSBinder4QueryCache> cache_;
  // Only a hint where scans start; existence queries on other threads may
  // move it.
  std::atomic<uint32_t> lastFound_ = 0;
  uint32_t cacheFlags_ = 0;

  uint64_t length_ = 0;
  uint64_t headerBlockSize_ = 0;
  uint64_t stride_ = 0;
  uint32_t count_ = 0;
  uint32_t viewFlags_ = 0;
  uint32_t bucketCount_ = 0;
  Binder4::RecordLayout layout_{};
  KSKR::KSAllocator* nameIndexAllocator_ = nullptr;
  uint64_t nameIndexSize_ = 0;
};

} // namespace KSIO
