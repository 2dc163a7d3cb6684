#pragma once
// Declares KSBinder5FileOperator: one file of a BHD5 archive: a range of the device's data file.
#include <cstdint>

#include "engine/io/file/KSFileOperator.h"

namespace KSIO {

class KSBinder5FileDevice;

// One file of a BHD5 archive: a range of the device's data file. Reading is
// all it does; it is readable as soon as it exists, Open and Close only
// reset or keep the position. The other operations of a file are
// programming errors on an archive file and stop the program. Holds a
// reference on its device while it lives.
class KSBinder5FileOperator : public KSFileOperator {
public:
  KSBinder5FileOperator(const KSTX::KSWString& path, KSBinder5FileDevice* device, KSFile* owner,
                        KSKR::KSAllocator* allocator, uint64_t dataOffset, uint32_t size, uint32_t position);
  ~KSBinder5FileOperator() override;

  KSFileOperator* Clone() override;
  KSFileEnumerator& CreateEnumerator(KSFileEnumerator& out) override;
  bool IsFile() override { return true; }
  bool IsWritable() override { return false; }
  KSDateTime GetLastAccessTime() override;
  KSDateTime GetLastWriteTime() override;
  uint64_t GetSize() override { return size_; }
  uint64_t GetRemaining() override { return position_ < size_ ? size_ - position_ : 0; }
  uint64_t GetSeekLimit() override;
  void Truncate() override;
  bool IsEOF() override { return position_ == size_; }
  bool IsDirectory() override { return false; }
  bool IsOpen() override { return true; }
  bool Open(int32_t flags) override;
  bool Close() override { return true; }
  bool SetReadOnly(bool readOnly) override;
  // Origin KS_SEEK_END adds the size, KS_SEEK_CURRENT the position, any other
  // takes the offset as it is; the result is held within the file.
  bool Seek(bool clampToSize, int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return position_; }
  int32_t Read(void* buffer, uint64_t size) override;
  int32_t Write(const void* data, uint64_t size) override;
  uint32_t GetSectorSize() override;
  uint32_t GetTransferAlignment() override;
  bool ReadAsync(void* buffer, uint64_t size) override;
  bool WriteAsync(const void* data, uint64_t size) override;
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  int32_t GetOpenFlags() override { return KS_FILE_OPEN_READ; }
  bool Delete() override;
  bool Exists() override { return true; }
  bool IsInaccessible() override;
  bool Rename(const char* newName) override;
  bool Rename(const char16_t* newName) override;
  bool CreateDirectory() override;

  uint64_t GetDataOffset() const { return dataOffset_; }

private:
  KSBinder5FileDevice* archive_;
  uint64_t dataOffset_;
  uint32_t size_;
  uint32_t position_;
  bool holdsReference_;
};

} // namespace KSIO
