// This file implements the crossing of narrow library paths to the host.
#include "engine/chunkdata/BWLibBinHostPath.h"

#include <algorithm>

#include "engine/io/device/KSHostPath.h"
#include "engine/runtime/text/KSCodePage932.h"

namespace BWLibBin {

bool ToHostPath(const char* path, int32_t length, std::string& host) {
  if (length < 0) return false;
  std::u16string wide(static_cast<size_t>(length), u'\0');
  uint64_t consumed = static_cast<uint64_t>(length);
  const uint64_t units = KSDecodeCodePage932(wide.data(), wide.size(), path, &consumed);
  // A lead byte without its trail byte names no character.
  if (consumed != static_cast<uint64_t>(length)) return false;
  wide.resize(units);
  std::replace(wide.begin(), wide.end(), u'\\', u'/');
  return KSIOD::ToExistingHostPath(wide, host);
}

bool FromHostPath(const std::string& host, std::string& path) {
  KSTX::KSWString wide;
  if (!KSIOD::FromHostText(host, wide)) return false;
  std::u16string_view units(wide.data(), wide.size());
  path.assign(units.size() * 2, '\0');
  uint64_t consumed = units.size();
  const uint64_t bytes = KSEncodeCodePage932(path.data(), path.size(), units.data(), &consumed);
  if (consumed != units.size()) return false;
  path.resize(bytes);
  std::replace(path.begin(), path.end(), '/', '\\');
  return true;
}

} // namespace BWLibBin
