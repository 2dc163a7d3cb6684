#pragma once
// Declares CacheManager: where the cacheable loader keeps its copies.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSMap.h"

namespace KSIO {
class KSFile;
}

namespace KSRSD {

// The name of a source file's cache copy: "temp:/", the subfolder (two hex
// digits), the route letter and the 32 hex digits of the path's digest.
struct CacheFileName {
  static constexpr uint32_t kLength = 6 + 2 + 1 + 1 + 32;
  char16_t text[kLength + 1];
};

// Where the cacheable loader keeps its copies of source files (one file per
// source file in subfolders of "temp:"), which files may be cached, and
// which copies belong to which cache group so that a group can be purged.
// Names depend only on the path, the patch route and the subfolder count.
// No lock: the settings are fixed after Initialize, and recording and
// purging run on the cacheable loader's thread.
class CacheManager {
public:
  CacheManager();
  ~CacheManager() = default;
  CacheManager(const CacheManager&) = delete;
  CacheManager& operator=(const CacheManager&) = delete;

  // Stores the switch and the subfolder count (at least 1). When enabled,
  // makes the subfolders "temp:/00" up to count - 1 that are missing; one
  // that cannot be made stops the program.
  void Initialize(bool enabled, int32_t subdirectoryCount);
  bool IsEnabled() const { return enabled_; }
  int32_t GetSubdirectoryCount() const { return subdirectoryCount_; }

  // False when caching is off, and for sound wave banks (a last extension of
  // exactly ".snwb"); a path without an extension may be cached.
  bool IsCacheable(const char16_t* path) const;

  // The path's digest picks the subfolder (its first byte modulo the count);
  // "p" marks the patch route, "a" the other. A null path names the empty
  // path.
  void BuildCacheName(const char16_t* path, bool patch, CacheFileName* name) const;
  void GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name) const;
  // Binds the file to the path's cache copy; false for a null path or file,
  // else what KSIO::KSFile::Open answers.
  bool OpenCacheFile(const char16_t* path, bool patch, bool useCache, KSIO::KSFile* file) const;

  // Several copies may share a group and a path may be recorded twice.
  void RecordCacheFile(uint32_t groupId, const char16_t* resolvedPath);
  // Deletes every recorded copy of the group; the records of copies that
  // could not be deleted stay for the next purge.
  void PurgeGroup(uint32_t groupId);
  uint64_t GetRecordCount(uint32_t groupId) const;

private:
  bool enabled_ = false;
  int32_t subdirectoryCount_ = 0;
  KSUT::KSMultiMap<uint32_t, KSTX::KSWString> records_;
};

} // namespace KSRSD
