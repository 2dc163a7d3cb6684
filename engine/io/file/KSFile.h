#pragma once
// Declares KSFile: what the engine holds to reach a file by engine path.
#include <cstdint>

#include "engine/io/file/KSFileOperator.h"

namespace KSIO {

class KSFile;

// The resource pipeline's cache route: an operator for the path from the
// cache device, or null. The resource module installs its
// KSRS::KSCreateCacheFileOperator here; until then files never use a cache.
using KSCacheFileOperatorFactory = KSFileOperator* (*)(KSTX::KSWString& path, const char16_t* unexpandedPath,
                                                       KSFile* owner, KSKR::KSAllocator* allocator);
// Returns the factory it replaces; null removes it.
KSCacheFileOperatorFactory KSSetCacheFileOperatorFactory(KSCacheFileOperatorFactory factory);

// What the engine holds to reach a file by engine path. Binding a file asks
// the file system for a primary operator (the path after the alias rules) and
// an override operator (after the patch rules); queries go to the active one:
// the override when it exists and is in use, else the primary. A file object
// never reads or writes by itself: the file streams open its active
// operator. Creating one does not touch the file. One thread at a time.
class KSFile {
public:
  // Unbound.
  explicit KSFile(KSKR::KSAllocator* allocator = nullptr);
  // Narrow paths are code page 932 text. A length of 0 takes the text up to
  // its terminator.
  KSFile(const char16_t* path, KSKR::KSAllocator* allocator, bool raw = false, bool useCache = false);
  KSFile(const char16_t* path, uint64_t length, KSKR::KSAllocator* allocator, bool raw, bool useCache);
  KSFile(const char* path, KSKR::KSAllocator* allocator, bool raw = false, bool useCache = false);
  KSFile(const char* path, uint64_t length, KSKR::KSAllocator* allocator, bool raw, bool useCache);
  // Binds the other file's resolved path again.
  KSFile(const KSFile& other);
  KSFile& operator=(const KSFile& other);
  ~KSFile();

  // A new empty file in the temporary folder, bound through the default
  // device; false when none could be made.
  bool OpenTemporary();

  // Binds the path; false, with nothing changed, while an operator is open.
  // True whether or not a device serves the path: ask Exists.
  bool Open(const char16_t* path, uint64_t length, bool raw, bool useCache);
  bool Open(const char* path, uint64_t length, bool raw, bool useCache);
  // Closes and destroys both operators.
  void Close();

  bool Exists();
  bool IsFile();
  bool IsDirectory();
  uint64_t GetSize();
  // For a missing file: with checkParent, whether its folder exists.
  bool IsWritable(bool checkParent);
  KSDateTime GetLastAccessTime();
  KSDateTime GetLastWriteTime();
  bool Delete();
  bool CreateDirectory();
  // Refused while the active operator is open.
  bool Rename(const char16_t* newName);
  bool Rename(const char* newName);
  bool SetReadOnly(bool readOnly);
  bool IsInaccessible();
  KSFileEnumerator& CreateEnumerator(KSFileEnumerator& out);
  int32_t GetMediaType();

  // The active operator's resolved path; a shared empty string without one.
  const KSTX::KSWString& GetPath() const;
  // Pointers into the resolved path: after the last separator that is not
  // the final character, and the last "." with no separator after it. Null
  // when there is none or no operator.
  const char16_t* GetFileName() const;
  const char16_t* GetExtension() const;
  // Binds out (on the allocator, this file's when null) to the resolved
  // path's folder, separator kept, or to "." when the path has none.
  KSFile& GetParentDirectory(KSFile& out, KSKR::KSAllocator* allocator = nullptr) const;
  int32_t GetStatus() const;
  KSFileOperator* GetActiveOperator() const;
  KSFileOperator* GetPrimaryOperator() const { return primary_; }
  KSFileOperator* GetOverrideOperator() const { return override_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  // Gives out views of this file's open operators; false when the active one
  // is not open or out is null.
  bool Duplicate(KSFile* out);

  bool SetUseOverride(bool use);
  bool IsOverrideActive() const;
  bool IsUsingOverride() const;
  void SetForceOverride(bool force);
  bool GetForceOverride() const;

private:
  static constexpr int32_t kPrimaryPreferred = 0x1;
  static constexpr int32_t kOverrideForced = 0x2;

  bool Resolve(const KSTX::KSWString& path, bool raw, bool useCache);
  void DestroyOperators();
  bool AnyOperatorOpen() const;

  KSKR::KSAllocator* allocator_;
  KSFileOperator* primary_ = nullptr;
  KSFileOperator* override_ = nullptr;
  int32_t flags_ = 0;
};

} // namespace KSIO
