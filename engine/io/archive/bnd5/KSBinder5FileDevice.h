#pragma once
// Hashed BHD5 archives: a header file holding only a table of 32-bit path
// hashes, and one data file with every file's bytes. Files are found by
// hashing the engine path, so nothing can be listed. Builds on the file
// system, file objects and file streams.
#include <cstdint>
#include <string_view>

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileDevice.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSDateTime.h"

namespace KSIO {

class KSInputStream;

// One entry record of a BHD5 header.
struct KSBinder5Entry {
  uint32_t hash = 0;
  uint32_t size = 0;
  uint64_t dataOffset = 0;
};

// Serves the files of one BHD5 archive. Every read of every file goes
// through the one data stream the device holds, under the device's read
// lock, so operators of one device may read on different threads.
class KSBinder5FileDevice : public KSFileDevice {
public:
  // Fixed part of the header file; the header size counts it.
  static constexpr uint64_t kHeaderPrefixSize = 32;
  static constexpr uint64_t kBucketSize = 16;
  static constexpr uint64_t kEntrySize = 16;
  // The header is read in one transfer; nothing bigger can be one.
  static constexpr uint64_t kMaxHeaderSize = 0x7FFFFFFF;

  // A null allocator takes the runtime heap.
  explicit KSBinder5FileDevice(KSKR::KSAllocator* allocator);
  ~KSBinder5FileDevice() override;

  // Binds the data file and opens the data stream over it; false when the
  // stream does not open.
  bool OpenData(const char16_t* dataPath);
  void CloseData();

  // Reads the header from the stream and checks it against the open data
  // file. False, with no header kept, for a short or foreign header, a
  // header with no buckets, a table or record that lies outside the header,
  // more records than the header has room for, or an entry whose bytes are
  // not all inside the data file.
  bool LoadHeader(KSInputStream& stream);
  // The same check against a data file of the given size.
  bool LoadHeader(KSInputStream& stream, uint64_t dataSize);
  bool IsLoaded() const { return header_ != nullptr; }

  KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSFile* owner,
                                 KSKR::KSAllocator* allocator, bool temporary) override;
  KSFileEnumeratorSPI* GetEnumeratorSPI() override { return nullptr; }
  int32_t GetMediaType(const char16_t* path, bool isOverride) override;

  bool Contains(std::u16string_view path) const;
  // The entry an engine path hashes to; false when there is none.
  bool FindEntry(std::u16string_view path, KSBinder5Entry* entry) const;
  // The first record of the hash's bucket with that hash.
  bool FindEntryByHash(uint32_t hash, KSBinder5Entry* entry) const;

  // Reads at an offset of the data file under the read lock, seeking only
  // when the stream is not there already. -1 when the stream cannot be
  // placed there or nothing could be read; *status is the stream's status.
  int32_t ReadAt(uint64_t offset, void* buffer, uint32_t size, int32_t* status);

  KSDateTime GetDataLastAccessTime();
  KSDateTime GetDataLastWriteTime();
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  uint32_t GetBucketCount() const { return bucketCount_; }

private:
  uint64_t DataSize();
  void FreeHeader();
  const uint8_t* At(uint64_t headerOffset) const { return header_ + (headerOffset - kHeaderPrefixSize); }
  bool ValidateTables(uint64_t dataSize) const;

  KSKR::KSAllocator* allocator_;
  KSFile dataFile_;
  KSFileInputStream dataStream_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> readLock_;
  // The header file from offset 32 to its end.
  uint8_t* header_ = nullptr;
  // The header size field: where the header file ends.
  uint64_t headerEnd_ = 0;
  uint32_t bucketCount_ = 0;
  const uint8_t* buckets_ = nullptr;
};

// Opens the header, makes a device that reads the data file, and mounts it
// under the name as an owned device. False, with nothing mounted, when
// anything fails.
bool MountBinder5Archive(const char16_t* mountName, const char16_t* headerPath, const char16_t* dataPath,
                         KSKR::KSAllocator* allocator);
// The same device, not mounted and not counted; null on failure.
KSBinder5FileDevice* CreateBinder5Device(const char16_t* headerPath, const char16_t* dataPath,
                                         KSKR::KSAllocator* allocator);
// The file system's Unmount: null for an owned mount.
KSFileDevice* UnmountBinder5Archive(const char16_t* mountName);

} // namespace KSIO
