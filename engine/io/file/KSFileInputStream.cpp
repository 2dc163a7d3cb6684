// Implements KSFileInputStream: reads a KSFile through its active operator, which opening the stream opens.
#include "engine/io/file/KSFileInputStream.h"

#include "engine/io/file/KSFile.h"
#include "engine/runtime/KSPanic.h"

namespace KSIO {

KSFileInputStream::KSFileInputStream(KSFile* file, bool asynchronous) : status_(KS_IO_OK) { Open(file, asynchronous); }

KSFileInputStream::~KSFileInputStream() {
  if (KSFileOperator* active = Operator()) active->Close();
  file_ = nullptr;
}

KSFileOperator* KSFileInputStream::Operator() const { return file_ ? file_->GetActiveOperator() : nullptr; }

void KSFileInputStream::TakeStatus() { status_ = file_ ? file_->GetStatus() : KS_IO_NOT_OPEN; }

bool KSFileInputStream::Open(KSFile* file, bool asynchronous) {
  if (KSFileOperator* previous = Operator()) {
    if (previous->IsOpen()) previous->Close();
  }
  file_ = file;
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return false;
  }
  const int32_t raw = active->IsRaw() ? KS_FILE_OPEN_RAW : 0;
  const int32_t flags = raw | KS_FILE_OPEN_READ | KS_FILE_OPEN_SYSTEM_MESSAGE | KS_FILE_OPEN_HINT |
                        (asynchronous ? KS_FILE_OPEN_ASYNC : 0);
  const bool opened = active->Open(flags);
  TakeStatus();
  return opened;
}

int32_t KSFileInputStream::Read(void* buffer, uint64_t size) {
  if (size >= KS_IO_TRANSFER_LIMIT) KS_PANIC("Source/KSFileInputStream", 68, "faild. 'size' over 2GB.");
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return -1;
  }
  const int32_t count = active->Read(buffer, size);
  TakeStatus();
  return count;
}

bool KSFileInputStream::CanRead() {
  KSFileOperator* active = Operator();
  return active && active->IsOpen() && GetRemaining() != 0;
}

uint64_t KSFileInputStream::GetRemaining() {
  KSFileOperator* active = Operator();
  return active ? active->GetRemaining() : 0;
}

uint64_t KSFileInputStream::Skip(uint64_t count) {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return 0;
  }
  const int64_t offset = count > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(count);
  const bool moved = active->Seek(true, offset, KS_SEEK_CURRENT);
  TakeStatus();
  return moved ? count : 0;
}

void KSFileInputStream::Close() {
  if (KSFileOperator* active = Operator()) active->Close();
  file_ = nullptr;
  status_ = KS_IO_OK;
}

bool KSFileInputStream::IsOpen() {
  KSFileOperator* active = Operator();
  return active && active->IsOpen();
}

uint32_t KSFileInputStream::GetSectorSize() {
  KSFileOperator* active = Operator();
  return active ? active->GetSectorSize() : 0;
}

uint32_t KSFileInputStream::GetTransferAlignment() {
  KSFileOperator* active = Operator();
  return active ? active->GetTransferAlignment() : 1;
}

bool KSFileInputStream::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return false;
  }
  const bool result = active->WaitAsync(pending, transferred);
  TakeStatus();
  return result;
}

bool KSFileInputStream::ReadAsync(void* buffer, uint64_t size) {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return false;
  }
  const bool result = active->ReadAsync(buffer, size);
  TakeStatus();
  return result;
}

bool KSFileInputStream::Seek(int64_t offset, int32_t origin) {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return false;
  }
  const bool result = active->Seek(true, offset, origin);
  TakeStatus();
  return result;
}

uint64_t KSFileInputStream::Tell() {
  KSFileOperator* active = Operator();
  return active ? active->Tell() : 0;
}

bool KSFileInputStream::IsEOF() {
  KSFileOperator* active = Operator();
  return !active || active->IsEOF();
}

} // namespace KSIO
