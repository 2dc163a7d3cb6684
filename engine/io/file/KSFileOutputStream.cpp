// Implements KSFileOutputStream: writes a KSFile through its active operator.
#include "engine/io/file/KSFileOutputStream.h"

#include "engine/io/file/KSFile.h"

namespace KSIO {

KSFileOutputStream::KSFileOutputStream(KSFile* file, bool append, bool asynchronous, bool exclusive, bool hint)
    : status_(KS_IO_OK) {
  Open(file, append, asynchronous, exclusive, hint);
}

KSFileOutputStream::~KSFileOutputStream() { Close(); }

KSFileOperator* KSFileOutputStream::Operator() const { return file_ ? file_->GetActiveOperator() : nullptr; }

void KSFileOutputStream::TakeStatus() { status_ = file_ ? file_->GetStatus() : KS_IO_NOT_OPEN; }

bool KSFileOutputStream::Open(KSFile* file, bool append, bool asynchronous, bool exclusive, bool hint) {
  if (IsOpen()) Close();
  file_ = file;
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return false;
  }
  const int32_t flags = (active->IsRaw() ? KS_FILE_OPEN_RAW : 0) | KS_FILE_OPEN_WRITE | KS_FILE_OPEN_SYSTEM_MESSAGE |
                        (asynchronous ? KS_FILE_OPEN_ASYNC : 0) | (append ? KS_FILE_OPEN_APPEND : 0) |
                        (exclusive ? KS_FILE_OPEN_EXCLUSIVE : 0) | (hint ? KS_FILE_OPEN_HINT : 0);
  const bool opened = active->Open(flags);
  TakeStatus();
  return opened;
}

uint64_t KSFileOutputStream::Write(const void* data, uint64_t size) {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return 0;
  }
  const int32_t written = active->Write(data, size);
  TakeStatus();
  return written > 0 ? static_cast<uint64_t>(written) : 0;
}

uint64_t KSFileOutputStream::GetWritableSize() {
  KSFileOperator* active = Operator();
  return active ? active->GetSeekLimit() : 0;
}

void KSFileOutputStream::Close() {
  if (IsOpen()) {
    KSFileOperator* active = Operator();
    if (truncateOnClose_) {
      active->Flush();
      active->Truncate();
    }
    active->Close();
    file_ = nullptr;
  }
  status_ = KS_IO_OK;
}

void KSFileOutputStream::Flush() {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_BUSY;
    return;
  }
  active->Flush();
  status_ = KS_IO_OK;
}

void KSFileOutputStream::Truncate() {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_BUSY;
    return;
  }
  active->Truncate();
  status_ = KS_IO_OK;
}

bool KSFileOutputStream::IsOpen() {
  KSFileOperator* active = Operator();
  return active && active->IsOpen();
}

uint32_t KSFileOutputStream::GetSectorSize() {
  KSFileOperator* active = Operator();
  return active ? active->GetSectorSize() : 0;
}

uint32_t KSFileOutputStream::GetTransferAlignment() {
  KSFileOperator* active = Operator();
  return active ? active->GetTransferAlignment() : 1;
}

bool KSFileOutputStream::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  KSFileOperator* active = Operator();
  return active && active->WaitAsync(pending, transferred);
}

bool KSFileOutputStream::WriteAsync(const void* data, uint64_t size) {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return false;
  }
  const bool result = active->WriteAsync(data, size);
  TakeStatus();
  return result;
}

bool KSFileOutputStream::Seek(int64_t offset, int32_t origin) {
  KSFileOperator* active = Operator();
  if (!active) {
    status_ = KS_IO_NOT_OPEN;
    return false;
  }
  const bool result = active->Seek(false, offset, origin);
  TakeStatus();
  return result;
}

uint64_t KSFileOutputStream::Tell() {
  KSFileOperator* active = Operator();
  return active ? active->Tell() : 0;
}

} // namespace KSIO
