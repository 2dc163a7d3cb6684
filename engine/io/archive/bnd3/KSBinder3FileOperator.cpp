// Implements KSBinder3FileOperator: one entry of a mounted BND3 archive, read-only.
#include "engine/io/archive/bnd3/KSBinder3FileOperator.h"

#include <algorithm>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/file/KSFileDevice.h"
#include "engine/io/file/KSFileEnumerator.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/stream/KSSeekTarget.h"

namespace KSIO {

namespace {

constexpr uint64_t kAsyncFileAlignment = 512;

} // namespace

KSBinder3FileOperator::KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator)
    : KSFileOperator(path, device, owner, allocator), entryReader_(GetAllocator()),
      dataFile_(KSGetRuntimeHeapAllocator()), dataPath_(KSGetRuntimeHeapAllocator()),
      mountName_(KSGetRuntimeHeapAllocator()), archiveName_(KSGetRuntimeHeapAllocator()) {}

KSBinder3FileOperator::KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator, KSBinder3Reader* reader, const void* data,
                                             uint64_t dataSize)
    : KSBinder3FileOperator(path, device, owner, allocator) {
  reader_ = reader;
  source_ = kSourceMemory;
  // Each operator has its own stream over the data, so operators of one
  // device never move each other's position.
  // Larger data than one stream may hold is refused entry by entry.
  if (data && dataSize < KS_IO_TRANSFER_LIMIT) memory_.Open(data, dataSize);
  dataSource_ = &memory_;
  sectorSize_ = 1;
  transferAlignment_ = 1;
}

KSBinder3FileOperator::KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator, KSBinder3Reader* reader,
                                             const char16_t* dataPath)
    : KSBinder3FileOperator(path, device, owner, allocator) {
  reader_ = reader;
  source_ = kSourceFile;
  dataPath_ = dataPath ? dataPath : u"";
  dataFile_.Open(dataPath_.c_str(), 0, false, false);
  dataSource_ = &dataStream_;
}

KSBinder3FileOperator::KSBinder3FileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator, KSBinder3Reader* reader, KSFile* dataFile,
                                             KSKR::KSPlainLightMutex* sharedLock)
    : KSBinder3FileOperator(path, device, owner, allocator) {
  reader_ = reader;
  source_ = kSourceFile;
  sharedLock_ = sharedLock;
  if (dataFile) {
    dataPath_ = dataFile->GetPath();
    dataFile->Duplicate(&dataFile_);
  }
  dataSource_ = &dataStream_;
}

KSBinder3FileOperator::~KSBinder3FileOperator() {
  Close();
  entryReader_.Release();
  dataStream_.Close();
  dataFile_.Close();
  if (KSFileDevice* device = GetDevice()) device->Release();
}

void KSBinder3FileOperator::ClearState() {
  state_ = 0;
  position_ = 0;
  openFlags_ = 0;
  lookupComplete_ = false;
}

bool KSBinder3FileOperator::CopyFrom(const KSFileOperator& other) {
  const bool result = KSFileOperator::CopyFrom(other);
  ClearState();
  return result;
}

bool KSBinder3FileOperator::SetPath(const KSTX::KSWString& path, bool raw, bool cached) {
  const bool result = KSFileOperator::SetPath(path, raw, cached);
  ClearState();
  return result;
}

bool KSBinder3FileOperator::SetPath(const char16_t* path, bool raw, bool cached) {
  const bool result = KSFileOperator::SetPath(path, raw, cached);
  ClearState();
  return result;
}

bool KSBinder3FileOperator::SetPath(std::u16string_view path, bool raw, bool cached) {
  const bool result = KSFileOperator::SetPath(path, raw, cached);
  ClearState();
  return result;
}

bool KSBinder3FileOperator::SetMode(bool raw, bool cached) {
  const bool result = KSFileOperator::SetMode(raw, cached);
  ClearState();
  return result;
}

bool KSBinder3FileOperator::Reset() {
  Close();
  return true;
}

KSFileOperator* KSBinder3FileOperator::Clone() {
  if (GetDevice()) GetDevice()->AddRef();
  auto* copy = KSNewObject<KSBinder3FileOperator>(GetAllocator(), GetPath(), GetDevice(), GetOwner(), GetAllocator());
  if (!copy) {
    if (GetDevice()) GetDevice()->Release();
    return nullptr;
  }
  if (!copy->CopyStateFrom(*this)) {
    KSDestroyFileOperator(copy);
    return nullptr;
  }
  return copy;
}

bool KSBinder3FileOperator::CopyStateFrom(const KSBinder3FileOperator& other) {
  if (!KSFileOperator::CopyFrom(other)) return false;
  // The copy reports the same state but holds no entry and no open
  // reference of its own, so it is never treated as something to close.
  state_ = static_cast<uint16_t>(other.state_ & ~kLookedUp);
  state_ |= kLookedUp;
  position_ = other.position_;
  openFlags_ = other.openFlags_;
  lookupComplete_ = true;
  return true;
}

KSFileEnumerator& KSBinder3FileOperator::CreateEnumerator(KSFileEnumerator& out) {
  out.Assign(GetDevice() ? GetDevice()->GetEnumeratorSPI() : nullptr, GetPath(), GetDevice());
  return out;
}

bool KSBinder3FileOperator::SplitPath(std::u16string_view path, bool rootedNames, KSTX::KSWString* mount,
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
  const size_t nameBegin = at;
  while (at < path.size() && path[at] != u':')
    ++at;
  if (at == nameBegin) return false;
  std::u16string_view rest = path.substr(nameBegin, at - nameBegin);
  if (mount) mount->assign(path.substr(mountBegin, mountEnd - mountBegin));
  if (name) {
    name->assign(rest);
    std::replace(name->begin(), name->end(), u'/', u'\\');
    if (!rootedNames && !name->empty() && (*name)[0] == u'\\') name->erase(0, 1);
  }
  return true;
}

bool KSBinder3FileOperator::Lookup() {
  if (lookupComplete_) return true;
  if (!reader_ || !reader_->IsOpen()) return false;
  if (!SplitPath(std::u16string_view(GetPath().data(), GetPath().size()), reader_->HasRootedNames(), &mountName_,
                 &archiveName_))
    return false;
  state_ &= static_cast<uint16_t>(~(kFolder | kExists));
  // An entry of that name wins over a folder-like reading of it.
  const int32_t found = reader_->GetEntryInfoByNameW(archiveName_.c_str(), &entry_);
  if (found == KS_BINDER_OK) {
    if (entry_.IsPresent()) state_ |= kExists;
    if (!entryReader_.Begin(&entry_)) return false;
    lookupComplete_ = true;
    return true;
  }
  entry_ = KSBinder3EntryInfo();
  if (reader_->IsDirectoryNameW(archiveName_.c_str()) && reader_->HasEntriesUnderW(archiveName_.c_str())) {
    state_ |= kFolder | kExists;
    lookupComplete_ = true;
    return true;
  }
  return false;
}

void KSBinder3FileOperator::EnsureLookup() {
  if (state_ & kLookedUp) return;
  state_ |= kLookedUp;
  Lookup();
}

bool KSBinder3FileOperator::EntryFitsData() {
  const uint64_t offset = entry_.GetDataOffset64();
  const uint64_t size = entry_.GetSize();
  uint64_t dataSize = 0;
  if (source_ & kSourceMemory) {
    dataSize = memory_.GetSize();
  } else {
    dataSize = dataFile_.GetSize();
  }
  // Offsets are at most 64 bits from the header: compare without adding
  // first so that a wrapping sum cannot pass.
  if (offset > dataSize || size > dataSize - offset) return false;
  return offset <= static_cast<uint64_t>(INT64_MAX);
}

bool KSBinder3FileOperator::Open(int32_t flags) {
  if (state_ & kOpen) Close();
  if (flags & (KS_FILE_OPEN_WRITE | KS_FILE_OPEN_APPEND)) {
    SetStatus(KS_IO_ARCHIVE_READ_ONLY);
    return false;
  }
  position_ = 0;
  lookupComplete_ = false;
  state_ = kLookedUp;
  openFlags_ = flags;
  Lookup();
  if (!(state_ & kExists)) {
    SetStatus(KS_IO_NOT_OPEN);
    return false;
  }
  if (state_ & kFolder) {
    SetStatus(KS_IO_ERROR);
    return false;
  }
  if (!dataSource_) {
    SetStatus(KS_IO_NOT_OPEN);
    return false;
  }
  if (flags & KS_FILE_OPEN_ASYNC) state_ |= kOpenAsync;
  const bool raw = (flags & KS_FILE_OPEN_RAW) != 0;
  auto fail = [this](int32_t status) {
    if (source_ & kSourceFile) dataStream_.Close();
    state_ &= static_cast<uint16_t>(~kOpenAsync);
    SetStatus(status);
    return false;
  };
  if (source_ & kSourceFile) {
    const bool asyncData = (flags & KS_FILE_OPEN_ASYNC) && (raw || !entry_.IsCompressed());
    if (!dataStream_.Open(&dataFile_, asyncData)) return fail(KS_IO_NOT_OPEN);
  }
  // The data file's size is asked through a file other operators may be
  // reading from at the same time.
  bool fits = false;
  {
    KSKR::KSScopedLock data(sharedLock_, KSKR::KS_INFINITE);
    fits = EntryFitsData();
  }
  if (!fits) return fail(KS_IO_ERROR);
  if (entry_.GetSize() != 0) {
    const auto head = static_cast<int64_t>(entry_.GetDataOffset64());
    range_.Attach(dataSource_, head, head + static_cast<int64_t>(entry_.GetSize()));
    KSKR::KSScopedLock data(sharedLock_, KSKR::KS_INFINITE);
    const bool opened = entryReader_.Open(&range_, (state_ & kOpenAsync) != 0, raw);
    data.Unlock();
    if (!opened) return fail(KS_IO_ERROR);
  } else if (!raw && entry_.IsCompressed()) {
    // No stored bytes cannot hold a compressed stream.
    return fail(KS_IO_ERROR);
  }
  if (GetDevice()) GetDevice()->AddRef();
  holdsOpenReference_ = true;
  state_ |= kOpen;
  SetStatus(KS_IO_OK);
  return true;
}

bool KSBinder3FileOperator::Close() {
  if (!(state_ & kOpen)) {
    SetStatus(KS_IO_OK);
    return true;
  }
  entryReader_.Close();
  if (source_ & kSourceFile) dataStream_.Close();
  range_.Detach();
  state_ &= static_cast<uint16_t>(~(kOpen | kOpenAsync));
  if (holdsOpenReference_) {
    holdsOpenReference_ = false;
    if (GetDevice()) GetDevice()->Release();
  }
  if (!(state_ & kExists)) {
    SetStatus(KS_IO_NOT_OPEN);
    return false;
  }
  SetStatus(KS_IO_OK);
  return true;
}

bool KSBinder3FileOperator::IsFile() {
  EnsureLookup();
  return (state_ & kExists) && !(state_ & kFolder);
}

bool KSBinder3FileOperator::IsWritable() {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

KSDateTime KSBinder3FileOperator::GetLastAccessTime() {
  SetStatus(KS_IO_UNSUPPORTED);
  return KSDateTime();
}

KSDateTime KSBinder3FileOperator::GetLastWriteTime() {
  SetStatus(KS_IO_UNSUPPORTED);
  return KSDateTime();
}

uint64_t KSBinder3FileOperator::GetSize() {
  EnsureLookup();
  if (!(state_ & kExists) || (state_ & kFolder)) return 0;
  if ((openFlags_ & KS_FILE_OPEN_RAW) || !entry_.IsCompressed()) return StoredSize();
  return entryReader_.GetDeclaredSize() ? entryReader_.GetDeclaredSize() : entry_.GetUncompressedSize();
}

uint64_t KSBinder3FileOperator::GetRemaining() {
  EnsureLookup();
  if (!(state_ & kExists) || (state_ & kEndOfFile)) return 0;
  const uint64_t size = GetSize();
  const uint64_t at = static_cast<uint64_t>(position_);
  return at < size ? size - at : 0;
}

bool KSBinder3FileOperator::IsDirectory() {
  EnsureLookup();
  return (state_ & kFolder) != 0;
}

bool KSBinder3FileOperator::IsOpen() {
  EnsureLookup();
  return (state_ & kOpen) != 0;
}

bool KSBinder3FileOperator::Exists() {
  EnsureLookup();
  SetStatus(KS_IO_OK);
  return (state_ & kExists) != 0;
}

bool KSBinder3FileOperator::SetReadOnly(bool) {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder3FileOperator::Seek(bool, int64_t offset, int32_t origin) {
  EnsureLookup();
  if (!KSClampedSeekTarget(position_, static_cast<int64_t>(GetSize()), offset, origin, &position_)) return false;
  // The end follows the position, as on the BND4 device: a seek back makes
  // the entry readable again, a seek to its size ends it.
  UpdateEndOfFile();
  SetStatus(KS_IO_OK);
  return true;
}

void KSBinder3FileOperator::UpdateEndOfFile() {
  const auto size = static_cast<int64_t>(GetSize());
  if (position_ >= size) {
    position_ = size;
    state_ |= kEndOfFile;
  } else {
    state_ &= static_cast<uint16_t>(~kEndOfFile);
  }
}

uint64_t KSBinder3FileOperator::Tell() {
  EnsureLookup();
  return static_cast<uint64_t>(position_);
}

int32_t KSBinder3FileOperator::Read(void* buffer, uint64_t size) {
  if (!(state_ & kOpen)) {
    SetStatus(KS_IO_BUSY);
    return -1;
  }
  if (state_ & kEndOfFile) {
    SetStatus(KS_IO_OK);
    return -1;
  }
  if (size == 0) {
    SetStatus(KS_IO_OK);
    return 0;
  }
  if (!range_.GetSource()) {
    // An entry without stored bytes, or a copy without a source.
    SetStatus(dataSource_ ? KS_IO_OK : KS_IO_NOT_OPEN);
    if (!dataSource_ || !entry_.IsValid()) return -1;
    UpdateEndOfFile();
    return 0;
  }
  entryReader_.SetPosition(static_cast<uint64_t>(position_));
  KSKR::KSScopedLock data(sharedLock_, KSKR::KS_INFINITE);
  const int32_t count = entryReader_.Read(buffer, size, &range_);
  const int32_t status = range_.GetStatus();
  data.Unlock();
  // A read that reaches the size ends the entry; otherwise a caller that
  // reads until -1 would be answered 0 for ever.
  if (count >= 0) {
    position_ += count;
    UpdateEndOfFile();
  }
  SetStatus(count < 0 && status == KS_IO_OK ? KS_IO_ERROR : status);
  return count;
}

int32_t KSBinder3FileOperator::Write(const void*, uint64_t) {
  SetStatus(KS_IO_UNSUPPORTED);
  return 0;
}

void KSBinder3FileOperator::ComputeTransferSizes() {
  if (sectorSize_ != 0 && transferAlignment_ != 0) return;
  if (dataPath_.empty()) return;
  KSFile probe(KSGetRuntimeHeapAllocator());
  if (!probe.Open(dataPath_.c_str(), 0, false, false)) return;
  KSFileInputStream stream;
  if (stream.Open(&probe, true)) {
    sectorSize_ = stream.GetSectorSize();
    transferAlignment_ = stream.GetTransferAlignment();
  }
  stream.Close();
  probe.Close();
}

uint32_t KSBinder3FileOperator::GetSectorSize() {
  if (!(state_ & kOpen) || !(state_ & kOpenAsync)) return 0;
  ComputeTransferSizes();
  return static_cast<uint32_t>(sectorSize_);
}

uint32_t KSBinder3FileOperator::GetTransferAlignment() {
  ComputeTransferSizes();
  return static_cast<uint32_t>(transferAlignment_);
}

bool KSBinder3FileOperator::ReadAsync(void* buffer, uint64_t size) {
  if (!IsAsyncAllowed() || !(state_ & kOpen) || !range_.GetSource()) return false;
  entryReader_.SetPosition(static_cast<uint64_t>(position_));
  if ((source_ & kSourceFile) && entryReader_.IsPassThrough() &&
      (entry_.GetDataOffset64() + static_cast<uint64_t>(position_)) % kAsyncFileAlignment != 0)
    return false;
  KSKR::KSScopedLock data(sharedLock_, KSKR::KS_INFINITE);
  const bool started = entryReader_.ReadAsync(buffer, size, &range_);
  data.Unlock();
  return started;
}

bool KSBinder3FileOperator::WriteAsync(const void*, uint64_t) {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder3FileOperator::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  if (!IsAsyncAllowed() || !range_.GetSource()) return false;
  uint64_t left = 0;
  uint64_t moved = 0;
  uint64_t newPosition = static_cast<uint64_t>(position_);
  KSKR::KSScopedLock data(sharedLock_, KSKR::KS_INFINITE);
  const bool result = entryReader_.Wait(&left, &moved, &newPosition, &range_);
  data.Unlock();
  if (result && left == 0) {
    position_ = static_cast<int64_t>(newPosition);
    UpdateEndOfFile();
  }
  if (pending) *pending = left;
  if (transferred) *transferred = moved;
  return result;
}

bool KSBinder3FileOperator::Delete() {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder3FileOperator::IsInaccessible() {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder3FileOperator::Rename(const char16_t*) {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

bool KSBinder3FileOperator::CreateDirectory() {
  SetStatus(KS_IO_UNSUPPORTED);
  return false;
}

void KSBinder3FileOperator::SetAsyncAllowed(bool allowed) {
  if (allowed) {
    source_ |= kSourceAsyncAllowed;
  } else {
    source_ &= static_cast<uint16_t>(~kSourceAsyncAllowed);
  }
}

} // namespace KSIO
