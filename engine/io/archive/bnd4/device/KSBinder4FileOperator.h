#pragma once
// Declares KSBinder4FileOperator: one entry of a mounted BND4 archive, read-only.
#include <cstdint>
#include <string_view>

#include "engine/io/archive/KSSharedSourceStream.h"
#include "engine/io/archive/bnd4/chain/KSBinder4CipherDataReader.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DataReaderBase.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DecompressionDataReader.h"
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/chain/KSBinder4MD5DataReader.h"
#include "engine/io/file/KSFileOperator.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSIO {

class KSBinder4Reader;
class KSBinder4FileDevice;

// One entry of a mounted BND4 archive, read-only. The engine path resolves
// to an archive name, the entry is found in the device's header reader, and
// its bytes are read through a chain of stages over the data source: the
// head reaches the stored bytes, then the digest, cipher and decompression
// stages the entry's flags ask for. Every stage checks its range against
// its input, so a damaged header can never make an operator read outside
// the data or into another entry. A stored digest that disagrees with the
// data does not stop reading: IsInaccessible reports it.
class KSBinder4FileOperator : public KSFileOperator {
public:
  // State bits.
  static constexpr uint32_t kPrepared = 0x01;
  static constexpr uint32_t kOpenAsync = 0x02;
  static constexpr uint32_t kFolder = 0x20;
  static constexpr uint32_t kExists = 0x40;
  static constexpr uint32_t kOpen = 0x80;
  static constexpr uint32_t kDigestMismatch = 0x100;

  // Over archive data in memory (size bytes at data).
  KSBinder4FileOperator(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                        KSKR::KSAllocator* allocator, KSBinder4Reader* reader, const void* key, uint32_t keyLength,
                        const void* data, uint64_t size);
  // Over its own binding of the data file at the path.
  KSBinder4FileOperator(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                        KSKR::KSAllocator* allocator, KSBinder4Reader* reader, const void* key, uint32_t keyLength,
                        const char16_t* dataPath);
  // Over a data stream the device keeps open for all its operators; reads
  // of it run under the lock.
  KSBinder4FileOperator(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                        KSKR::KSAllocator* allocator, KSBinder4Reader* reader, const void* key, uint32_t keyLength,
                        KSSeekableInputStream* sharedData, KSKR::KSPlainLightMutex* sharedLock);
  ~KSBinder4FileOperator() override;

  bool CopyFrom(const KSFileOperator& other) override;
  bool SetPath(const KSTX::KSWString& path, bool raw, bool cached) override;
  bool SetPath(const char16_t* path, bool raw, bool cached) override;
  bool SetPath(std::u16string_view path, bool raw, bool cached) override;
  bool SetMode(bool raw, bool cached) override;
  bool Reset() override;
  // A view of this operator that shares its state and position.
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
  bool IsEOF() override;
  bool IsDirectory() override;
  bool IsOpen() override;
  bool Open(int32_t flags) override;
  bool Close() override;
  bool SetReadOnly(bool readOnly) override;
  bool Seek(bool clampToSize, int64_t offset, int32_t origin) override;
  uint64_t Tell() override;
  int32_t Read(void* buffer, uint64_t size) override;
  int32_t Write(const void* data, uint64_t size) override;
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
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
  virtual bool CopyStateFrom(const KSBinder4FileOperator& other);

  void SetAsyncAllowed(bool allowed) { asyncAllowed_ = allowed ? 1 : 0; }
  bool IsAsyncAllowed() const { return (asyncAllowed_ & 1) != 0; }
  uint32_t GetState() const { return state_; }
  const KSBinder4EntryInfo& GetEntry() const { return entry_; }
  const KSTX::KSWString& GetMountName() const { return mountName_; }
  const KSTX::KSWString& GetInnerPath() const { return innerPath_; }

  // Splits an engine path into its mount and its archive-relative name
  // ('\\' separators; one leading '\\' removed unless keepRoot).
  static bool SplitPath(std::u16string_view path, bool keepRoot, KSTX::KSWString* mount, KSTX::KSWString* name);

private:
  void ClearState();
  void EnsurePrepared();
  bool Prepare();
  void DestroyStages();
  KSBinder4DataReaderBase* ServingStage() const;
  KSBinder4DataReadTaskManager* TaskManager() const;

  // The device that made the operator; CopyFrom may point the base at
  // another.
  KSBinder4FileDevice* archive_;
  uint32_t state_ = 0;
  uint16_t asyncAllowed_ = 0;
  int32_t openFlags_ = 0;
  KSBinder4DataReaderBase* head_ = nullptr;
  KSBinder4MD5DataReader* md5_ = nullptr;
  KSBinder4CipherDataReader* cipher_ = nullptr;
  KSBinder4DecompressionDataReader* inflate_ = nullptr;
  KSBinder4Reader* reader_ = nullptr;
  KSBinder4EntryInfo entry_;
  bool prepared_ = false;
  const void* key_ = nullptr;
  uint32_t keyLength_ = 0;
  KSTX::KSWString mountName_;
  KSTX::KSWString innerPath_;
  // The cursor of a shared data stream.
  KSSharedSourceStream shared_;
};

} // namespace KSIO
