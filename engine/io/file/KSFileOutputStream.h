#pragma once
// Declares KSFileOutputStream: writes a KSFile through its active operator.
#include "engine/runtime/stream/KSSeekableOutputStream.h"

namespace KSIO {

class KSFile;
class KSFileOperator;

// Writes a KSFile through its active operator. Files opened for writing keep
// their bytes; closing with truncate-on-close set (the default) ends the
// file where the stream stands, which drops an old longer content. A caller
// rewriting part of a file in place clears the flag first.
class KSFileOutputStream : public KSSeekableOutputStream {
public:
  KSFileOutputStream() = default;
  KSFileOutputStream(KSFile* file, bool append, bool asynchronous, bool exclusive, bool hint);
  ~KSFileOutputStream() override;

  // Closes the stream first when it is open.
  bool Open(KSFile* file, bool append, bool asynchronous, bool exclusive, bool hint);
  // The file ends at the current position; -5 without a file.
  void Truncate();
  KSFile* GetFile() const { return file_; }

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  uint64_t Write(const void* data, uint64_t size) override;
  // The operator's seek limit.
  uint64_t GetWritableSize() override;
  void Close() override;
  void Flush() override;
  bool IsOpen() override;
  uint32_t GetSectorSize() override;
  uint32_t GetTransferAlignment() override;
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  bool WriteAsync(const void* data, uint64_t size) override;
  // Not clamped to the size: a writer may seek past the end, up to the seek
  // limit.
  bool Seek(int64_t offset, int32_t origin) override;
  uint64_t Tell() override;
  void SetTruncateOnClose(bool truncate) override { truncateOnClose_ = truncate; }

private:
  KSFileOperator* Operator() const;
  void TakeStatus();

  KSFile* file_ = nullptr;
  bool truncateOnClose_ = true;
  int32_t status_ = KS_IO_NOT_OPEN;
};

} // namespace KSIO
