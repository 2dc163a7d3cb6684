// Implements KSBinder4FileOperator: one entry of a mounted BND4 archive, read-only.
#include "engine/io/archive/bnd4/device/KSBinder4FileOperator.h"

#include <algorithm>

#include "engine/io/archive/bnd4/chain/KSBinder4DiskDataReader.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"
#include "engine/io/archive/bnd4/chain/KSBinder4MemoryDataReader.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/io/device/VirtualDiskFileOperator.h"
#include "engine/io/file/KSFileEnumerator.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSIO {

namespace {

constexpr uint64_t kDigestBytes = 16;
constexpr uint64_t kIvBytes = 16;

} // namespace

KSBinder4FileOperator::KSBinder4FileOperator(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator, KSBinder4Reader* reader, const void* key,
                                             uint32_t keyLength, const void* data, uint64_t size)
    : KSFileOperator(path, device, owner, allocator), archive_(device), reader_(reader), key_(key),
      keyLength_(keyLength), mountName_(GetAllocator()), innerPath_(GetAllocator()) {
  head_ = KSNewObject<KSBinder4MemoryDataReader>(GetAllocator(), data, size, GetAllocator());
}

KSBinder4FileOperator::KSBinder4FileOperator(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator, KSBinder4Reader* reader, const void* key,
                                             uint32_t keyLength, const char16_t* dataPath)
    : KSFileOperator(path, device, owner, allocator), archive_(device), reader_(reader), key_(key),
      keyLength_(keyLength), mountName_(GetAllocator()), innerPath_(GetAllocator()) {
  head_ = KSNewObject<KSBinder4DiskDataReader>(GetAllocator(), dataPath ? dataPath : u"", GetAllocator());
}

KSBinder4FileOperator::KSBinder4FileOperator(const KSTX::KSWString& path, KSBinder4FileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator, KSBinder4Reader* reader, const void* key,
                                             uint32_t keyLength, KSSeekableInputStream* sharedData,
                                             KSKR::KSPlainLightMutex* sharedLock)
    : KSFileOperator(path, device, owner, allocator), archive_(device), reader_(reader), key_(key),
      keyLength_(keyLength), mountName_(GetAllocator()), innerPath_(GetAllocator()), shared_(sharedData, sharedLock) {
  head_ = KSNewObject<KSBinder4MemoryDataReader>(GetAllocator(), &shared_, GetAllocator());
}

KSBinder4FileOperator::~KSBinder4FileOperator() {
  if (head_) head_->CloseRange();
  DestroyStages();
  KSDeleteObject(head_);
  head_ = nullptr;
  // Last: the device may go with this reference, and the head may read
  // through the device's shared data stream up to here.
  if (archive_) archive_->Release();
}

void KSBinder4FileOperator::DestroyStages() {
  if (head_) {
    head_->CloseEntry();
    head_->SetNext(nullptr);
  }
  KSDeleteObject(inflate_);
  KSDeleteObject(cipher_);
  KSDeleteObject(md5_);
  inflate_ = nullptr;
  cipher_ = nullptr;
  md5_ = nullptr;
  entry_ = KSBinder4EntryInfo();
  prepared_ = false;
}

void KSBinder4FileOperator::ClearState() {
  if (head_) head_->CloseRange();
  DestroyStages();
  state_ = 0;
  openFlags_ = 0;
}

bool KSBinder4FileOperator::CopyFrom(const KSFileOperator& other) { return KSFileOperator::CopyFrom(other); }

bool KSBinder4FileOperator::SetPath(const KSTX::KSWString& path, bool raw, bool cached) {
  KSFileOperator::SetPath(path, raw, cached);
  ClearState();
  return true;
}

bool KSBinder4FileOperator::SetPath(const char16_t* path, bool raw, bool cached) {
  KSFileOperator::SetPath(path, raw, cached);
  ClearState();
  return true;
}

bool KSBinder4FileOperator::SetPath(std::u16string_view path, bool raw, bool cached) {
  KSFileOperator::SetPath(path, raw, cached);
  ClearState();
  return true;
}

bool KSBinder4FileOperator::SetMode(bool raw, bool cached) {
  KSFileOperator::SetMode(raw, cached);
  ClearState();
  return true;
}

bool KSBinder4FileOperator::Reset() {
  Close();
  return true;
}

KSFileOperator* KSBinder4FileOperator::Clone() {
  return KSNewObject<KSIOD::VirtualDiskFileOperator>(GetAllocator(), this, GetPath(), GetDevice(), GetOwner(),
                                                     GetAllocator());
}

bool KSBinder4FileOperator::CopyStateFrom(const KSBinder4FileOperator& other) {
  if (!KSFileOperator::CopyFrom(other)) return false;
  state_ = other.state_;
  openFlags_ = other.openFlags_;
  return true;
}

KSFileEnumerator& KSBinder4FileOperator::CreateEnumerator(KSFileEnumerator& out) {
  out.Assign(GetDevice() ? GetDevice()->GetEnumeratorSPI() : nullptr, GetPath(), GetDevice());
  return out;
}

bool KSBinder4FileOperator::SplitPath(std::u16string_view path, bool keepRoot, KSTX::KSWString* mount,
                                      KSTX::KSWString* name) {
  size_t at = 0;
  while (at < path.size() && path[at] == u':')
    ++at;
  const size_t mountBegin = at;
  while (at < path.size() && path[at] != u':')
    ++at;
  if (at >= path.size()) return false;
  const size_t mountEnd = at;
  while (at < path.size() && path[at] == u':')
    ++at;
  if (at == path.size()) return false;
  if (mount) mount->assign(path.substr(mountBegin, mountEnd - mountBegin));
  if (name) {
    name->assign(path.substr(at));
    std::replace(name->begin(), name->end(), u'/', u'\\');
    if (!keepRoot && !name->empty() && (*name)[0] == u'\\') name->erase(0, 1);
  }
  return true;
}

void KSBinder4FileOperator::EnsurePrepared() {
  if (state_ & kPrepared) return;
  state_ |= kPrepared;
  Prepare();
}

bool KSBinder4FileOperator::Prepare() {
  if (head_) head_->CloseRange();
  DestroyStages();
  state_ &= ~(kFolder | kExists | kDigestMismatch);
  if (!head_ || !reader_ || !reader_->IsOpen()) return false;
  if (!SplitPath(std::u16string_view(GetPath().data(), GetPath().size()), reader_->AreNamesRooted(), &mountName_,
                 &innerPath_))
    return false;
  if (reader_->IsDirectory(innerPath_.c_str())) {
    state_ |= kFolder | kExists;
  } else if (reader_->Exists(innerPath_.c_str())) {
    state_ |= kExists;
  }
  if (reader_->FindByName(innerPath_.c_str(), &entry_) != KS_BINDER4_OK) {
    entry_ = KSBinder4EntryInfo();
    return false;
  }
  if (!entry_.IsPresent()) state_ &= ~kExists;

  KSKR::KSAllocator* allocator = GetAllocator();
  if (entry_.HasDigest()) md5_ = KSNewObject<KSBinder4MD5DataReader>(allocator, allocator);
  if (entry_.IsEncrypted()) cipher_ = KSNewObject<KSBinder4CipherDataReader>(allocator, key_, keyLength_, allocator);
  if (entry_.IsCompressed()) inflate_ = KSNewObject<KSBinder4DecompressionDataReader>(allocator, allocator);
  if ((entry_.HasDigest() && !md5_) || (entry_.IsEncrypted() && !cipher_) || (entry_.IsCompressed() && !inflate_))
    return false;
  if (cipher_ && inflate_) cipher_->SetNext(inflate_);
  if (md5_) md5_->SetNext(cipher_ ? static_cast<KSBinder4DataReaderBase*>(cipher_) : inflate_);
  KSBinder4DataReaderBase* first = md5_      ? static_cast<KSBinder4DataReaderBase*>(md5_)
                                   : cipher_ ? static_cast<KSBinder4DataReaderBase*>(cipher_)
                                             : inflate_;
  head_->SetNext(first);
  if (!head_->OpenEntry(&entry_)) return false;
  if (entry_.HasDigest() && head_->VerifyDigest()) state_ |= kDigestMismatch;
  prepared_ = true;
  return true;
}

KSBinder4DataReaderBase* KSBinder4FileOperator::ServingStage() const {
  return head_ ? head_->GetServingStage() : nullptr;
}

KSBinder4DataReadTaskManager* KSBinder4FileOperator::TaskManager() const {
  return archive_ ? archive_->GetTaskManager() : nullptr;
}

bool KSBinder4FileOperator::IsFile() {
  if (!Exists()) return false;
  EnsurePrepared();
  return (state_ & kFolder) == 0;
}

bool KSBinder4FileOperator::IsWritable() {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

KSDateTime KSBinder4FileOperator::GetLastAccessTime() {
  SetStatus(KS_IO_UNSUPPORTED);
  return KSDateTime();
}

KSDateTime KSBinder4FileOperator::GetLastWriteTime() {
  SetStatus(KS_IO_UNSUPPORTED);
  return KSDateTime();
}

uint64_t KSBinder4FileOperator::GetSize() {
  if (!Exists()) return 0;
  EnsurePrepared();
  if (!entry_.IsValid()) return 0;
  const uint64_t stored = entry_.GetSize();
  if (openFlags_ & KS_FILE_OPEN_RAW) return stored;
  if (entry_.IsCompressed()) return entry_.GetUncompressedSize();
  // What the chain hands out: the stored bytes less the digest and the IV.
  uint64_t overhead = 0;
  if (entry_.HasDigest()) overhead += kDigestBytes;
  if (entry_.IsEncrypted()) overhead += kIvBytes;
  return stored > overhead ? stored - overhead : 0;
}

uint64_t KSBinder4FileOperator::GetRemaining() {
  if (!Exists() || IsEOF()) return 0;
  const KSBinder4DataReaderBase* serving = ServingStage();
  if (!serving) return 0;
  const int64_t left = serving->GetPositionLimit() - serving->GetPosition();
  return left > 0 ? static_cast<uint64_t>(left) : 0;
}

bool KSBinder4FileOperator::IsEOF() {
  const KSBinder4DataReaderBase* serving = ServingStage();
  return !serving || serving->IsEnd();
}

bool KSBinder4FileOperator::IsDirectory() {
  if (!Exists()) return false;
  EnsurePrepared();
  return (state_ & kFolder) != 0;
}

bool KSBinder4FileOperator::IsOpen() {
  if (!Exists()) return false;
  EnsurePrepared();
  return (state_ & kOpen) != 0;
}

bool KSBinder4FileOperator::Open(int32_t flags) {
  if (flags & (KS_FILE_OPEN_WRITE | KS_FILE_OPEN_APPEND)) {
    SetStatus(KS_IO_ARCHIVE_READ_ONLY);
    return false;
  }
  ClearState();
  openFlags_ = flags;
  if (!Exists()) {
    SetStatus(KS_IO_NOT_OPEN);
    return false;
  }
  if (IsDirectory()) {
    SetStatus(KS_IO_ERROR);
    return false;
  }
  const uint64_t offset = entry_.GetDataOffset64();
  const uint64_t size = entry_.GetSize();
  // The head checks the range against the data; here it only has to be a
  // range at all.
  if (!prepared_ || offset > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX) - offset) {
    SetStatus(KS_IO_ERROR);
    return false;
  }
  const bool asynchronous = (flags & KS_FILE_OPEN_ASYNC) != 0;
  if (asynchronous) state_ |= kOpenAsync;
  if (!head_->OpenRange(static_cast<int64_t>(offset), static_cast<int64_t>(offset + size), asynchronous,
                        (flags & KS_FILE_OPEN_RAW) != 0)) {
    state_ &= ~kOpenAsync;
    SetStatus(KS_IO_ERROR);
    return false;
  }
  state_ |= kOpen;
  SetStatus(KS_IO_OK);
  return true;
}

bool KSBinder4FileOperator::Close() {
  if (!(state_ & kOpen)) {
    SetStatus(KS_IO_OK);
    return true;
  }
  if (head_) head_->CloseRange();
  state_ &= ~(kOpen | kOpenAsync);
  if (!(state_ & kExists)) {
    SetStatus(KS_IO_NOT_OPEN);
    return false;
  }
  SetStatus(KS_IO_OK);
  return true;
}

bool KSBinder4FileOperator::SetReadOnly(bool) {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder4FileOperator::Seek(bool, int64_t offset, int32_t origin) {
  EnsurePrepared();
  if (!head_ || !head_->SeekServing(offset, origin)) return false;
  SetStatus(KS_IO_OK);
  return true;
}

uint64_t KSBinder4FileOperator::Tell() {
  EnsurePrepared();
  const KSBinder4DataReaderBase* serving = ServingStage();
  return serving ? static_cast<uint64_t>(serving->GetPosition()) : 0;
}

int32_t KSBinder4FileOperator::Read(void* buffer, uint64_t size) {
  if (!(state_ & kOpen)) {
    SetStatus(KS_IO_BUSY);
    return -1;
  }
  if (IsEOF()) {
    SetStatus(KS_IO_OK);
    return -1;
  }
  if (size == 0) {
    SetStatus(KS_IO_OK);
    return 0;
  }
  const int32_t count = head_->Read(buffer, size);
  SetStatus(count < 0 ? KS_IO_ERROR : KS_IO_OK);
  return count;
}

int32_t KSBinder4FileOperator::Write(const void*, uint64_t) {
  SetStatus(KS_IO_UNSUPPORTED);
  return 0;
}

bool KSBinder4FileOperator::ReadAsync(void* buffer, uint64_t size) {
  KSBinder4DataReadTaskManager* manager = TaskManager();
  if (!IsAsyncAllowed() || !manager || !(state_ & kOpen)) return false;
  return head_->ReadAsync(manager, buffer, size);
}

bool KSBinder4FileOperator::WriteAsync(const void*, uint64_t) {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder4FileOperator::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  if (!IsAsyncAllowed() || !TaskManager() || !head_) return false;
  uint64_t left = 0;
  uint64_t done = 0;
  const bool result = head_->PollAsync(&left, &done);
  if (pending) *pending = left;
  if (transferred) *transferred = done;
  return result;
}

bool KSBinder4FileOperator::Delete() {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder4FileOperator::Exists() {
  EnsurePrepared();
  SetStatus(KS_IO_OK);
  return (state_ & kExists) != 0;
}

bool KSBinder4FileOperator::IsInaccessible() {
  EnsurePrepared();
  SetStatus(KS_IO_OK);
  return (state_ & kDigestMismatch) != 0;
}

bool KSBinder4FileOperator::Rename(const char16_t*) {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder4FileOperator::CreateDirectory() {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

} // namespace KSIO
