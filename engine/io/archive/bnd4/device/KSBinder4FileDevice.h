#pragma once
// Mounts a BND4 archive as a file device: a split ".bhd"/".bdt" pair, a
// single archive file, an image in memory, or a header image with its data
// in a buffer or a file. The header block is held in memory and read by
// KSBinder4Reader; entry data is read on demand through the reader chain of
// each KSBinder4FileOperator, from the data source chosen once, at
// construction, by the operator creator. Asynchronous reads of every
// operator run on the device's one worker thread, "Bnd4FSAsync", which the
// destructor stops and joins.
#include <cstdint>

#include "engine/io/archive/bnd3/KSBinderDeviceOptions.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DataReadTaskManager.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileDevice.h"
#include "engine/io/file/KSFileDeviceImageSPI.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/container/KSVector.h"

namespace KSIOD {
class KSBinder4FileEnumeratorSPI;
}

namespace KSIO {

class KSBinder4FileOperator;

class KSBinder4FileDevice : public KSFileDevice {
public:
  // Where header and data come from.
  enum Mode : int32_t {
    kMemoryImage = 0,
    kSingleFile = 1,
    kSplitFiles = 3,
    kMemoryHeaderDataFile = 4,
  };

  // Device flags.
  static constexpr uint32_t kAsyncAvailable = 0x1;
  static constexpr uint32_t kTaskSlotCount = KSBinder4DataReadTaskManager::kSlotCount;
  static constexpr uint64_t kWorkerStackSize = 8192;

  using KeyBytes = KSUT::KSVector<uint8_t>;

  class OperatorCreaterBase {
  public:
    OperatorCreaterBase(KSKR::KSAllocator* allocator, const KeyBytes* key) : allocator_(allocator), key_(key) {}
    virtual ~OperatorCreaterBase() = default;
    OperatorCreaterBase(const OperatorCreaterBase&) = delete;
    OperatorCreaterBase& operator=(const OperatorCreaterBase&) = delete;
    virtual KSBinder4FileOperator* Create(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                                          KSKR::KSAllocator* allocator, KSBinder4Reader* reader) = 0;
    virtual int32_t GetMediaType(const char16_t* path, bool flag) = 0;

  protected:
    // Null and 0 when the mount gave no key.
    const void* KeyData() const { return key_ && !key_->empty() ? key_->data() : nullptr; }
    uint32_t KeyLength() const { return key_ ? static_cast<uint32_t>(key_->size()) : 0; }

    KSKR::KSAllocator* allocator_;
    const KeyBytes* key_;
  };

  class MemoryOperatorCreater : public OperatorCreaterBase {
  public:
    MemoryOperatorCreater(KSKR::KSAllocator* allocator, const KeyBytes* key, const void* data, uint64_t size)
        : OperatorCreaterBase(allocator, key), data_(data), size_(size) {}
    KSBinder4FileOperator* Create(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                                  KSKR::KSAllocator* allocator, KSBinder4Reader* reader) override;
    int32_t GetMediaType(const char16_t*, bool) override { return KS_MEDIA_FIXED_DISK; }
    const void* GetData() const { return data_; }
    uint64_t GetSize() const { return size_; }

  private:
    const void* data_;
    uint64_t size_;
  };

  // Every operator opens the data file by path for itself.
  class FileOperatorCreater : public OperatorCreaterBase {
  public:
    FileOperatorCreater(KSKR::KSAllocator* allocator, const KeyBytes* key, const char16_t* dataPath);
    KSBinder4FileOperator* Create(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                                  KSKR::KSAllocator* allocator, KSBinder4Reader* reader) override;
    int32_t GetMediaType(const char16_t* path, bool flag) override;
    const KSTX::KSWString& GetDataPath() const { return dataPath_; }

  protected:
    KSTX::KSWString dataPath_;
  };

  // Opens the data file once; every operator reads it through a cursor of
  // its own, one read at a time under the device's data lock.
  class FileStreamOperatorCreater : public FileOperatorCreater {
  public:
    FileStreamOperatorCreater(KSKR::KSAllocator* allocator, const KeyBytes* key, const char16_t* dataPath);
    ~FileStreamOperatorCreater() override;
    KSBinder4FileOperator* Create(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                                  KSKR::KSAllocator* allocator, KSBinder4Reader* reader) override;
    int32_t GetMediaType(const char16_t* path, bool flag) override;
    bool IsDataOpen() { return stream_.IsOpen(); }

  protected:
    // Binds a copy of the caller's file, so the device reads whatever the
    // caller later does with its own.
    FileStreamOperatorCreater(KSKR::KSAllocator* allocator, const KeyBytes* key, const char16_t* dataPath,
                              const KSFile& file);

  private:
    void OpenShared();

    KSFile file_;
    KSFileInputStream stream_;
  };

  // A data file the mounting code opened and keeps; the device reads a
  // second binding of it and answers media questions from the original.
  class RefFileStreamOperatorCreater : public FileStreamOperatorCreater {
  public:
    RefFileStreamOperatorCreater(KSKR::KSAllocator* allocator, const KeyBytes* key, const char16_t* dataPath,
                                 KSFile* file);
    int32_t GetMediaType(const char16_t*, bool) override { return ref_ ? ref_->GetMediaType() : KS_MEDIA_OTHER; }

  private:
    KSFile* ref_;
  };

  // One image holding header and data (not copied; it must outlive the
  // device).
  KSBinder4FileDevice(const void* image, uint64_t imageSize, const KSBinderDeviceOptions* options);
  // A header image and the data in a separate buffer of dataSize bytes.
  KSBinder4FileDevice(const void* header, uint64_t headerSize, const void* data, uint64_t dataSize,
                      const KSBinderDeviceOptions* options);
  // A header image and a data file by path.
  KSBinder4FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath,
                      const KSBinderDeviceOptions* options);
  // A header image and a data file the caller holds (and keeps).
  KSBinder4FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath, KSFile* dataFile,
                      const KSBinderDeviceOptions* options);
  // A ".bhd" header file beside its ".bdt", or a single archive file.
  KSBinder4FileDevice(const char16_t* path, const KSBinderDeviceOptions* options);
  ~KSBinder4FileDevice() override;

  KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSFile* owner,
                                 KSKR::KSAllocator* allocator, bool temporary) override;
  KSFileEnumeratorSPI* GetEnumeratorSPI() override;
  int32_t GetMediaType(const char16_t* path, bool flag) override;

  // Whether the archive holds the engine path's entry or folder; turns the
  // path's '/' into '\\'.
  bool ContainsPath(KSTX::KSWString& path);

  // Whether the file at the path starts with a BND4 or BHF4 header.
  static bool TestHeader(const char16_t* path);
  // The options' allocator, else the runtime heap.
  static KSKR::KSAllocator* AllocatorOf(const KSBinderDeviceOptions* options);

  Mode GetMode() const { return mode_; }
  KSBinder4Reader& GetReader() { return reader_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  uint32_t GetDeviceFlags() const { return deviceFlags_; }
  bool IsAsyncAvailable() const { return (deviceFlags_ & kAsyncAvailable) != 0; }
  // Null when asynchronous reads are off.
  KSBinder4DataReadTaskManager* GetTaskManager() const { return taskManager_; }
  KSKR::KSThread* GetWorkerThread() const { return worker_; }
  const KeyBytes& GetKeyBytes() const { return keyBytes_; }
  OperatorCreaterBase* GetOperatorCreater() const { return creator_; }
  // Serialises reads of a data file shared by all operators.
  KSKR::KSPlainLightMutex& GetDataLock() { return dataLock_; }

private:
  void OpenReader(const void* header, uint64_t headerSize, const KSBinderDeviceOptions* options,
                  KSKR::KSAllocator* cacheAllocator);
  void SetUpMemory(const void* data, uint64_t dataSize, const KSBinderDeviceOptions* options);
  void SetUpDataFile(const char16_t* dataPath, const KSBinderDeviceOptions* options);
  void CommonTail(const KSBinderDeviceOptions* options);
  void StartWorker();
  void ReadHeaderFile(const char16_t* path);

  KSKR::KSAllocator* allocator_ = nullptr;
  uint32_t deviceFlags_ = 0;
  Mode mode_;
  KSBinder4Reader reader_;
  uint8_t* headerImage_ = nullptr;
  uint64_t headerSize_ = 0;
  OperatorCreaterBase* creator_ = nullptr;
  KSBinder4DataReadTaskManager* taskManager_ = nullptr;
  KSKR::KSThread* worker_ = nullptr;
  KeyBytes keyBytes_;
  KSIOD::KSBinder4FileEnumeratorSPI* enumerator_ = nullptr;
  KSKR::KSPlainLightMutex dataLock_;
};

// Lets the file system mount a BND4 archive file by path.
class KSBinder4FileDeviceImageSPI : public KSFileDeviceImageSPI {
public:
  bool Probe(const char16_t* path) override;
  KSFileDevice* CreateDevice(const char16_t* path, const KSBinderDeviceOptions* options) override;
};

} // namespace KSIO
