// Implements File: files by handle.
#include "platform/os/fs/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/time/Time.h"

namespace platform::os {

namespace {

uint64_t ToFileTime(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  const uint64_t seconds = static_cast<uint64_t>(time.tv_sec);
  if (seconds > (kFileTimeMax - kFileTimeUnixEpoch) / kFileTimeTicksPerSecond - 1) return 0;
  return kFileTimeUnixEpoch + seconds * kFileTimeTicksPerSecond + static_cast<uint64_t>(time.tv_nsec) / 100;
}

void FillInfo(const struct stat& status, FileInfo* info) {
  info->isDirectory = S_ISDIR(status.st_mode);
  info->readOnly = (status.st_mode & S_IWUSR) == 0;
  info->size = S_ISREG(status.st_mode) && status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
  info->lastAccessTime = ToFileTime(status.st_atim);
  info->lastWriteTime = ToFileTime(status.st_mtim);
}

// The path without its last component ("/" stays "/"); false when nothing is
// left to strip.
bool StripLastComponent(std::string& path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    if (path == ".") return false;
    path = ".";
    return true;
  }
  if (slash == 0) {
    if (path == "/") return false;
    path = "/";
    return true;
  }
  path.resize(slash);
  return true;
}

} // namespace

namespace detail {

FileError FileErrorFromErrno(int error) {
  switch (error) {
  case 0:
    return FileError::None;
  case ENOENT:
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return FileError::NotFound;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
  case ETXTBSY:
    return FileError::AccessDenied;
  case ENOMEM:
    return FileError::OutOfMemory;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return FileError::NoSpace;
  case ENOTEMPTY:
    return FileError::NotEmpty;
  case EEXIST:
    return FileError::AlreadyExists;
  case EWOULDBLOCK:
    return FileError::SharingViolation;
  default:
    return FileError::Other;
  }
}

} // namespace detail

using detail::FileErrorFromErrno;

FileError OpenFile(const char* path, uint32_t mode, int32_t* handle) {
  *handle = kInvalidFileHandle;
  if (!path || !*path) return FileError::NotFound;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const bool read = (mode & kFileRead) != 0;
  const bool write = (mode & kFileWrite) != 0;
  if (write)
    flags |= read ? O_RDWR : O_WRONLY;
  else
    flags |= O_RDONLY;
  if (write && (mode & kFileCreate)) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileErrorFromErrno(errno);
  // Sharing between the engine's own openers: every open holds a shared
  // lock, an exclusive open the only one. File systems without locks simply
  // share.
  const int lock = (mode & kFileExclusive) ? LOCK_EX : LOCK_SH;
  int locked;
  do {
    locked = ::flock(fd, lock | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return FileError::SharingViolation;
  }
  *handle = fd;
  return FileError::None;
}

FileError CloseFile(int32_t handle) {
  if (handle < 0) return FileError::Other;
  // The descriptor is gone after close whatever it reports; retrying on
  // EINTR could close a descriptor another thread has just received.
  if (::close(handle) != 0 && errno != EINTR) return FileErrorFromErrno(errno);
  return FileError::None;
}

FileError ReadFile(int32_t handle, void* buffer, uint32_t size, uint32_t* done) {
  *done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (*done < size) {
    const ssize_t n = ::read(handle, bytes + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileErrorFromErrno(errno);
    }
    if (n == 0) break;
    *done += static_cast<uint32_t>(n);
  }
  return FileError::None;
}

FileError WriteFile(int32_t handle, const void* data, uint32_t size, uint32_t* done) {
  *done = 0;
  const auto* bytes = static_cast<const char*>(data);
  while (*done < size) {
    const ssize_t n = ::write(handle, bytes + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileErrorFromErrno(errno);
    }
    if (n == 0) return FileError::NoSpace;
    *done += static_cast<uint32_t>(n);
  }
  return FileError::None;
}

FileError ReadFileAt(int32_t handle, uint64_t offset, void* buffer, uint32_t size, uint32_t* done) {
  *done = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) - size) return FileError::Other;
  auto* bytes = static_cast<char*>(buffer);
  while (*done < size) {
    const ssize_t n = ::pread(handle, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileErrorFromErrno(errno);
    }
    if (n == 0) break;
    *done += static_cast<uint32_t>(n);
  }
  return FileError::None;
}

FileError WriteFileAt(int32_t handle, uint64_t offset, const void* data, uint32_t size, uint32_t* done) {
  *done = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) - size) return FileError::Other;
  const auto* bytes = static_cast<const char*>(data);
  while (*done < size) {
    const ssize_t n = ::pwrite(handle, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileErrorFromErrno(errno);
    }
    if (n == 0) return FileError::NoSpace;
    *done += static_cast<uint32_t>(n);
  }
  return FileError::None;
}

FileError SeekFile(int32_t handle, int64_t offset, bool fromEnd, uint64_t* position) {
  const off_t result = ::lseek(handle, static_cast<off_t>(offset), fromEnd ? SEEK_END : SEEK_SET);
  if (result < 0) return FileErrorFromErrno(errno);
  if (position) *position = static_cast<uint64_t>(result);
  return FileError::None;
}

FileError TruncateFile(int32_t handle) {
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) return FileErrorFromErrno(errno);
  int result;
  do {
    result = ::ftruncate(handle, here);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? FileError::None : FileErrorFromErrno(errno);
}

FileError GetFileInfo(int32_t handle, FileInfo* info) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return FileErrorFromErrno(errno);
  FillInfo(status, info);
  return FileError::None;
}

FileError GetPathInfo(const char* path, FileInfo* info) {
  if (!path || !*path) return FileError::NotFound;
  struct stat status {};
  if (::stat(path, &status) != 0) return FileErrorFromErrno(errno);
  FillInfo(status, info);
  return FileError::None;
}

uint32_t GetPreferredBlockSize(const char* path) {
  if (!path || !*path) return 512;
  std::string probe(path);
  for (;;) {
    struct stat status {};
    if (::stat(probe.c_str(), &status) == 0)
      return status.st_blksize > 0 && status.st_blksize <= (1 << 24) ? static_cast<uint32_t>(status.st_blksize) : 512;
    if (!StripLastComponent(probe)) return 512;
  }
}

VolumeKind GetVolumeKind(const char* path) {
  if (!path || !*path) return VolumeKind::Other;
  std::string probe(path);
  struct statfs volume {};
  while (::statfs(probe.c_str(), &volume) != 0) {
    if (!StripLastComponent(probe)) return VolumeKind::Other;
  }
  switch (static_cast<uint64_t>(volume.f_type)) {
  case 0x9660:     // ISO 9660
  case 0x15013346: // UDF
    return VolumeKind::Optical;
  case 0x01021994: // tmpfs
  case 0x858458F6: // ramfs
  case 0x6969:     // NFS
  case 0x517B:     // SMB
  case 0xFF534D42: // CIFS
  case 0xFE534D42: // SMB2
  case 0x65735546: // FUSE
    return VolumeKind::Other;
  default:
    return VolumeKind::Fixed;
  }
}

} // namespace platform::os
