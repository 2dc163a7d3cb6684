#pragma once
// Mounts BND3 archives as file devices: split ".bhd"/".bdt" pairs, single-file
// archives and images in memory. The header is always held in memory and
// read by KSBinder3Reader; entries are served by KSBinder3FileOperator from
// the data source chosen once, at construction, by the operator creator.
#include <cstdint>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/bnd3/KSBinderDeviceOptions.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileDevice.h"
#include "engine/io/file/KSFileDeviceImageSPI.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSIOD {
class KSBinder3FileEnumeratorSPI;
}

namespace KSIO {

class KSBinder3FileOperator;

class KSBinder3FileDevice : public KSFileDevice {
public:
  // Where header and data come from.
  enum Kind : int32_t {
    kMemoryHeaderSeparateData = 0,
    kSingleFile = 1,
    kMemoryImage = 2,
    kSplitFiles = 3,
    kMemoryHeaderDataFile = 4,
  };

  class OperatorCreaterBase {
  public:
    explicit OperatorCreaterBase(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
    virtual ~OperatorCreaterBase() = default;
    OperatorCreaterBase(const OperatorCreaterBase&) = delete;
    OperatorCreaterBase& operator=(const OperatorCreaterBase&) = delete;
    virtual KSBinder3FileOperator* Create(const KSTX::KSWString& path, KSBinder3FileDevice* device, KSFile* owner,
                                          KSKR::KSAllocator* allocator, KSBinder3Reader* reader) = 0;
    virtual int32_t GetMediaType(const char16_t* path, bool flag) = 0;

  protected:
    KSKR::KSAllocator* allocator_;
  };

  class MemoryOperatorCreater : public OperatorCreaterBase {
  public:
    MemoryOperatorCreater(KSKR::KSAllocator* allocator, const void* data, uint64_t size)
        : OperatorCreaterBase(allocator), data_(data), size_(size) {}
    KSBinder3FileOperator* Create(const KSTX::KSWString& path, KSBinder3FileDevice* device, KSFile* owner,
                                  KSKR::KSAllocator* allocator, KSBinder3Reader* reader) override;
    int32_t GetMediaType(const char16_t*, bool) override { return KS_MEDIA_FIXED_DISK; }
    uint64_t GetSize() const { return size_; }

  private:
    const void* data_;
    uint64_t size_;
  };

  class FileOperatorCreater : public OperatorCreaterBase {
  public:
    FileOperatorCreater(KSKR::KSAllocator* allocator, const char16_t* dataPath);
    KSBinder3FileOperator* Create(const KSTX::KSWString& path, KSBinder3FileDevice* device, KSFile* owner,
                                  KSKR::KSAllocator* allocator, KSBinder3Reader* reader) override;
    int32_t GetMediaType(const char16_t* path, bool flag) override;
    const KSTX::KSWString& GetDataPath() const { return dataPath_; }

  protected:
    KSTX::KSWString dataPath_;
  };

  // Opens the data file once; every operator reads through views of it, one
  // at a time under the device's data lock.
  class FileStreamOperatorCreater : public FileOperatorCreater {
  public:
    FileStreamOperatorCreater(KSKR::KSAllocator* allocator, const char16_t* dataPath);
    ~FileStreamOperatorCreater() override;
    KSBinder3FileOperator* Create(const KSTX::KSWString& path, KSBinder3FileDevice* device, KSFile* owner,
                                  KSKR::KSAllocator* allocator, KSBinder3Reader* reader) override;
    int32_t GetMediaType(const char16_t* path, bool flag) override;

  private:
    KSFile file_;
    KSFileInputStream stream_;
  };

  // A data file the mounting code opened and keeps.
  class RefFileStreamOperatorCreater : public FileOperatorCreater {
  public:
    RefFileStreamOperatorCreater(KSKR::KSAllocator* allocator, const char16_t* dataPath, KSFile* file)
        : FileOperatorCreater(allocator, dataPath), file_(file) {}
    KSBinder3FileOperator* Create(const KSTX::KSWString& path, KSBinder3FileDevice* device, KSFile* owner,
                                  KSKR::KSAllocator* allocator, KSBinder3Reader* reader) override;
    int32_t GetMediaType(const char16_t*, bool) override { return file_ ? file_->GetMediaType() : KS_MEDIA_OTHER; }

  private:
    KSFile* file_;
  };

  // One image holding header and data (not copied).
  KSBinder3FileDevice(const void* image, uint64_t imageSize, const KSBinderDeviceOptions* options,
                      const void* nameTable = nullptr, uint64_t nameTableSize = 0);
  // A header image and the data in a separate buffer.
  KSBinder3FileDevice(const void* header, uint64_t headerSize, const void* data, const KSBinderDeviceOptions* options,
                      const void* nameTable = nullptr, uint64_t nameTableSize = 0);
  // A header image and a data file by path.
  KSBinder3FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath,
                      const KSBinderDeviceOptions* options, const void* nameTable = nullptr,
                      uint64_t nameTableSize = 0);
  // A header image and a data file the caller holds open.
  KSBinder3FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath, KSFile* dataFile,
                      const KSBinderDeviceOptions* options, const void* nameTable = nullptr,
                      uint64_t nameTableSize = 0);
  // A ".bhd" header file beside its ".bdt", or a single-file archive.
  KSBinder3FileDevice(const char16_t* path, const KSBinderDeviceOptions* options, const void* nameTable = nullptr,
                      uint64_t nameTableSize = 0, KSKR::KSAllocator* cacheAllocator = nullptr);
  ~KSBinder3FileDevice() override;

  KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSFile* owner,
                                 KSKR::KSAllocator* allocator, bool temporary) override;
  KSFileEnumeratorSPI* GetEnumeratorSPI() override;
  int32_t GetMediaType(const char16_t* path, bool flag) override;

  bool ContainsPath(KSTX::KSWString& path);
  bool ContainsPathForMultiMount(const KSTX::KSWString& path);

  // Whether the file at the path starts with a BND3 header.
  static bool TestHeader(const char16_t* path, KSKR::KSAllocator* allocator);

  Kind GetKind() const { return kind_; }
  KSBinder3Reader& GetReader() { return reader_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  bool IsAsyncAllowed() const { return (deviceOptions_ & 1u) != 0; }
  OperatorCreaterBase* GetOperatorCreater() const { return creator_; }
  // Serialises reads through a data file shared by all operators.
  KSKR::KSPlainLightMutex& GetDataLock() { return dataLock_; }

private:
  void ChooseAllocator(const KSBinderDeviceOptions* options);
  void ApplyFlags(const KSBinderDeviceOptions* options);
  void SetUpNameTable(const KSBinderDeviceOptions* options, const void* nameTable, uint64_t nameTableSize,
                      const char16_t* nameTablePath);
  void SetUpMemory(const void* data, const KSBinderDeviceOptions* options, const void* nameTable,
                   uint64_t nameTableSize);
  void SetUpDataFile(const char16_t* dataPath, const char16_t* nameTablePath, const KSBinderDeviceOptions* options,
                     const void* nameTable, uint64_t nameTableSize);
  void SetUpEnumerator();
  void ReadHeaderFile(const char16_t* path);

  KSKR::KSAllocator* allocator_ = nullptr;
  uint32_t deviceOptions_ = 0;
  Kind kind_;
  KSBinder3Reader reader_;
  uint8_t* headerImage_ = nullptr;
  uint64_t headerSize_ = 0;
  OperatorCreaterBase* creator_ = nullptr;
  KSIOD::KSBinder3FileEnumeratorSPI* enumerator_ = nullptr;
  KSKR::KSPlainLightMutex dataLock_;
};

// Lets the file system mount a BND3 archive file by path.
class KSBinder3FileDeviceImageSPI : public KSFileDeviceImageSPI {
public:
  bool Probe(const char16_t* path) override;
  KSFileDevice* CreateDevice(const char16_t* path, const KSBinderDeviceOptions* options) override;

private:
  // Where the probe's header buffer comes from; null: the runtime heap.
  KSKR::KSAllocator* allocator_ = nullptr;
};

} // namespace KSIO
