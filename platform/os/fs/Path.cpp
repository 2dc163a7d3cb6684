// Implements Path: host paths for the engine's path utilities.
#include "platform/os/fs/Path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform::os {

bool ResolveFullPath(const std::string& path, std::string& full) {
  if (path.empty()) return false;
  std::string joined;
  if (path[0] != '/') {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
      if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
      buffer.resize(buffer.size() * 2);
    }
    joined = buffer.data();
    joined += '/';
  }
  joined += path;

  std::vector<std::string> elements;
  size_t at = 0;
  while (at <= joined.size()) {
    size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string element = joined.substr(at, end - at);
    if (element == "..") {
      if (!elements.empty()) elements.pop_back();
    } else if (!element.empty() && element != ".") {
      elements.push_back(element);
    }
    at = end + 1;
  }
  full = "/";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i) full += '/';
    full += elements[i];
  }
  const bool trailing = joined.back() == '/' || (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) ||
                        (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
  if (trailing && full.size() > 1) full += '/';
  return true;
}

std::string GetTemporaryFolder() {
  const char* dir = ::getenv("TMPDIR");
  std::string folder = dir && dir[0] == '/' ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool CreateTemporaryFile(const std::string& folder, const char* prefix, std::string& path) {
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix ? prefix : "";
  pattern += "XXXXXX.tmp";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemps opens with O_CREAT | O_EXCL and mode 0600.
  const int fd = ::mkstemps(buffer.data(), 4);
  if (fd < 0) return false;
  ::close(fd);
  path.assign(buffer.data());
  return true;
}

} // namespace platform::os
