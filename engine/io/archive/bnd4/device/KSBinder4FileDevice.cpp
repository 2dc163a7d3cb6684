// Implements KSBinder4FileDevice: mounts a BND4 archive as a file device.
#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"

#include <algorithm>
#include <cstring>

#include "engine/io/archive/KSBinderArchivePath.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileEnumeratorSPI.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileOperator.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"

namespace KSIO {

namespace {

constexpr const char* kSource = "Source/KSBinder4FileDevice";
constexpr int32_t kNoCreatorLine = 729;
constexpr int32_t kNoCreatorMediaLine = 767;

// The mount's choice turned into the reader's: the setting, use the table,
// or do not.
int32_t ReaderHashMode(const KSBinderDeviceOptions* options) {
  const uint32_t mode = options ? options->hashMode : 0;
  if (mode == 0) return KS_BINDER4_HASH_BY_SETTING;
  return mode == 1 ? KS_BINDER4_HASH_ON : KS_BINDER4_HASH_OFF;
}

bool ReadFully(KSFileInputStream& stream, uint8_t* buffer, uint64_t size) {
  uint64_t done = 0;
  while (done < size) {
    const int32_t count = stream.Read(buffer + done, size - done);
    if (count <= 0 || static_cast<uint64_t>(count) > size - done) return false;
    done += static_cast<uint64_t>(count);
  }
  return true;
}

} // namespace

// Creators.

KSBinder4FileOperator* KSBinder4FileDevice::MemoryOperatorCreater::Create(const KSTX::KSWString& path,
                                                                          KSBinder4FileDevice* device, KSFile* owner,
                                                                          KSKR::KSAllocator* allocator,
                                                                          KSBinder4Reader* reader) {
  return KSNewObject<KSBinder4FileOperator>(allocator, path, device, owner, allocator, reader, KeyData(), KeyLength(),
                                            data_, size_);
}

KSBinder4FileDevice::FileOperatorCreater::FileOperatorCreater(KSKR::KSAllocator* allocator, const KeyBytes* key,
                                                              const char16_t* dataPath)
    : OperatorCreaterBase(allocator, key), dataPath_(dataPath ? dataPath : u"", allocator) {}

KSBinder4FileOperator* KSBinder4FileDevice::FileOperatorCreater::Create(const KSTX::KSWString& path,
                                                                        KSBinder4FileDevice* device, KSFile* owner,
                                                                        KSKR::KSAllocator* allocator,
                                                                        KSBinder4Reader* reader) {
  return KSNewObject<KSBinder4FileOperator>(allocator, path, device, owner, allocator, reader, KeyData(), KeyLength(),
                                            dataPath_.c_str());
}

int32_t KSBinder4FileDevice::FileOperatorCreater::GetMediaType(const char16_t*, bool flag) {
  return KSFileSystem::GetMediaType(dataPath_.c_str(), flag);
}

KSBinder4FileDevice::FileStreamOperatorCreater::FileStreamOperatorCreater(KSKR::KSAllocator* allocator,
                                                                          const KeyBytes* key, const char16_t* dataPath)
    : FileOperatorCreater(allocator, key, dataPath), file_(allocator) {
  file_.Open(dataPath_.c_str(), 0, false, true);
  OpenShared();
}

KSBinder4FileDevice::FileStreamOperatorCreater::FileStreamOperatorCreater(KSKR::KSAllocator* allocator,
                                                                          const KeyBytes* key, const char16_t* dataPath,
                                                                          const KSFile& file)
    : FileOperatorCreater(allocator, key, dataPath), file_(file) {
  OpenShared();
}

void KSBinder4FileDevice::FileStreamOperatorCreater::OpenShared() { stream_.Open(&file_, false); }

KSBinder4FileDevice::FileStreamOperatorCreater::~FileStreamOperatorCreater() {
  stream_.Close();
  file_.Close();
}

KSBinder4FileOperator* KSBinder4FileDevice::FileStreamOperatorCreater::Create(const KSTX::KSWString& path,
                                                                              KSBinder4FileDevice* device,
                                                                              KSFile* owner,
                                                                              KSKR::KSAllocator* allocator,
                                                                              KSBinder4Reader* reader) {
  return KSNewObject<KSBinder4FileOperator>(allocator, path, device, owner, allocator, reader, KeyData(), KeyLength(),
                                            &stream_, &device->GetDataLock());
}

int32_t KSBinder4FileDevice::FileStreamOperatorCreater::GetMediaType(const char16_t*, bool) {
  return KSFileSystem::GetMediaType(dataPath_.c_str(), file_.IsUsingOverride());
}

KSBinder4FileDevice::RefFileStreamOperatorCreater::RefFileStreamOperatorCreater(KSKR::KSAllocator* allocator,
                                                                                const KeyBytes* key,
                                                                                const char16_t* dataPath, KSFile* file)
    : FileStreamOperatorCreater(allocator, key, dataPath, file ? *file : KSFile(allocator)), ref_(file) {}

// Construction.

KSKR::KSAllocator* KSBinder4FileDevice::AllocatorOf(const KSBinderDeviceOptions* options) {
  return options && options->allocator ? options->allocator : KSGetRuntimeHeapAllocator();
}

void KSBinder4FileDevice::OpenReader(const void* header, uint64_t headerSize, const KSBinderDeviceOptions* options,
                                     KSKR::KSAllocator* cacheAllocator) {
  if (header) reader_.Open(header, headerSize, false, cacheAllocator, ReaderHashMode(options));
}

void KSBinder4FileDevice::SetUpMemory(const void* data, uint64_t dataSize, const KSBinderDeviceOptions* options) {
  creator_ = KSNewObject<MemoryOperatorCreater>(allocator_, allocator_, &keyBytes_, data, data ? dataSize : 0);
  CommonTail(options);
}

void KSBinder4FileDevice::SetUpDataFile(const char16_t* dataPath, const KSBinderDeviceOptions* options) {
  if (options && (options->flags & KS_BINDER_DEVICE_SHARED_DATA)) {
    creator_ = KSNewObject<FileStreamOperatorCreater>(allocator_, allocator_, &keyBytes_, dataPath);
  } else {
    creator_ = KSNewObject<FileOperatorCreater>(allocator_, allocator_, &keyBytes_, dataPath);
  }
  CommonTail(options);
}

void KSBinder4FileDevice::CommonTail(const KSBinderDeviceOptions* options) {
  if (options && (options->flags & KS_BINDER_DEVICE_NAME_TABLE) && reader_.IsOpen()) reader_.BuildNameIndex(allocator_);
  if (enumerator_) KSDeleteObject(enumerator_);
  enumerator_ = KSNewObject<KSIOD::KSBinder4FileEnumeratorSPI>(allocator_, &reader_);
  if (options && (options->flags & KS_BINDER_DEVICE_NO_ASYNC)) {
    deviceFlags_ &= ~kAsyncAvailable;
  } else {
    StartWorker();
  }
  // A key longer than any cipher takes cannot be one; the mount then has none.
  if (options && options->keyData && options->keyLength != 0 && options->keyLength <= UINT32_MAX) {
    const auto* key = static_cast<const uint8_t*>(options->keyData);
    keyBytes_.assign(key, key + options->keyLength);
  }
}

void KSBinder4FileDevice::StartWorker() {
  auto* manager = KSNewObject<KSBinder4DataReadTaskManager>(allocator_);
  if (!manager) return;
  if (!manager->Initialize(allocator_)) {
    KSDeleteObject(manager);
    return;
  }
  auto* worker =
      KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), manager, kWorkerStackSize, -1, "Bnd4FSAsync", 0);
  if (!worker) {
    KSDeleteObject(manager);
    return;
  }
  taskManager_ = manager;
  worker_ = worker;
  worker_->Start();
  deviceFlags_ |= kAsyncAvailable;
}

KSBinder4FileDevice::KSBinder4FileDevice(const void* image, uint64_t imageSize, const KSBinderDeviceOptions* options)
    : allocator_(AllocatorOf(options)), mode_(kMemoryImage), keyBytes_(allocator_) {
  dataLock_.Initialize();
  OpenReader(image, imageSize, options, nullptr);
  KSKR::KSScopedLock lock(lock_);
  SetUpMemory(image, imageSize, options);
}

KSBinder4FileDevice::KSBinder4FileDevice(const void* header, uint64_t headerSize, const void* data, uint64_t dataSize,
                                         const KSBinderDeviceOptions* options)
    : allocator_(AllocatorOf(options)), mode_(kMemoryImage), keyBytes_(allocator_) {
  dataLock_.Initialize();
  OpenReader(header, headerSize, options, nullptr);
  KSKR::KSScopedLock lock(lock_);
  SetUpMemory(data, dataSize, options);
}

KSBinder4FileDevice::KSBinder4FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath,
                                         const KSBinderDeviceOptions* options)
    : allocator_(AllocatorOf(options)), mode_(kMemoryHeaderDataFile), keyBytes_(allocator_) {
  dataLock_.Initialize();
  OpenReader(header, headerSize, options, nullptr);
  KSKR::KSScopedLock lock(lock_);
  SetUpDataFile(dataPath, options);
}

KSBinder4FileDevice::KSBinder4FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath,
                                         KSFile* dataFile, const KSBinderDeviceOptions* options)
    : allocator_(AllocatorOf(options)), mode_(kMemoryHeaderDataFile), keyBytes_(allocator_) {
  dataLock_.Initialize();
  OpenReader(header, headerSize, options, nullptr);
  KSKR::KSScopedLock lock(lock_);
  creator_ = KSNewObject<RefFileStreamOperatorCreater>(allocator_, allocator_, &keyBytes_, dataPath, dataFile);
  CommonTail(options);
}

KSBinder4FileDevice::KSBinder4FileDevice(const char16_t* path, const KSBinderDeviceOptions* options)
    : allocator_(AllocatorOf(options)), mode_(kSingleFile), keyBytes_(allocator_) {
  dataLock_.Initialize();
  KSKR::KSScopedLock lock(lock_);
  const std::u16string_view full(path ? path : u"");
  const KSBinderArchivePath parts = KSSplitBinderArchivePath(full);
  KSTX::KSWString dataPath(allocator_);
  if (parts.split) {
    mode_ = kSplitFiles;
    dataPath.append(parts.folder).append(parts.base).append(u".bdt");
  } else {
    dataPath.append(full);
  }
  ReadHeaderFile(path);
  // Only devices over files keep the reader's existence cache: their lookups
  // are the ones that repeat per open.
  if (headerImage_) OpenReader(headerImage_, headerSize_, options, allocator_);
  SetUpDataFile(dataPath.c_str(), options);
}

void KSBinder4FileDevice::ReadHeaderFile(const char16_t* path) {
  if (!path) return;
  KSFile file(path, allocator_);
  KSFileInputStream stream;
  if (!stream.Open(&file, false)) return;
  const uint64_t fileSize = stream.GetRemaining();
  uint64_t size = fileSize;
  if (mode_ == kSingleFile) {
    uint8_t head[Binder4::kHeaderSize];
    if (fileSize < Binder4::kHeaderSize || !ReadFully(stream, head, sizeof head)) {
      stream.Close();
      return;
    }
    const auto declared = static_cast<int32_t>(Binder4::Load32(head + Binder4::kHeaderBlockSize));
    size = declared < 0 ? 0 : static_cast<uint64_t>(declared);
  }
  // A header block the file cannot hold, or beyond one transfer, is none of
  // ours.
  if (size < Binder4::kHeaderSize || size > fileSize || size >= KS_IO_TRANSFER_LIMIT) {
    stream.Close();
    return;
  }
  auto* image = static_cast<uint8_t*>(KSAllocateFrom(size, 16, allocator_));
  if (image && stream.Seek(0, KS_SEEK_BEGIN) && ReadFully(stream, image, size)) {
    headerImage_ = image;
    headerSize_ = size;
    image = nullptr;
  }
  if (image) KSFreeTo(image, 16, allocator_);
  stream.Close();
}

KSBinder4FileDevice::~KSBinder4FileDevice() {
  if (taskManager_) taskManager_->Stop();
  if (worker_) {
    worker_->Wait(KSKR::KS_INFINITE);
    KSDeleteObject(worker_);
  }
  if (taskManager_) KSDeleteObject(taskManager_);
  if (enumerator_) KSDeleteObject(enumerator_);
  if (creator_) KSDeleteObject(creator_);
  reader_.Close();
  if (headerImage_ && (mode_ == kSingleFile || mode_ == kSplitFiles)) KSFreeTo(headerImage_, 16, allocator_);
  dataLock_.Finalize();
}

// Operations.

bool KSBinder4FileDevice::ContainsPath(KSTX::KSWString& path) {
  std::replace(path.begin(), path.end(), u'/', u'\\');
  if (!reader_.IsOpen()) return false;
  KSTX::KSWString name(allocator_);
  if (!KSBinder4FileOperator::SplitPath(std::u16string_view(path.data(), path.size()), reader_.AreNamesRooted(),
                                        nullptr, &name))
    return false;
  return reader_.Exists(name.c_str());
}

KSFileOperator* KSBinder4FileDevice::CreateOperator(KSTX::KSWString& path, const char16_t*, KSFile* owner,
                                                    KSKR::KSAllocator* allocator, bool) {
  if (!allocator) allocator = allocator_;
  if (!ContainsPath(path)) return nullptr;
  if (!creator_) KS_PANIC(kSource, kNoCreatorLine, "m_pOperatorCreater is NULL...");
  KSBinder4FileOperator* created = creator_->Create(path, this, owner, allocator, &reader_);
  if (!created) return nullptr;
  // Released by the operator's destructor.
  AddRef();
  created->SetAsyncAllowed(IsAsyncAvailable());
  return created;
}

KSFileEnumeratorSPI* KSBinder4FileDevice::GetEnumeratorSPI() { return enumerator_; }

int32_t KSBinder4FileDevice::GetMediaType(const char16_t* path, bool flag) {
  if (!creator_) KS_PANIC(kSource, kNoCreatorMediaLine, "m_pOperatorCreater is not Initialized...");
  switch (mode_) {
  case kMemoryImage:
    return KS_MEDIA_FIXED_DISK;
  case kSingleFile:
  case kSplitFiles:
  case kMemoryHeaderDataFile:
    return creator_->GetMediaType(path, flag);
  }
  return KS_MEDIA_OTHER;
}

bool KSBinder4FileDevice::TestHeader(const char16_t* path) {
  if (!path) return false;
  KSFile file(path, KSGetSystemHeapAllocator());
  KSFileInputStream stream;
  if (!stream.Open(&file, false)) return false;
  uint8_t head[Binder4::kHeaderSize];
  const bool complete = ReadFully(stream, head, sizeof head);
  stream.Close();
  if (!complete) return false;
  // The rest of the header block is checked when a device opens it.
  const bool magic = std::memcmp(head, "BND4", 4) == 0 || std::memcmp(head, "BHF4", 4) == 0;
  return magic && head[Binder4::kByteOrder4] == 0 && head[Binder4::kByteOrder5] == 0;
}

bool KSBinder4FileDeviceImageSPI::Probe(const char16_t* path) { return KSBinder4FileDevice::TestHeader(path); }

KSFileDevice* KSBinder4FileDeviceImageSPI::CreateDevice(const char16_t* path, const KSBinderDeviceOptions* options) {
  if (!Probe(path)) return nullptr;
  return KSNewObject<KSBinder4FileDevice>(KSBinder4FileDevice::AllocatorOf(options), path, options);
}

} // namespace KSIO
