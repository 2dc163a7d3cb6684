// Implements KSBinder3FileDevice: mounts BND3 archives as file devices.
#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"

#include <algorithm>

#include "engine/io/archive/KSBinderArchivePath.h"
#include "engine/io/archive/bnd3/KSBinder3FileEnumeratorSPI.h"
#include "engine/io/archive/bnd3/KSBinder3FileOperator.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/runtime/stream/KSInputStreamReader.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"

namespace KSIO {

namespace {

constexpr const char* kSource = "Source/KSBinder3FileDevice";

// The end of the last entry's bytes, checked so that a damaged header
// cannot make the memory source reach past its buffer: an entry whose end
// overflows makes the size 0, and every operator then refuses its entry.
uint64_t MemoryDataSize(const KSBinder3Reader& reader) {
  const uint32_t count = reader.GetFileCount();
  if (count == 0) return 0;
  KSBinder3EntryInfo last;
  if (reader.GetEntryInfo(count - 1, &last) != KS_BINDER_OK) return 0;
  const uint64_t offset = last.GetDataOffset64();
  const uint64_t size = last.GetSize();
  if (offset > UINT64_MAX - size) return 0;
  return offset + size;
}

} // namespace

// Creators.

KSBinder3FileOperator* KSBinder3FileDevice::MemoryOperatorCreater::Create(const KSTX::KSWString& path,
                                                                          KSBinder3FileDevice* device, KSFile* owner,
                                                                          KSKR::KSAllocator* allocator,
                                                                          KSBinder3Reader* reader) {
  return KSNewObject<KSBinder3FileOperator>(allocator, path, device, owner, allocator, reader, data_, size_);
}

KSBinder3FileDevice::FileOperatorCreater::FileOperatorCreater(KSKR::KSAllocator* allocator, const char16_t* dataPath)
    : OperatorCreaterBase(allocator), dataPath_(dataPath ? dataPath : u"", allocator) {}

KSBinder3FileOperator* KSBinder3FileDevice::FileOperatorCreater::Create(const KSTX::KSWString& path,
                                                                        KSBinder3FileDevice* device, KSFile* owner,
                                                                        KSKR::KSAllocator* allocator,
                                                                        KSBinder3Reader* reader) {
  return KSNewObject<KSBinder3FileOperator>(allocator, path, device, owner, allocator, reader, dataPath_.c_str());
}

int32_t KSBinder3FileDevice::FileOperatorCreater::GetMediaType(const char16_t*, bool flag) {
  return KSFileSystem::GetMediaType(dataPath_.c_str(), flag);
}

KSBinder3FileDevice::FileStreamOperatorCreater::FileStreamOperatorCreater(KSKR::KSAllocator* allocator,
                                                                          const char16_t* dataPath)
    : FileOperatorCreater(allocator, dataPath), file_(allocator) {
  if (file_.Open(dataPath_.c_str(), 0, false, true)) stream_.Open(&file_, false);
}

KSBinder3FileDevice::FileStreamOperatorCreater::~FileStreamOperatorCreater() {
  stream_.Close();
  file_.Close();
}

KSBinder3FileOperator* KSBinder3FileDevice::FileStreamOperatorCreater::Create(const KSTX::KSWString& path,
                                                                              KSBinder3FileDevice* device,
                                                                              KSFile* owner,
                                                                              KSKR::KSAllocator* allocator,
                                                                              KSBinder3Reader* reader) {
  return KSNewObject<KSBinder3FileOperator>(allocator, path, device, owner, allocator, reader, &file_,
                                            &device->GetDataLock());
}

int32_t KSBinder3FileDevice::FileStreamOperatorCreater::GetMediaType(const char16_t*, bool) {
  return KSFileSystem::GetMediaType(dataPath_.c_str(), file_.IsUsingOverride());
}

KSBinder3FileOperator* KSBinder3FileDevice::RefFileStreamOperatorCreater::Create(const KSTX::KSWString& path,
                                                                                 KSBinder3FileDevice* device,
                                                                                 KSFile* owner,
                                                                                 KSKR::KSAllocator* allocator,
                                                                                 KSBinder3Reader* reader) {
  return KSNewObject<KSBinder3FileOperator>(allocator, path, device, owner, allocator, reader, file_,
                                            &device->GetDataLock());
}

// Construction.

void KSBinder3FileDevice::ChooseAllocator(const KSBinderDeviceOptions* options) {
  allocator_ = options && options->allocator ? options->allocator : KSGetRuntimeHeapAllocator();
}

void KSBinder3FileDevice::ApplyFlags(const KSBinderDeviceOptions* options) {
  deviceOptions_ = options && (options->flags & KS_BINDER_DEVICE_NO_ASYNC) ? 0u : 1u;
}

void KSBinder3FileDevice::SetUpNameTable(const KSBinderDeviceOptions* options, const void* nameTable,
                                         uint64_t nameTableSize, const char16_t* nameTablePath) {
  if (!options || !(options->flags & KS_BINDER_DEVICE_NAME_TABLE) || !reader_.IsOpen()) return;
  if (nameTable && reader_.AttachIndex(allocator_, nameTable, nameTableSize)) return;
  if (nameTablePath) {
    KSFile file(nameTablePath, allocator_);
    if (file.Exists() && reader_.LoadIndex(allocator_, nameTablePath)) return;
  }
  reader_.AttachIndex(allocator_, nullptr, 0);
}

void KSBinder3FileDevice::SetUpEnumerator() {
  if (enumerator_) KSDeleteObject(enumerator_);
  enumerator_ = KSNewObject<KSIOD::KSBinder3FileEnumeratorSPI>(allocator_, &reader_);
}

void KSBinder3FileDevice::SetUpMemory(const void* data, const KSBinderDeviceOptions* options, const void* nameTable,
                                      uint64_t nameTableSize) {
  ChooseAllocator(options);
  SetUpNameTable(options, nameTable, nameTableSize, nullptr);
  ApplyFlags(options);
  creator_ = KSNewObject<MemoryOperatorCreater>(allocator_, allocator_, data, data ? MemoryDataSize(reader_) : 0);
  SetUpEnumerator();
}

void KSBinder3FileDevice::SetUpDataFile(const char16_t* dataPath, const char16_t* nameTablePath,
                                        const KSBinderDeviceOptions* options, const void* nameTable,
                                        uint64_t nameTableSize) {
  ChooseAllocator(options);
  SetUpNameTable(options, nameTable, nameTableSize, nameTablePath);
  ApplyFlags(options);
  if (options && (options->flags & KS_BINDER_DEVICE_SHARED_DATA)) {
    creator_ = KSNewObject<FileStreamOperatorCreater>(allocator_, allocator_, dataPath);
  } else {
    creator_ = KSNewObject<FileOperatorCreater>(allocator_, allocator_, dataPath);
  }
  SetUpEnumerator();
}

KSBinder3FileDevice::KSBinder3FileDevice(const void* image, uint64_t imageSize, const KSBinderDeviceOptions* options,
                                         const void* nameTable, uint64_t nameTableSize)
    : kind_(kMemoryImage) {
  dataLock_.Initialize();
  reader_.Open(image, imageSize);
  KSKR::KSScopedLock hold(lock_);
  // The memory source is the image itself, so no entry may end past it.
  SetUpMemory(image, options, nameTable, nameTableSize);
  if (auto* memory = static_cast<MemoryOperatorCreater*>(creator_); memory && memory->GetSize() > imageSize) {
    KSDeleteObject(creator_);
    creator_ = KSNewObject<MemoryOperatorCreater>(allocator_, allocator_, image, imageSize);
  }
}

KSBinder3FileDevice::KSBinder3FileDevice(const void* header, uint64_t headerSize, const void* data,
                                         const KSBinderDeviceOptions* options, const void* nameTable,
                                         uint64_t nameTableSize)
    : kind_(kMemoryHeaderSeparateData) {
  dataLock_.Initialize();
  reader_.Open(header, headerSize);
  KSKR::KSScopedLock hold(lock_);
  SetUpMemory(data, options, nameTable, nameTableSize);
}

KSBinder3FileDevice::KSBinder3FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath,
                                         const KSBinderDeviceOptions* options, const void* nameTable,
                                         uint64_t nameTableSize)
    : kind_(kMemoryHeaderDataFile) {
  dataLock_.Initialize();
  reader_.Open(header, headerSize);
  KSKR::KSScopedLock hold(lock_);
  SetUpDataFile(dataPath, nullptr, options, nameTable, nameTableSize);
}

KSBinder3FileDevice::KSBinder3FileDevice(const void* header, uint64_t headerSize, const char16_t* dataPath,
                                         KSFile* dataFile, const KSBinderDeviceOptions* options, const void* nameTable,
                                         uint64_t nameTableSize)
    : kind_(kMemoryHeaderDataFile) {
  dataLock_.Initialize();
  reader_.Open(header, headerSize);
  KSKR::KSScopedLock hold(lock_);
  ChooseAllocator(options);
  SetUpNameTable(options, nameTable, nameTableSize, nullptr);
  ApplyFlags(options);
  creator_ = KSNewObject<RefFileStreamOperatorCreater>(allocator_, allocator_, dataPath, dataFile);
  SetUpEnumerator();
}

KSBinder3FileDevice::KSBinder3FileDevice(const char16_t* path, const KSBinderDeviceOptions* options,
                                         const void* nameTable, uint64_t nameTableSize,
                                         KSKR::KSAllocator* cacheAllocator)
    : kind_(kSingleFile) {
  dataLock_.Initialize();
  KSKR::KSScopedLock hold(lock_);
  ChooseAllocator(options);
  const std::u16string_view full(path ? path : u"");
  const KSBinderArchivePath parts = KSSplitBinderArchivePath(full);

  KSTX::KSWString dataPath(allocator_);
  KSTX::KSWString nameTablePath(allocator_);
  nameTablePath.append(parts.folder).append(parts.base).append(u".bnd3fat");
  if (parts.split) {
    kind_ = kSplitFiles;
    dataPath.append(parts.folder).append(parts.base).append(u".bdt");
  } else {
    dataPath.append(full);
  }
  ReadHeaderFile(path);
  if (headerImage_) reader_.Open(headerImage_, headerSize_, false, cacheAllocator);
  SetUpDataFile(dataPath.c_str(), nameTablePath.c_str(), options, nameTable, nameTableSize);
}

void KSBinder3FileDevice::ReadHeaderFile(const char16_t* path) {
  if (!path) return;
  KSFile file(path, allocator_);
  KSFileInputStream stream;
  if (!stream.Open(&file, false)) return;
  const uint64_t fileSize = stream.GetRemaining();
  const uint64_t size = kind_ == kSplitFiles ? fileSize : KSBinder3Reader::GetHeaderSize(&stream);
  // A header region beyond the transfer limit is no header of ours.
  if (size < KSBinder3Reader::kFixedHeaderSize || size > fileSize || size >= KS_IO_TRANSFER_LIMIT) {
    stream.Close();
    return;
  }
  auto* image = static_cast<uint8_t*>(KSAllocateFrom(size, 16, allocator_));
  if (image && stream.Seek(0, KS_SEEK_BEGIN)) {
    uint64_t done = 0;
    while (done < size) {
      const int32_t count = stream.Read(image + done, size - done);
      if (count <= 0) break;
      done += static_cast<uint64_t>(count);
    }
    if (done == size) {
      headerImage_ = image;
      headerSize_ = size;
      image = nullptr;
    }
  }
  if (image) KSFreeTo(image, 16, allocator_);
  stream.Close();
}

KSBinder3FileDevice::~KSBinder3FileDevice() {
  if (enumerator_) KSDeleteObject(enumerator_);
  if (creator_) KSDeleteObject(creator_);
  reader_.Close();
  if (headerImage_ && (kind_ == kSingleFile || kind_ == kSplitFiles)) KSFreeTo(headerImage_, 16, allocator_);
}

// Operations.

bool KSBinder3FileDevice::ContainsPath(KSTX::KSWString& path) {
  std::replace(path.begin(), path.end(), u'/', u'\\');
  KSTX::KSWString name(allocator_);
  if (!KSBinder3FileOperator::SplitPath(std::u16string_view(path.data(), path.size()), reader_.HasRootedNames(),
                                        nullptr, &name))
    return false;
  return reader_.ExistsW(name.c_str());
}

bool KSBinder3FileDevice::ContainsPathForMultiMount(const KSTX::KSWString& path) {
  const size_t colon = path.find(u':');
  if (colon == KSTX::KSWString::npos) return false;
  size_t at = colon + 1;
  if (at < path.size() && (path[at] == u'/' || path[at] == u'\\')) ++at;
  KSTX::KSWString name(path.substr(at), allocator_);
  std::replace(name.begin(), name.end(), u'/', u'\\');
  return reader_.ExistsW(name.c_str());
}

KSFileOperator* KSBinder3FileDevice::CreateOperator(KSTX::KSWString& path, const char16_t*, KSFile* owner,
                                                    KSKR::KSAllocator* allocator, bool) {
  if (!allocator) allocator = allocator_;
  if (!ContainsPath(path)) return nullptr;
  if (!creator_) KS_PANIC(kSource, 0, "m_pOperatorCreater is NULL...");
  KSBinder3FileOperator* created = creator_->Create(path, this, owner, allocator, &reader_);
  if (!created) return nullptr;
  AddRef();
  created->SetAsyncAllowed(IsAsyncAllowed());
  return created;
}

KSFileEnumeratorSPI* KSBinder3FileDevice::GetEnumeratorSPI() { return enumerator_; }

int32_t KSBinder3FileDevice::GetMediaType(const char16_t* path, bool flag) {
  if (!creator_) KS_PANIC(kSource, 0, "m_pOperatorCreater is not Initialized...");
  switch (kind_) {
  case kMemoryHeaderSeparateData:
  case kMemoryImage:
    return KS_MEDIA_FIXED_DISK;
  case kSingleFile:
  case kSplitFiles:
  case kMemoryHeaderDataFile:
    return creator_->GetMediaType(path, flag);
  }
  return KS_MEDIA_OTHER;
}

bool KSBinder3FileDevice::TestHeader(const char16_t* path, KSKR::KSAllocator* allocator) {
  if (!path) return false;
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  KSFile file(path, KSGetSystemHeapAllocator());
  KSFileInputStream stream;
  if (!stream.Open(&file, false)) return false;
  auto* block = static_cast<uint8_t*>(KSAllocateFrom(KSBinder3Reader::kFixedHeaderSize, 16, allocator));
  if (!block) {
    stream.Close();
    return false;
  }
  uint64_t done = 0;
  while (done < KSBinder3Reader::kFixedHeaderSize) {
    const int32_t count = stream.Read(block + done, KSBinder3Reader::kFixedHeaderSize - done);
    if (count <= 0) break;
    done += static_cast<uint64_t>(count);
  }
  stream.Close();
  bool passed = false;
  if (done == KSBinder3Reader::kFixedHeaderSize) {
    // Only the fixed header is at hand: test the magic and the byte order.
    passed = (std::equal(block, block + 4, "BND3") || std::equal(block, block + 4, "BHF3")) && block[0x0D] == 0 &&
             block[0x0E] == 0;
  }
  KSFreeTo(block, 16, allocator);
  return passed;
}

bool KSBinder3FileDeviceImageSPI::Probe(const char16_t* path) {
  return KSBinder3FileDevice::TestHeader(path, allocator_);
}

KSFileDevice* KSBinder3FileDeviceImageSPI::CreateDevice(const char16_t* path, const KSBinderDeviceOptions* options) {
  KSKR::KSAllocator* allocator = options && options->allocator ? options->allocator : KSGetRuntimeHeapAllocator();
  if (!KSBinder3FileDevice::TestHeader(path, allocator)) return nullptr;
  return KSNewObject<KSBinder3FileDevice>(allocator, path, options, nullptr, 0, nullptr);
}

} // namespace KSIO
