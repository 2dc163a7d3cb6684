// Implements MicrosoftDiskFileOperator: one host file of the disk device.
#include "engine/io/device/MicrosoftDiskFileOperator.h"

#include <algorithm>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/device/VirtualDiskFileOperator.h"
#include "engine/io/file/KSFileDevice.h"
#include "engine/io/file/KSFileEnumerator.h"
#include "engine/io/fs/KSEnginePath.h"
#include "engine/kernel/thread/KSAtomic.h"
#include "engine/kernel/allocator/KSNew.h"
#include "platform/os/fs/Directory.h"

namespace KSIOD {

using platform::os::FileError;

// One host handle, shared by the operators CopyStateFrom joins; the last
// holder closes it, so a shared handle is never closed twice.
struct MicrosoftDiskFileOperator::SharedHandle {
  int32_t descriptor;
  int32_t holders;
  KSKR::KSAllocator* allocator;
};

MicrosoftDiskFileOperator::MicrosoftDiskFileOperator(const KSTX::KSWString& path, KSIO::KSFileDevice* device,
                                                     KSIO::KSFile* owner, KSKR::KSAllocator* allocator)
    : KSIO::KSFileOperator(path, device, owner, allocator) {
  AdoptDevice(device);
}

MicrosoftDiskFileOperator::~MicrosoftDiskFileOperator() {
  ReleaseHandle();
  AdoptDevice(nullptr);
}

void MicrosoftDiskFileOperator::AdoptDevice(KSIO::KSFileDevice* device) {
  // Only a reference actually taken is given back: a device counted later
  // must not lose one it never gave.
  KSIO::KSFileDevice* held = device && device->IsCounted() ? device : nullptr;
  if (held) held->AddRef();
  KSIO::KSFileDevice* previous = heldDevice_;
  heldDevice_ = held;
  if (previous) previous->Release();
}

bool MicrosoftDiskFileOperator::ReleaseHandle() {
  SharedHandle* handle = handle_;
  handle_ = nullptr;
  if (!handle) return true;
  if (KSAtomicDecrement(&handle->holders) > 1) return true;
  const bool closed = platform::os::CloseFile(handle->descriptor) == FileError::None;
  KSFreeTo(handle, handle->allocator);
  return closed;
}

void MicrosoftDiskFileOperator::ClearHandleState() {
  ReleaseHandle();
  state_ = 0;
  info_ = platform::os::FileInfo{};
  position_ = 0;
  asyncCount_ = 0;
  pendingSize_ = 0;
  openFlags_ = 0;
}

bool MicrosoftDiskFileOperator::HostPathOf(const KSTX::KSWString& path, std::string& host) {
  return ToExistingHostPath(path, host);
}

bool MicrosoftDiskFileOperator::HostPath(std::string& host) { return HostPathOf(GetPath(), host); }

bool MicrosoftDiskFileOperator::CopyFrom(const KSIO::KSFileOperator& other) {
  if (IsOpen()) return false;
  KSIO::KSFileOperator::CopyFrom(other);
  AdoptDevice(GetDevice());
  ClearHandleState();
  return true;
}

bool MicrosoftDiskFileOperator::SetPath(const KSTX::KSWString& path, bool raw, bool cached) {
  if (IsOpen()) return false;
  KSIO::KSFileOperator::SetPath(path, raw, cached);
  ClearHandleState();
  return true;
}

bool MicrosoftDiskFileOperator::SetPath(const char16_t* path, bool raw, bool cached) {
  if (IsOpen()) return false;
  KSIO::KSFileOperator::SetPath(path, raw, cached);
  ClearHandleState();
  return true;
}

bool MicrosoftDiskFileOperator::SetPath(std::u16string_view path, bool raw, bool cached) {
  if (IsOpen()) return false;
  KSIO::KSFileOperator::SetPath(path, raw, cached);
  ClearHandleState();
  return true;
}

bool MicrosoftDiskFileOperator::SetMode(bool raw, bool cached) {
  if (IsOpen()) return false;
  KSIO::KSFileOperator::SetMode(raw, cached);
  ClearHandleState();
  return true;
}

bool MicrosoftDiskFileOperator::Reset() {
  Close();
  return true;
}

KSIO::KSFileOperator* MicrosoftDiskFileOperator::Clone() {
  return KSNewObject<VirtualDiskFileOperator>(GetAllocator(), this, GetPath(), GetDevice(), GetOwner(), GetAllocator());
}

KSIO::KSFileEnumerator& MicrosoftDiskFileOperator::CreateEnumerator(KSIO::KSFileEnumerator& out) {
  out.Assign(GetDevice() ? GetDevice()->GetEnumeratorSPI() : nullptr, GetPath(), GetDevice());
  return out;
}

bool MicrosoftDiskFileOperator::RefreshInfo(bool force) {
  if ((state_ & kInfoValid) && !force) return true;
  platform::os::FileInfo info;
  FileError error;
  if (handle_) {
    error = platform::os::GetFileInfo(handle_->descriptor, &info);
  } else {
    std::string host;
    error = HostPath(host) ? platform::os::GetPathInfo(host.c_str(), &info) : FileError::NotFound;
  }
  lastError_ = error;
  if (error != FileError::None) {
    state_ &= static_cast<uint8_t>(~kInfoValid);
    return false;
  }
  info_ = info;
  state_ |= kInfoValid;
  if (info.readOnly) state_ |= kReadOnlySeen;
  return true;
}

bool MicrosoftDiskFileOperator::Exists() {
  if (RefreshInfo(false)) {
    SetStatus(KSIO::KS_IO_OK);
    return true;
  }
  SetStatus(lastError_ == FileError::NotFound ? KSIO::KS_IO_OK : KSIO::KS_IO_ERROR);
  return false;
}

bool MicrosoftDiskFileOperator::IsFile() { return Exists() && RefreshInfo(false) && !info_.isDirectory; }

bool MicrosoftDiskFileOperator::IsDirectory() { return Exists() && RefreshInfo(false) && info_.isDirectory; }

bool MicrosoftDiskFileOperator::IsWritable() {
  const bool valid = RefreshInfo(false);
  return (state_ & kReadOnlySeen) == 0 && !(valid && info_.isDirectory);
}

KSDateTime MicrosoftDiskFileOperator::GetLastAccessTime() {
  KSDateTime time;
  if (Exists()) time.Assign(info_.lastAccessTime, true);
  return time;
}

KSDateTime MicrosoftDiskFileOperator::GetLastWriteTime() {
  KSDateTime time;
  if (Exists()) time.Assign(info_.lastWriteTime, true);
  return time;
}

uint64_t MicrosoftDiskFileOperator::GetSize() {
  if (!Exists()) return 0;
  return info_.size;
}

uint64_t MicrosoftDiskFileOperator::GetRemaining() {
  if (state_ & kEndOfFile) return 0;
  const uint64_t size = GetSize();
  const uint64_t position = Tell();
  // A writer may stand past the end.
  return position < size ? size - position : 0;
}

void MicrosoftDiskFileOperator::Truncate() {
  if (state_ & kAsynchronous) return;
  if (!handle_) {
    SetStatus(KSIO::KS_IO_ERROR);
    return;
  }
  const FileError error = platform::os::TruncateFile(handle_->descriptor);
  state_ &= static_cast<uint8_t>(~kInfoValid);
  SetStatus(error == FileError::None ? KSIO::KS_IO_OK : StatusOfFileError(error));
}

bool MicrosoftDiskFileOperator::Open(int32_t flags) {
  if (IsBusy()) return true;
  const bool read = (flags & KSIO::KS_FILE_OPEN_READ) != 0;
  const bool write = (flags & KSIO::KS_FILE_OPEN_WRITE) != 0;
  if (write && (state_ & kReadOnlySeen)) {
    SetStatus(KSIO::KS_IO_READ_ONLY);
    return false;
  }
  // An operator opened again lets go of its old handle first.
  ReleaseHandle();
  position_ = 0;
  state_ = 0;
  openFlags_ = flags;

  uint32_t mode = 0;
  if (read) mode |= platform::os::kFileRead;
  if (write) mode |= platform::os::kFileWrite | platform::os::kFileCreate;
  if (flags & KSIO::KS_FILE_OPEN_EXCLUSIVE) mode |= platform::os::kFileExclusive;
  std::string host;
  if (!HostPath(host)) {
    SetStatus(KSIO::KS_IO_NOT_OPEN);
    return false;
  }
  int32_t descriptor = platform::os::kInvalidFileHandle;
  const FileError error = platform::os::OpenFile(host.c_str(), mode, &descriptor);
  if (error != FileError::None) {
    SetStatus(StatusOfFileError(error));
    return false;
  }
  void* block = KSAllocateFrom(sizeof(SharedHandle), alignof(SharedHandle), GetAllocator());
  if (!block) {
    platform::os::CloseFile(descriptor);
    SetStatus(KSIO::KS_IO_OUT_OF_MEMORY);
    return false;
  }
  handle_ = new (block) SharedHandle{descriptor, 1, GetAllocator()};

  RefreshInfo(true);
  if (flags & KSIO::KS_FILE_OPEN_ASYNC) state_ |= kAsynchronous;
  pendingSize_ = 0;
  position_ = 0;
  if (write && (flags & KSIO::KS_FILE_OPEN_APPEND)) {
    uint64_t end = 0;
    const FileError seek = platform::os::SeekFile(handle_->descriptor, 0, true, &end);
    if (seek != FileError::None) {
      Close();
      SetStatus(StatusOfFileError(seek));
      return false;
    }
    position_ = static_cast<int64_t>(end);
  }
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

bool MicrosoftDiskFileOperator::Close() {
  if (!handle_) {
    SetStatus(KSIO::KS_IO_OK);
    return true;
  }
  if (IsBusy()) {
    SetStatus(KSIO::KS_IO_BUSY);
    return true;
  }
  if (!ReleaseHandle()) {
    SetStatus(KSIO::KS_IO_ERROR);
    return false;
  }
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

bool MicrosoftDiskFileOperator::SetReadOnly(bool readOnly) {
  const bool seen = (state_ & kReadOnlySeen) != 0;
  if (IsOpen()) return readOnly == seen;
  state_ = readOnly ? (state_ | kReadOnlySeen) : (state_ & static_cast<uint8_t>(~kReadOnlySeen));
  return true;
}

bool MicrosoftDiskFileOperator::Seek(bool clampToSize, int64_t offset, int32_t origin) {
  if (origin == KSIO::KS_SEEK_CURRENT) {
    // Saturating, so that no offset wraps around.
    offset = offset > INT64_MAX - position_ ? INT64_MAX : offset + position_;
    origin = KSIO::KS_SEEK_BEGIN;
  }
  if (!IsOpen()) return false;
  const int64_t size = static_cast<int64_t>(std::min<uint64_t>(GetSize(), INT64_MAX));
  int64_t target;
  if (origin == KSIO::KS_SEEK_BEGIN) {
    const int64_t limit = clampToSize ? size : static_cast<int64_t>(GetSeekLimit());
    target = std::clamp<int64_t>(offset, 0, std::max<int64_t>(limit, 0));
  } else if (origin == KSIO::KS_SEEK_END) {
    if (clampToSize)
      offset = std::clamp<int64_t>(offset, -size, 0);
    else
      offset = std::max<int64_t>(offset, -size);
    target = offset > INT64_MAX - size ? INT64_MAX : size + offset;
  } else {
    return false;
  }
  if (!(state_ & kAsynchronous)) {
    const FileError error = platform::os::SeekFile(handle_->descriptor, target, false, nullptr);
    if (error != FileError::None) {
      SetStatus(KSIO::KS_IO_ERROR);
      return false;
    }
  }
  position_ = target;
  if (static_cast<uint64_t>(position_) >= GetSize())
    state_ |= kEndOfFile;
  else
    state_ &= static_cast<uint8_t>(~kEndOfFile);
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

int32_t MicrosoftDiskFileOperator::Read(void* buffer, uint64_t size) {
  if (!handle_) {
    SetStatus(KSIO::KS_IO_BUSY);
    return -1;
  }
  if (state_ & kEndOfFile) {
    SetStatus(KSIO::KS_IO_OK);
    return -1;
  }
  if (size == 0) {
    SetStatus(KSIO::KS_IO_OK);
    return 0;
  }
  const auto request = static_cast<uint32_t>(std::min<uint64_t>(size, KSIO::KS_FILE_TRANSFER_MAX));
  uint32_t done = 0;
  const FileError error =
      (state_ & kAsynchronous)
          ? platform::os::ReadFileAt(handle_->descriptor, static_cast<uint64_t>(position_), buffer, request, &done)
          : platform::os::ReadFile(handle_->descriptor, buffer, request, &done);
  position_ += done;
  if (error != FileError::None) {
    SetStatus(StatusOfFileError(error));
    return static_cast<int32_t>(done);
  }
  if (done < request) {
    if (static_cast<uint64_t>(position_) >= GetSize())
      state_ |= kEndOfFile;
    else
      state_ &= static_cast<uint8_t>(~kEndOfFile);
    if ((state_ & kEndOfFile) && done == 0) {
      SetStatus(KSIO::KS_IO_OK);
      return -1;
    }
  }
  SetStatus(KSIO::KS_IO_OK);
  return static_cast<int32_t>(done);
}

int32_t MicrosoftDiskFileOperator::Write(const void* data, uint64_t size) {
  if (!handle_) {
    SetStatus(KSIO::KS_IO_BUSY);
    return 0;
  }
  const auto request = static_cast<uint32_t>(std::min<uint64_t>(size, KSIO::KS_FILE_TRANSFER_MAX));
  uint32_t done = 0;
  FileError error = FileError::None;
  if (request > 0) {
    error = (state_ & kAsynchronous)
                ? platform::os::WriteFileAt(handle_->descriptor, static_cast<uint64_t>(position_), data, request, &done)
                : platform::os::WriteFile(handle_->descriptor, data, request, &done);
  }
  position_ += done;
  // The size on record is no longer the file's.
  state_ &= static_cast<uint8_t>(~kInfoValid);
  SetStatus(StatusOfFileError(error));
  return static_cast<int32_t>(done);
}

uint32_t MicrosoftDiskFileOperator::GetSectorSize() {
  std::string host;
  return HostPath(host) ? platform::os::GetPreferredBlockSize(host.c_str()) : 512;
}

bool MicrosoftDiskFileOperator::ReadAsync(void* buffer, uint64_t size) {
  if (!handle_) {
    SetStatus(KSIO::KS_IO_BUSY);
    return false;
  }
  if (state_ & kEndOfFile) {
    SetStatus(KSIO::KS_IO_OK);
    return false;
  }
  if (state_ & kPending) {
    SetStatus(KSIO::KS_IO_ASYNC_PENDING);
    return false;
  }
  const auto request = static_cast<uint32_t>(std::min<uint64_t>(size, KSIO::KS_FILE_TRANSFER_MAX));
  uint32_t done = 0;
  FileError error;
  if (state_ & kAsynchronous) {
    error = platform::os::ReadFileAt(handle_->descriptor, static_cast<uint64_t>(position_), buffer, request, &done);
  } else {
    // A handle without the asynchronous mode moves its own position too.
    error = platform::os::SeekFile(handle_->descriptor, position_, false, nullptr);
    if (error == FileError::None) error = platform::os::ReadFile(handle_->descriptor, buffer, request, &done);
  }
  if (error != FileError::None) {
    asyncCount_ = 0;
    SetStatus(StatusOfFileError(error));
    return false;
  }
  position_ += done;
  asyncCount_ = done;
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

bool MicrosoftDiskFileOperator::WriteAsync(const void* data, uint64_t size) {
  if (!handle_) {
    SetStatus(KSIO::KS_IO_BUSY);
    return false;
  }
  const auto request = static_cast<uint32_t>(std::min<uint64_t>(size, KSIO::KS_FILE_TRANSFER_MAX));
  uint32_t done = 0;
  FileError error = FileError::None;
  if (state_ & kAsynchronous) {
    error = platform::os::WriteFileAt(handle_->descriptor, static_cast<uint64_t>(position_), data, request, &done);
  } else {
    error = platform::os::SeekFile(handle_->descriptor, position_, false, nullptr);
    if (error == FileError::None) error = platform::os::WriteFile(handle_->descriptor, data, request, &done);
  }
  position_ += done;
  state_ &= static_cast<uint8_t>(~kInfoValid);
  if (error != FileError::None) {
    asyncCount_ = 0;
    SetStatus(StatusOfFileError(error));
    return false;
  }
  asyncCount_ = done;
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

bool MicrosoftDiskFileOperator::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  if (pending) *pending = 0;
  if (transferred) *transferred = 0;
  if (!(state_ & kAsynchronous)) return true;
  // Transfers here complete when they start, so none is ever left pending.
  if (transferred) *transferred = asyncCount_;
  return true;
}

bool MicrosoftDiskFileOperator::Delete() {
  Close();
  const bool folder = IsDirectory();
  std::string host;
  FileError error = FileError::NotFound;
  if (HostPath(host))
    error = folder ? platform::os::RemoveDirectory(host.c_str()) : platform::os::RemoveFile(host.c_str());
  if (error != FileError::None) {
    SetStatus(StatusOfFileError(error));
    return false;
  }
  ClearHandleState();
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

bool MicrosoftDiskFileOperator::IsInaccessible() {
  SetStatus(KSIO::KS_IO_UNSUPPORTED);
  return false;
}

bool MicrosoftDiskFileOperator::Rename(const char16_t* newName) {
  if (IsOpen()) return false;
  // A name, not a path: it may not leave the folder.
  const std::u16string_view name = newName ? std::u16string_view(newName) : std::u16string_view();
  if (name.empty() || name == u"." || name == u".." ||
      std::find_if(name.begin(), name.end(), KSIO::KSIsPathSeparator) != name.end()) {
    SetStatus(KSIO::KS_IO_ERROR);
    return false;
  }
  const KSTX::KSWString& path = GetPath();
  size_t length = 0;
  if (!path.GetDirectory(&length)) {
    SetStatus(KSIO::KS_IO_ERROR);
    return false;
  }
  KSTX::KSWString target(path.substr(0, length), GetAllocator());
  target += name;
  std::string from;
  std::string folder;
  std::string leaf;
  if (!HostPath(from) || !HostPathOf(path.substr(0, length), folder) || !ToHostText(name, leaf)) {
    SetStatus(KSIO::KS_IO_ERROR);
    return false;
  }
  const FileError error = platform::os::MovePath(from.c_str(), (folder + leaf).c_str());
  if (error != FileError::None) {
    SetStatus(StatusOfFileError(error));
    return false;
  }
  MutablePath() = target;
  state_ &= static_cast<uint8_t>(~kInfoValid);
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

bool MicrosoftDiskFileOperator::CreateDirectory() {
  if (Exists()) {
    if (IsDirectory()) {
      SetStatus(KSIO::KS_IO_OK);
      return true;
    }
    SetStatus(KSIO::KS_IO_NOT_A_FOLDER);
    return false;
  }
  std::string host;
  const FileError error = HostPath(host) ? platform::os::CreateDirectory(host.c_str()) : FileError::NotFound;
  state_ &= static_cast<uint8_t>(~kInfoValid);
  SetStatus(StatusOfFileError(error));
  return error == FileError::None;
}

bool MicrosoftDiskFileOperator::CopyStateFrom(const MicrosoftDiskFileOperator& other) {
  if (IsOpen()) return false;
  CopyFrom(other);
  if (other.handle_) {
    KSAtomicIncrement(&other.handle_->holders);
    handle_ = other.handle_;
  }
  state_ = other.state_;
  info_ = other.info_;
  position_ = other.position_;
  asyncCount_ = other.asyncCount_;
  pendingSize_ = other.pendingSize_;
  openFlags_ = other.openFlags_;
  return true;
}

} // namespace KSIOD
