#pragma once
// Engine paths meet the host here: UTF-16 converted strictly to UTF-8 (a
// lone surrogate or a zero unit fails the path instead of naming another
// file), full paths made as Windows makes them, and the case-insensitive
// lookup the data's names rely on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/runtime/text/KSBasicString.h"
#include "platform/os/fs/File.h"

namespace KSIOD {

// The longest native path, in UTF-16 units, that the disk device serves: the
// data was made where a path and its terminator fit in 260 characters.
constexpr size_t kMaxNativePathLength = 259;

// The stream status a host failure reports.
int32_t StatusOfFileError(platform::os::FileError error);

// False for malformed UTF-16 (lone surrogates) and for zero units.
bool ToHostText(std::u16string_view text, std::string& host);
// False for malformed UTF-8.
bool FromHostText(std::string_view host, KSTX::KSWString& text);
// The host path of an existing entry even when the path names it in another
// case; a missing entry's path keeps the names it gives.
bool ToExistingHostPath(std::u16string_view path, std::string& host);

// Makes a path with "/" separators absolute against the working folder and
// removes ".", ".." and repeated separators; ".." at the root stays there. A
// final separator is kept. False for an empty path, for text the host cannot
// name, or when the working folder cannot be read.
bool MakeFullPath(KSTX::KSWString& path);

} // namespace KSIOD
