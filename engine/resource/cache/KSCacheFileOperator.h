#pragma once
// Declares KSCacheFileOperator: a read-only file over one entry of the system cache.
#include <cstdint>

#include "engine/io/file/KSFileOperator.h"
#include "engine/resource/cache/CacheSystem.h"

namespace KSRSD {

// A read-only file over one entry of the system cache. It holds a reference
// on its cache system while it lives. Operations a cached copy cannot
// perform (writing, deleting, times, asynchronous transfers, folders) are
// programming errors: only the file system's read path reaches these
// operators.
class KSCacheFileOperator : public KSIO::KSFileOperator {
public:
  KSCacheFileOperator(const KSTX::KSWString& path, CacheSystem* system, KSIO::KSFile* owner,
                      KSKR::KSAllocator* allocator, const CacheEntry* entry, uint64_t position);
  ~KSCacheFileOperator() override;

  const CacheEntry* GetEntry() const { return entry_; }

  KSIO::KSFileOperator* Clone() override;
  KSIO::KSFileEnumerator& CreateEnumerator(KSIO::KSFileEnumerator& out) override;
  bool IsFile() override { return true; }
  bool IsWritable() override { return false; }
  KSDateTime GetLastAccessTime() override;
  KSDateTime GetLastWriteTime() override;
  uint64_t GetSize() override { return entry_->size; }
  uint64_t GetRemaining() override { return position_ < entry_->size ? entry_->size - position_ : 0; }
  uint64_t GetSeekLimit() override;
  void Truncate() override;
  bool IsEOF() override { return position_ >= entry_->size; }
  bool IsDirectory() override { return false; }
  bool IsOpen() override { return true; }
  bool Open(int32_t flags) override;
  bool Close() override;
  bool SetReadOnly(bool readOnly) override;
  // Clamped into the entry.
  bool Seek(bool clampToSize, int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return position_; }
  // -1 with status 0 at the end; at most the bytes left in the entry.
  int32_t Read(void* buffer, uint64_t size) override;
  int32_t Write(const void* data, uint64_t size) override;
  uint32_t GetSectorSize() override;
  uint32_t GetTransferAlignment() override;
  bool ReadAsync(void* buffer, uint64_t size) override;
  bool WriteAsync(const void* data, uint64_t size) override;
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  int32_t GetOpenFlags() override { return 1; }
  bool Delete() override;
  bool Exists() override { return true; }
  bool IsInaccessible() override;
  bool Rename(const char16_t* newName) override;
  bool Rename(const char* newName) override;
  bool CreateDirectory() override;

private:
  CacheSystem* system_;
  const CacheEntry* entry_;
  uint64_t position_;
};

} // namespace KSRSD
