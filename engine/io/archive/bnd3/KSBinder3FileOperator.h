#pragma once
// Declares KSBinder3FileOperator: one entry of a mounted BND3 archive, read-only.
#include <cstdint>

#include "engine/io/archive/KSStreamDomainDecorator.h"
#include "engine/io/archive/bnd3/KSBinder3EntryInfo.h"
#include "engine/io/archive/bnd3/KSBinder3EntryReader.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/file/KSFileOperator.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSIO {

class KSBinder3Reader;

// One entry of a mounted BND3 archive, read-only. The engine path resolves
// once to an archive name, the entry is found in the device's header reader
// and its stored bytes are read through a range stream over the data source
// (the archive in memory, or the data file), inflated on the fly for
// compressed entries. Every entry's offset and size are checked against the
// data source before anything is read, so a damaged header can never make
// an operator read outside the data or into another entry.
class KSBinder3FileOperator : public KSFileOperator {
public:
  // State bits.
  static constexpr uint16_t kLookedUp = 0x001;
  static constexpr uint16_t kEndOfFile = 0x002;
  static constexpr uint16_t kOpenAsync = 0x004;
  static constexpr uint16_t kFolder = 0x040;
  static constexpr uint16_t kExists = 0x080;
  static constexpr uint16_t kOpen = 0x100;
  // Source bits.
  static constexpr uint16_t kSourceMemory = 0x1;
  static constexpr uint16_t kSourceFile = 0x2;
  static constexpr uint16_t kSourceAsyncAllowed = 0x4;

  // Without a data source (a clone): every read fails.
  KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner, KSKR::KSAllocator* allocator);
  // Over archive data in memory.
  KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner, KSKR::KSAllocator* allocator,
                        KSBinder3Reader* reader, const void* data, uint64_t dataSize);
  // Over its own data file opened by path.
  KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner, KSKR::KSAllocator* allocator,
                        KSBinder3Reader* reader, const char16_t* dataPath);
  // Over views of a data file another object holds open. Reads of the shared
  // handle run under sharedLock, when given.
  KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner, KSKR::KSAllocator* allocator,
                        KSBinder3Reader* reader, KSFile* dataFile, KSKR::KSPlainLightMutex* sharedLock);
  ~KSBinder3FileOperator() override;

  bool CopyFrom(const KSFileOperator& other) override;
  bool SetPath(const KSTX::KSWString& path, bool raw, bool cached) override;
  bool SetPath(const char16_t* path, bool raw, bool cached) override;
  bool SetPath(std::u16string_view path, bool raw, bool cached) override;
  bool SetMode(bool raw, bool cached) override;
  bool Reset() override;
  KSFileOperator* Clone() override;
  KSFileEnumerator& CreateEnumerator(KSFileEnumerator& out) override;
  bool IsFile() override;
  bool IsWritable() override;
  KSDateTime GetLastAccessTime() override;
  KSDateTime GetLastWriteTime() override;
  uint64_t GetSize() override;
  uint64_t GetRemaining() override;
  uint64_t GetSeekLimit() override { return 0; }
  void Truncate() override { SetStatus(KS_IO_UNSUPPORTED); }
  bool IsEOF() override { return (state_ & kEndOfFile) != 0; }
  bool IsDirectory() override;
  bool IsOpen() override;
  bool Open(int32_t flags) override;
  bool Close() override;
  bool SetReadOnly(bool readOnly) override;
  bool Seek(bool clampToSize, int64_t offset, int32_t origin) override;
  uint64_t Tell() override;
  int32_t Read(void* buffer, uint64_t size) override;
  int32_t Write(const void* data, uint64_t size) override;
  uint32_t GetSectorSize() override;
  uint32_t GetTransferAlignment() override;
  bool ReadAsync(void* buffer, uint64_t size) override;
  bool WriteAsync(const void* data, uint64_t size) override;
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  int32_t GetOpenFlags() override { return openFlags_; }
  bool Delete() override;
  bool Exists() override;
  bool IsInaccessible() override;
  using KSFileOperator::Rename;
  bool Rename(const char16_t* newName) override;
  bool CreateDirectory() override;
  virtual bool CopyStateFrom(const KSBinder3FileOperator& other);

  void SetAsyncAllowed(bool allowed);
  const KSTX::KSWString& GetMountName() const { return mountName_; }
  const KSTX::KSWString& GetArchiveName() const { return archiveName_; }
  uint16_t GetState() const { return state_; }

  // Splits an engine path into its mount and its archive-relative name
  // ("\\" separators; a leading one only when the archive stores names so).
  static bool SplitPath(std::u16string_view path, bool rootedNames, KSTX::KSWString* mount, KSTX::KSWString* name);

private:
  void ClearState();
  void EnsureLookup();
  // End of file holds exactly while the position stands at the size.
  void UpdateEndOfFile();
  bool Lookup();
  uint64_t StoredSize() const { return entry_.GetSize(); }
  // Whether the entry's bytes lie inside the data source.
  bool EntryFitsData();
  bool IsAsyncAllowed() const { return (source_ & kSourceAsyncAllowed) != 0; }
  void ComputeTransferSizes();

  uint16_t state_ = 0;
  uint16_t source_ = 0;
  int64_t position_ = 0;
  int32_t openFlags_ = 0;
  bool lookupComplete_ = false;
  // The device reference taken for the open file.
  bool holdsOpenReference_ = false;
  KSBinder3Reader* reader_ = nullptr;
  KSBinder3EntryInfo entry_;
  KSBinder3EntryReader entryReader_;
  KSStreamDomainDecorator range_;
  KSSeekableInputStream* dataSource_ = nullptr;
  KSMemoryInputStream memory_;
  KSFile dataFile_;
  KSFileInputStream dataStream_;
  KSTX::KSWString dataPath_;
  KSKR::KSPlainLightMutex* sharedLock_ = nullptr;
  KSTX::KSWString mountName_;
  KSTX::KSWString archiveName_;
  uint64_t sectorSize_ = 0;
  uint64_t transferAlignment_ = 0;
};

} // namespace KSIO
