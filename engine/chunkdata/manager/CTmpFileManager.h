#pragma once
// Temporary storage for the chunk manager's evicted, changed payloads, keyed
// by an opaque pointer (the item). Small data shares one temporary file in
// regions of 128 bytes and up; data that grows past 1024 bytes moves to a
// temporary file of its own when its use ends. Temporary files are made
// exclusively and readable by this user only, in the set directory or the
// platform's temporary folder; every one of them is removed when the manager
// goes away. Failures are reported by result only. One thread at a time.
#include <cstdint>

#include "engine/chunkdata/CFString.h"
#include "engine/chunkdata/CMap.h"

namespace BWLibBin {

class CFileStream;
class CStream;
class CSubStream;
class CSubStreamManager;

class CTmpFileManager {
public:
  static constexpr int32_t kSharedWindow = 32768;
  static constexpr int32_t kOwnFileWindow = 8192;
  static constexpr int32_t kRegionCapacity = 128;
  // Data above this many bytes leaves the shared file on Release.
  static constexpr int32_t kPromotionSize = 1024;
  static constexpr int32_t kNameAttempts = 10;

  CTmpFileManager();
  CTmpFileManager(const CTmpFileManager&) = delete;
  CTmpFileManager& operator=(const CTmpFileManager&) = delete;
  virtual ~CTmpFileManager();

  bool Has(const void* key) const;
  bool Create(const void* key);
  // The key's storage at position 0; null without storage or when its file
  // cannot be reopened.
  CStream* Open(const void* key);
  void Release(const void* key);
  bool Delete(const void* key);
  // The key's data becomes the file `path` (code page 932) and is forgotten.
  bool SaveAs(const void* key, const char* path);
  void DeleteAll();
  void SetDirectory(const char* directory);
  void SetPrefix(const char* prefix);

  // The shared file's narrow path; empty before it exists.
  CFString GetSharedPath() const;
  bool IsSharedOpen() const;
  int32_t GetOpenSubStreams() const { return openSubStreams_; }
  const CSubStreamManager* GetSubStreamManager() const { return subStreams_; }
  // The key's region in the shared file, or null when it has none there.
  const CSubStream* FindSubStream(const void* key) const;
  // The narrow path of the key's own file; empty when it has none.
  CFString GetOwnPath(const void* key) const;

private:
  // A new, empty temporary file opened by `stream`.
  bool CreateTemporary(CFileStream& stream) const;
  bool CreateSharedFile();
  bool Promote(const void* key, CSubStream* sub);
  void DropSubStream(const void* key, CSubStream* sub);
  void DeleteOwnFile(const void* key, CFileStream* file);

  CMap<const void*, CFileStream*> ownFiles_;
  CMap<const void*, CSubStream*> regions_;
  CSubStreamManager* subStreams_ = nullptr;
  CFileStream* shared_ = nullptr;
  int32_t openSubStreams_ = 0;
  CFString directory_;
  CFString prefix_;
};

} // namespace BWLibBin
