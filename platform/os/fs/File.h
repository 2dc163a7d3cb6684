#pragma once
// Files by handle: opening with a sharing rule, sequential and positioned
// transfers, seeking, truncation and the facts about a file or folder that the
// engine's disk device caches. Paths are UTF-8; every failure comes back as a
// FileError so that callers never look at errno.
#include <cstdint>

namespace platform::os {

enum class FileError : int32_t {
  None = 0,
  NotFound,         // no such file or folder, a part of the path is not a folder, the name is too long
  AccessDenied,     // permissions, a read-only file system, writing to a folder
  OutOfMemory,      // the kernel could not allocate
  NoSpace,          // the device or the quota is full
  NotEmpty,         // removing a folder that still holds entries
  AlreadyExists,    // the target of a create or a move is taken
  SharingViolation, // another opener holds the file in a way that excludes this one
  Other,
};

constexpr int32_t kInvalidFileHandle = -1;

// Open modes, combined.
constexpr uint32_t kFileRead = 0x1;
constexpr uint32_t kFileWrite = 0x2;
// Creates the file when it is missing; an existing file keeps its bytes.
constexpr uint32_t kFileCreate = 0x4;
// Nobody else may hold the file open while this handle lives, and this open
// fails while someone does. Other opens share with each other.
constexpr uint32_t kFileExclusive = 0x8;

// What the disk device keeps about an entry. Times are UTC file times (100 ns
// ticks since 1601-01-01), 0 when unknown.
struct FileInfo {
  bool isDirectory = false;
  // The owner may not write it.
  bool readOnly = false;
  uint64_t size = 0;
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
};

// Opening never blocks on a pipe or a device without a peer. With neither
// read nor write in the mode the entry is opened for queries only, which also
// works on folders.
FileError OpenFile(const char* path, uint32_t mode, int32_t* handle);
FileError CloseFile(int32_t handle);

// Sequential transfers at the handle's own position, repeated until the whole
// size has moved, the end of the file is reached or an error occurs; *done is
// what moved before that.
FileError ReadFile(int32_t handle, void* buffer, uint32_t size, uint32_t* done);
FileError WriteFile(int32_t handle, const void* data, uint32_t size, uint32_t* done);
// The same at an explicit offset; the handle's position does not move.
FileError ReadFileAt(int32_t handle, uint64_t offset, void* buffer, uint32_t size, uint32_t* done);
FileError WriteFileAt(int32_t handle, uint64_t offset, const void* data, uint32_t size, uint32_t* done);

// Moves the handle's position to offset from the start (fromEnd false) or the
// end (fromEnd true); *position gets the new position.
FileError SeekFile(int32_t handle, int64_t offset, bool fromEnd, uint64_t* position);
// The file ends at the handle's position.
FileError TruncateFile(int32_t handle);

FileError GetFileInfo(int32_t handle, FileInfo* info);
// Follows symbolic links, as opening does.
FileError GetPathInfo(const char* path, FileInfo* info);

// The transfer size the file system holding the path prefers, asked of the
// path or its nearest existing parent; 512 when nothing can be asked.
uint32_t GetPreferredBlockSize(const char* path);

enum class VolumeKind : int32_t { Fixed = 0, Optical = 1, Other = 2 };
// The kind of medium that holds the path or its nearest existing parent:
// optical for ISO 9660 and UDF, other for memory, network and unknown file
// systems or when nothing can be asked, fixed otherwise.
VolumeKind GetVolumeKind(const char* path);

namespace detail {
// The error kind of an errno value; shared by the file and folder calls.
FileError FileErrorFromErrno(int error);
} // namespace detail

} // namespace platform::os
