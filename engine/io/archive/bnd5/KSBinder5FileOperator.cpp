// Implements KSBinder5FileOperator: one file of a BHD5 archive: a range of the device's data file.
#include "engine/io/archive/bnd5/KSBinder5FileOperator.h"

#include <algorithm>

#include "engine/io/archive/bnd5/KSBinder5FileDevice.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSIO {

namespace {

constexpr const char* kSource = "Source/KSBinder5FileOperator";

[[noreturn]] void Unsupported(int32_t line) { KS_PANIC(kSource, line, "error!!!(%d)", line); }

} // namespace

KSBinder5FileOperator::KSBinder5FileOperator(const KSTX::KSWString& path, KSBinder5FileDevice* device, KSFile* owner,
                                             KSKR::KSAllocator* allocator, uint64_t dataOffset, uint32_t size,
                                             uint32_t position)
    : KSFileOperator(path, device, owner, allocator), archive_(device), dataOffset_(dataOffset), size_(size),
      position_(std::min(position, size)), holdsReference_(device->IsCounted()) {
  // Only a reference actually taken is given back: a device counted later
  // must not lose one it never gave.
  if (holdsReference_) archive_->AddRef();
}

KSBinder5FileOperator::~KSBinder5FileOperator() {
  if (holdsReference_) archive_->Release();
}

KSFileOperator* KSBinder5FileOperator::Clone() {
  return KSNewObject<KSBinder5FileOperator>(GetAllocator(), GetPath(), archive_, GetOwner(), GetAllocator(),
                                            dataOffset_, size_, position_);
}

KSFileEnumerator& KSBinder5FileOperator::CreateEnumerator(KSFileEnumerator&) { Unsupported(105); }

KSDateTime KSBinder5FileOperator::GetLastAccessTime() { return archive_->GetDataLastAccessTime(); }

KSDateTime KSBinder5FileOperator::GetLastWriteTime() { return archive_->GetDataLastWriteTime(); }

uint64_t KSBinder5FileOperator::GetSeekLimit() { Unsupported(175); }

void KSBinder5FileOperator::Truncate() { Unsupported(182); }

bool KSBinder5FileOperator::Open(int32_t) {
  position_ = 0;
  return true;
}

bool KSBinder5FileOperator::SetReadOnly(bool) { Unsupported(219); }

bool KSBinder5FileOperator::Seek(bool, int64_t offset, int32_t origin) {
  const int64_t size = size_;
  const int64_t base = origin == KS_SEEK_END ? size : origin == KS_SEEK_CURRENT ? static_cast<int64_t>(position_) : 0;
  // Compared before adding, so no offset can overflow the sum.
  if (offset <= -base)
    position_ = 0;
  else if (offset >= size - base)
    position_ = size_;
  else
    position_ = static_cast<uint32_t>(base + offset);
  SetStatus(KS_IO_OK);
  return true;
}

int32_t KSBinder5FileOperator::Read(void* buffer, uint64_t size) {
  if (position_ >= size_) {
    SetStatus(KS_IO_OK);
    return -1;
  }
  if (size == 0) {
    SetStatus(KS_IO_OK);
    return 0;
  }
  const uint64_t wanted = std::min<uint64_t>({size, GetRemaining(), KS_FILE_TRANSFER_MAX});
  int32_t status = KS_IO_OK;
  const int32_t count = archive_->ReadAt(dataOffset_ + position_, buffer, static_cast<uint32_t>(wanted), &status);
  if (count >= 0) position_ += static_cast<uint32_t>(count);
  SetStatus(status);
  return count;
}

int32_t KSBinder5FileOperator::Write(const void*, uint64_t) { Unsupported(324); }

uint32_t KSBinder5FileOperator::GetSectorSize() { Unsupported(337); }

uint32_t KSBinder5FileOperator::GetTransferAlignment() { Unsupported(350); }

bool KSBinder5FileOperator::ReadAsync(void*, uint64_t) { Unsupported(366); }

bool KSBinder5FileOperator::WriteAsync(const void*, uint64_t) { Unsupported(382); }

bool KSBinder5FileOperator::WaitAsync(uint64_t*, uint64_t*) { Unsupported(397); }

bool KSBinder5FileOperator::Delete() { Unsupported(422); }

bool KSBinder5FileOperator::IsInaccessible() { Unsupported(447); }

bool KSBinder5FileOperator::Rename(const char*) { Unsupported(461); }

bool KSBinder5FileOperator::Rename(const char16_t*) { Unsupported(475); }

bool KSBinder5FileOperator::CreateDirectory() { Unsupported(487); }

} // namespace KSIO
