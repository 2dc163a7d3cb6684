#pragma once
// The binder directory index: a self-contained block (offsets only) that
// holds a container's entry paths as a tree of directory and file records
// with a UTF-16 string table, so paths resolve and directories list without
// a scan of the entry table. KSBinderFat is the read-only view over such a
// block; the builder and writer are in KSBinderFatWriter.h.
//
// Layout (little-endian 32-bit words):
//   header (20 bytes): tag, tree offset (20), string-table offset, total
//   size (0 in BND4 indexes), 0
//   directory record (32): kind 1, name, next sibling, files offset, file
//   count, subdirectories offset, subdirectory count, 0
//   file record (16): kind 0, name, entry index, next (the next file, or
//   after the last file the first subdirectory)
// Records lie in depth-first pre-order; offsets inside records count from
// the tree and 0 means none. Names are byte offsets into the string table.
//
// The view reads the block as untrusted: every record and name is checked
// against the block's length, every walk only moves forward through the
// tree, and a damaged block answers "not found" instead of reading outside
// itself or looping.
#include <cstddef>
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

namespace BinderFat {

constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kDirectoryRecordSize = 32;
constexpr uint32_t kFileRecordSize = 16;
constexpr uint32_t kKindFile = 0;
constexpr uint32_t kKindDirectory = 1;

// Header words.
constexpr uint32_t kTagField = 0x00;
constexpr uint32_t kTreeOffsetField = 0x04;
constexpr uint32_t kStringTableOffsetField = 0x08;
constexpr uint32_t kTotalSizeField = 0x0C;

// Lookup results.
constexpr int32_t kFound = 0;
constexpr int32_t kNotFound = -1;
constexpr int32_t kNoMore = -2;

struct DirectoryRecord {
  uint32_t kind;
  uint32_t name;
  uint32_t nextSibling;
  uint32_t files;
  uint32_t fileCount;
  uint32_t subdirectories;
  uint32_t subdirectoryCount;
  uint32_t reserved;
};
static_assert(sizeof(DirectoryRecord) == kDirectoryRecordSize);

struct FileRecord {
  uint32_t kind;
  uint32_t name;
  uint32_t entryIndex;
  uint32_t next;
};
static_assert(sizeof(FileRecord) == kFileRecordSize);

} // namespace BinderFat

class KSBinderFat {
public:
  // A block whose header, tree and string table do not lie inside it (or a
  // null block) makes a view that finds nothing.
  KSBinderFat(const void* indexBase, uint64_t indexLength);

  // Whether the block's header and root record lie inside it.
  static bool CheckBlock(const void* indexBase, uint64_t indexLength);
  bool IsUsable() const { return base_ != nullptr; }
  // The total size the header records (0 in BND4 indexes).
  uint32_t GetRecordedSize() const;

  // Paths: UTF-16 with the backslash as the only separator; leading
  // backslashes are skipped and a run of them counts as one. Results are
  // tree offsets of records (the root is 0).

  // The directory that would hold the path's last component (the root for a
  // path of one component or none); *directoryPath, when given, gets every
  // resolved directory name followed by a backslash.
  int32_t FindParentDirectory(const char16_t* path, size_t length, uint32_t* directory,
                              KSTX::KSWString* directoryPath = nullptr) const;
  int32_t FindDirectory(const char16_t* path, size_t length, uint32_t* directory) const;
  // One leading backslash of the name is dropped; names compare ignoring
  // letter case.
  int32_t FindSubdirectory(uint32_t* subdirectory, uint32_t directory, const char16_t* name, size_t length) const;
  int32_t FindFileInDirectory(uint32_t* file, uint32_t directory, const char16_t* name, size_t length) const;
  int32_t FindFile(const char16_t* path, size_t length, uint32_t* file) const;
  // The file record after the path's file: kNoMore when its next link leads
  // to a directory or nowhere.
  int32_t FindNextFile(const char16_t* path, size_t length, uint32_t* file) const;
  // The next sibling of the path's directory: kNoMore when it has none.
  int32_t FindNextDirectory(const char16_t* path, size_t length, uint32_t* directory) const;
  int32_t GetDirectoryHandle(const char16_t* path, size_t length, int64_t* handle) const;

  // One step of listing a directory: from a directory handle to its first
  // file (or subdirectory), from a position handle to the next record. The
  // name is the record's last path component, a directory's with a trailing
  // backslash. kNotFound when the handle designates a record of the wrong
  // kind, kNoMore when the listing is over or the handle leads nowhere.
  int32_t EnumerateNext(int64_t* handle, KSTX::KSWString* name) const;

  // The full path of the record at a tree offset, beginning with a
  // backslash; false when no record begins there.
  bool BuildPath(KSTX::KSWString* path, uint32_t target) const;

  // Records at tree offsets; false when no record of that kind lies there.
  bool ReadDirectory(uint32_t treeOffset, BinderFat::DirectoryRecord* record) const;
  bool ReadFile(uint32_t treeOffset, BinderFat::FileRecord* record) const;
  bool IsFileRecord(uint32_t treeOffset) const;
  bool IsDirectoryRecord(uint32_t treeOffset) const;
  // The entry index of a file record; UINT32_MAX when there is none.
  uint32_t GetEntryIndex(uint32_t file) const;
  // The record's name as stored (no separator added); false when it cannot
  // be read.
  bool GetName(uint32_t treeOffset, KSTX::KSWString* name) const;

  // Handles count from the index base. A directory handle has bit 31 set
  // (and, as handed out, every bit above it); a position handle has it
  // clear.
  int64_t MakeHandle(uint32_t treeOffset, bool directory) const;
  static bool IsDirectoryHandle(int64_t handle) { return (handle & 0x80000000) != 0; }
  // The tree offset a handle designates; false when it lies outside the tree.
  bool HandleToTreeOffset(int64_t handle, uint32_t* treeOffset) const;

private:
  uint32_t Kind(uint32_t treeOffset) const;
  // The name's units (zero-terminated inside the block) and their count.
  bool NameAt(uint32_t nameOffset, const uint8_t** units, size_t* count) const;
  bool NameEquals(uint32_t nameOffset, const char16_t* text, size_t length) const;

  const uint8_t* base_ = nullptr;
  uint64_t length_ = 0;
  uint32_t treeOffset_ = 0;
  uint64_t treeLength_ = 0;
  uint32_t stringsOffset_ = 0;
  uint64_t stringsLength_ = 0;
};

} // namespace KSIO
