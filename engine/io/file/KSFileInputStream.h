#pragma once
// Declares KSFileInputStream: reads a KSFile through its active operator, which opening the stream opens.
#include "engine/runtime/stream/KSSeekableInputStream.h"

namespace KSIO {

class KSFile;
class KSFileOperator;

// Reads a KSFile through its active operator, which opening the stream
// opens and closing it closes. The stream never owns the file; its status is
// the operator's after each operation, -4 without a file or operator.
class KSFileInputStream : public KSSeekableInputStream {
public:
  KSFileInputStream() = default;
  KSFileInputStream(KSFile* file, bool asynchronous);
  ~KSFileInputStream() override;

  // Closes the operator of a file attached before.
  bool Open(KSFile* file, bool asynchronous);
  KSFile* GetFile() const { return file_; }

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  // Sizes from 2 GiB up stop the program.
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override;
  uint64_t GetRemaining() override;
  uint64_t Skip(uint64_t count) override;
  void Close() override;
  bool IsOpen() override;
  uint32_t GetSectorSize() override;
  uint32_t GetTransferAlignment() override;
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  bool ReadAsync(void* buffer, uint64_t size) override;
  // Clamped to the file's size.
  bool Seek(int64_t offset, int32_t origin) override;
  uint64_t Tell() override;
  bool IsEOF() override;

private:
  KSFileOperator* Operator() const;
  void TakeStatus();

  KSFile* file_ = nullptr;
  int32_t status_ = KS_IO_NOT_OPEN;
};

} // namespace KSIO
