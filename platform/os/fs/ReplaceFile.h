#pragma once
// Replacing a whole file so that readers (and a crash halfway) see either the
// old bytes or the new ones, never a mix: every settings writer goes through
// here. Paths are UTF-8.
#include <cstddef>

#include "platform/os/fs/File.h"

namespace platform::os {

// Writes the bytes to a new temporary file in the target's folder, flushes
// it to the disk and renames it over the target. On any failure the
// temporary file is removed and the target keeps its old bytes (or stays
// absent). The new file is readable and writable by its owner and readable
// by others, as a settings file made by the user would be.
FileError ReplaceFileContents(const char* path, const void* data, size_t size);

} // namespace platform::os
