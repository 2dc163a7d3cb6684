#pragma once
// A scratch file for the chunk-data benchmarks, removed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/fs/Directory.h"

namespace chunkbench {

class ScratchFile {
public:
  explicit ScratchFile(const std::vector<uint8_t>& bytes) {
    if (!platform::os::CreateTemporaryFolder("morvath-bench-chunk-", folder_)) std::abort();
    path_ = folder_ + "/data.bin";
    FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
  }
  ~ScratchFile() { platform::os::RemoveTree(folder_.c_str()); }
  const std::string& Path() const { return path_; }

private:
  std::string folder_;
  std::string path_;
};

} // namespace chunkbench
