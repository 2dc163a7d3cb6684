// Implements KSCacheFileOperator: a read-only file over one entry of the system cache.
#include "engine/resource/cache/KSCacheFileOperator.h"

#include "engine/io/file/KSFileEnumerator.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSRSD {

namespace {

// The number names the refused operation.
[[noreturn]] void Unsupported(int32_t operation) {
  KS_PANIC("CacheSystem", operation, "cache error!!!(%d)", operation);
}

} // namespace

KSCacheFileOperator::KSCacheFileOperator(const KSTX::KSWString& path, CacheSystem* system, KSIO::KSFile* owner,
                                         KSKR::KSAllocator* allocator, const CacheEntry* entry, uint64_t position)
    : KSIO::KSFileOperator(path, system, owner, allocator), system_(system), entry_(entry), position_(position) {
  system_->AddRef();
}

KSCacheFileOperator::~KSCacheFileOperator() { system_->Release(); }

KSIO::KSFileOperator* KSCacheFileOperator::Clone() {
  KSCacheFileOperator* clone = KSNewObject<KSCacheFileOperator>(GetAllocator(), GetPath(), system_, GetOwner(),
                                                                GetAllocator(), entry_, position_);
  if (clone) clone->SetModeBits(IsRaw(), IsCached());
  return clone;
}

KSIO::KSFileEnumerator& KSCacheFileOperator::CreateEnumerator(KSIO::KSFileEnumerator&) { Unsupported(305); }
KSDateTime KSCacheFileOperator::GetLastAccessTime() { Unsupported(343); }
KSDateTime KSCacheFileOperator::GetLastWriteTime() { Unsupported(356); }
uint64_t KSCacheFileOperator::GetSeekLimit() { Unsupported(374); }
void KSCacheFileOperator::Truncate() { Unsupported(381); }
bool KSCacheFileOperator::SetReadOnly(bool) { Unsupported(420); }
int32_t KSCacheFileOperator::Write(const void*, uint64_t) { Unsupported(518); }
uint32_t KSCacheFileOperator::GetSectorSize() { Unsupported(531); }
uint32_t KSCacheFileOperator::GetTransferAlignment() { Unsupported(544); }
bool KSCacheFileOperator::ReadAsync(void*, uint64_t) { Unsupported(560); }
bool KSCacheFileOperator::WriteAsync(const void*, uint64_t) { Unsupported(576); }
bool KSCacheFileOperator::WaitAsync(uint64_t*, uint64_t*) { Unsupported(591); }
bool KSCacheFileOperator::Delete() { Unsupported(616); }
bool KSCacheFileOperator::IsInaccessible() { Unsupported(641); }
bool KSCacheFileOperator::Rename(const char16_t*) { Unsupported(669); }
bool KSCacheFileOperator::Rename(const char*) { Unsupported(655); }
bool KSCacheFileOperator::CreateDirectory() { Unsupported(681); }

bool KSCacheFileOperator::Open(int32_t) {
  SetStatus(KSIO::KS_IO_OK);
  position_ = 0;
  return true;
}

bool KSCacheFileOperator::Close() {
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

bool KSCacheFileOperator::Seek(bool, int64_t offset, int32_t origin) {
  const uint64_t size = entry_->size;
  const uint64_t base = origin == KSIO::KS_SEEK_END ? size : origin == KSIO::KS_SEEK_CURRENT ? position_ : 0;
  // Clamped into [0, size] without letting any offset wrap.
  if (offset < 0) {
    const uint64_t back = 0 - static_cast<uint64_t>(offset);
    position_ = back > base ? 0 : base - back;
  } else {
    const uint64_t ahead = static_cast<uint64_t>(offset);
    position_ = base >= size || ahead > size - base ? size : base + ahead;
  }
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

int32_t KSCacheFileOperator::Read(void* buffer, uint64_t size) {
  if (IsEOF()) {
    SetStatus(KSIO::KS_IO_OK);
    return -1;
  }
  if (size == 0) {
    SetStatus(KSIO::KS_IO_OK);
    return 0;
  }
  uint64_t count = GetRemaining();
  if (count > size) count = size;
  if (count > KSIO::KS_FILE_TRANSFER_MAX) count = KSIO::KS_FILE_TRANSFER_MAX;
  if (system_->ReadEntry(entry_, position_, buffer, count) != 0) {
    SetStatus(KSIO::KS_IO_ERROR);
    return -1;
  }
  position_ += count;
  SetStatus(KSIO::KS_IO_OK);
  return static_cast<int32_t>(count);
}

} // namespace KSRSD
