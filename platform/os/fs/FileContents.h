#pragma once
// Reading one whole regular file in a single call.
#include <cstdint>
#include <string>

namespace platform::os {

// The bytes of the regular file at the UTF-8 path. False when it does not
// exist, is not a regular file (a folder, a pipe, a device), cannot be read,
// or holds more than maxSize bytes; `bytes` is then empty.
bool ReadFileContents(const char* path, uint64_t maxSize, std::string& bytes);

} // namespace platform::os
