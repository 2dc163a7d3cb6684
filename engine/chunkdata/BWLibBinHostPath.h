#pragma once
// Where the library's narrow paths meet the host: code page 932 text with
// "\" separators becomes UTF-8 with "/" separators, as the engine's own paths
// do, and host paths come back the other way.
#include <cstdint>
#include <string>

namespace BWLibBin {

// The host path of the narrow path, resolving the case of existing entries
// as the engine's disk device does. False for text the host cannot name.
bool ToHostPath(const char* path, int32_t length, std::string& host);
// The narrow form of a host path, "/" turned into "\". False for text
// without a code page 932 form.
bool FromHostPath(const std::string& host, std::string& path);

} // namespace BWLibBin
