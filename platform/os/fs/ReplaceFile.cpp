// This file implements the all-or-nothing file replacement.
#include "platform/os/fs/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace platform::os {

namespace {

// Closes and, unless the rename took it, removes the temporary file.
class TemporaryFile {
public:
  TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  void Keep() { kept_ = true; }

private:
  int fd_;
  std::string path_;
  bool kept_ = false;
};

FileError WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return detail::FileErrorFromErrno(errno);
    if (n == 0) return FileError::NoSpace;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return FileError::None;
}

} // namespace

FileError ReplaceFileContents(const char* path, const void* data, size_t size) {
  if (!path || !*path || (!data && size > 0)) return FileError::NotFound;
  const std::string target(path);
  // The temporary file must live in the same folder: a rename across file
  // systems is a copy, which is no longer atomic.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return FileError::NotFound;
  std::string pattern = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return detail::FileErrorFromErrno(errno);
  TemporaryFile temporary(fd, pattern);

  // mkostemp makes the file 0600; a settings file is an ordinary user file.
  if (::fchmod(temporary.fd(), 0644) != 0) return detail::FileErrorFromErrno(errno);
  if (const FileError error = WriteAll(temporary.fd(), static_cast<const char*>(data), size); error != FileError::None)
    return error;
  if (::fsync(temporary.fd()) != 0) return detail::FileErrorFromErrno(errno);
  if (temporary.Close() != 0) return detail::FileErrorFromErrno(errno);
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) return detail::FileErrorFromErrno(errno);
  temporary.Keep();
  return FileError::None;
}

} // namespace platform::os
