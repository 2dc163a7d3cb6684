// Implements FileContents: reading one whole regular file in a single call.
#include "platform/os/fs/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform::os {

bool ReadFileContents(const char* path, uint64_t maxSize, std::string& bytes) {
  bytes.clear();
  if (!path || !*path) return false;
  // Non-blocking, so that opening a pipe cannot hang; only regular files are
  // read.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxSize;
  if (ok) {
    char chunk[16384];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      // The file may have grown since it was measured.
      if (bytes.size() + static_cast<uint64_t>(n) > maxSize) {
        ok = false;
        break;
      }
      bytes.append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

} // namespace platform::os
