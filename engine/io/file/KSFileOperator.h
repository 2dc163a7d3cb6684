#pragma once
// Declares KSFileOperator: one file on one device.
#include <cstdint>
#include <string_view>

#include "engine/runtime/stream/KSStreamStatus.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/KSDateTime.h"

namespace KSIO {

class KSFile;
class KSFileDevice;
class KSFileEnumerator;

// Flags of KSFileOperator::Open. Which of them an operator honours is its
// device's business.
constexpr int32_t KS_FILE_OPEN_READ = 0x01;
constexpr int32_t KS_FILE_OPEN_WRITE = 0x02;
// Moves to the end after opening for writing.
constexpr int32_t KS_FILE_OPEN_APPEND = 0x04;
constexpr int32_t KS_FILE_OPEN_SYSTEM_MESSAGE = 0x08;
constexpr int32_t KS_FILE_OPEN_ASYNC = 0x10;
// Archive operators hand out the stored bytes of a compressed entry.
constexpr int32_t KS_FILE_OPEN_RAW = 0x20;
// Shares nothing with other openers.
constexpr int32_t KS_FILE_OPEN_EXCLUSIVE = 0x40;
constexpr int32_t KS_FILE_OPEN_HINT = 0x80;

// Mode bits every operator keeps.
constexpr int32_t KS_FILE_OPERATOR_BUSY = 0x1;
constexpr int32_t KS_FILE_OPERATOR_RAW = 0x2;
constexpr int32_t KS_FILE_OPERATOR_CACHED = 0x4;

// The largest single transfer an operator makes; larger requests move this
// much and report the count.
constexpr uint64_t KS_FILE_TRANSFER_MAX = 0x7FFFFFFF;

// One file on one device: its resolved path, the outcome of the last
// operation and the operations devices supply. An operator is created closed
// and bound to a path; the file streams open and close it. Operators carry no
// lock: one thread at a time.
class KSFileOperator {
public:
  // A null allocator takes the runtime heap. The operator's block must come
  // from the allocator it is constructed with: that is where it goes back.
  KSFileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner, KSKR::KSAllocator* allocator);
  KSFileOperator(const KSFileOperator&) = delete;
  KSFileOperator& operator=(const KSFileOperator&) = delete;
  virtual ~KSFileOperator() = default;

  // Takes allocator, status, owner, mode bits and device, not the path.
  virtual bool CopyFrom(const KSFileOperator& other);
  // Binds to a path without opening.
  virtual bool SetPath(const KSTX::KSWString& path, bool raw, bool cached);
  virtual bool SetPath(const char16_t* path, bool raw, bool cached);
  virtual bool SetPath(std::u16string_view path, bool raw, bool cached);
  virtual bool SetMode(bool raw, bool cached);
  virtual bool Reset();
  // A new operator on the same file.
  virtual KSFileOperator* Clone() = 0;
  virtual KSFileEnumerator& CreateEnumerator(KSFileEnumerator& out) = 0;
  virtual bool IsFile() = 0;
  virtual bool IsWritable() = 0;
  virtual KSDateTime GetLastAccessTime() = 0;
  virtual KSDateTime GetLastWriteTime() = 0;
  virtual uint64_t GetSize() = 0;
  virtual uint64_t GetRemaining() = 0;
  // The highest position an unclamped seek may reach.
  virtual uint64_t GetSeekLimit() = 0;
  // The file ends at the current position.
  virtual void Truncate() = 0;
  virtual bool IsEOF() = 0;
  virtual bool IsDirectory() = 0;
  virtual bool IsOpen() = 0;
  virtual bool Open(int32_t flags) = 0;
  virtual bool Close() = 0;
  virtual bool SetReadOnly(bool readOnly) = 0;
  // Origin KS_SEEK_BEGIN, KS_SEEK_CURRENT or KS_SEEK_END; readers clamp to
  // the size, writers to the seek limit.
  virtual bool Seek(bool clampToSize, int64_t offset, int32_t origin) = 0;
  virtual uint64_t Tell() = 0;
  // Bytes read; -1 when nothing could be read.
  virtual int32_t Read(void* buffer, uint64_t size) = 0;
  virtual int32_t Write(const void* data, uint64_t size) = 0;
  virtual uint32_t GetSectorSize() = 0;
  virtual uint32_t GetTransferAlignment() = 0;
  virtual bool ReadAsync(void* buffer, uint64_t size) = 0;
  virtual bool WriteAsync(const void* data, uint64_t size) = 0;
  // Polls without blocking.
  virtual bool WaitAsync(uint64_t* pending, uint64_t* transferred) = 0;
  virtual int32_t GetOpenFlags() = 0;
  virtual bool Delete() = 0;
  // Not supported by any operator here: status -2.
  virtual bool Flush();
  virtual bool Exists() = 0;
  // True when the file's data cannot be trusted and callers should skip it.
  virtual bool IsInaccessible() = 0;
  virtual bool Rename(const char16_t* newName) = 0;
  // Code page 932 text, converted and handed to the wide form.
  virtual bool Rename(const char* newName);
  virtual bool CreateDirectory() = 0;

  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  void SetStatus(int32_t status) { status_ = status; }
  void SetLastStatus(int32_t status) { status_ = status; }
  int32_t GetStatus() const { return status_; }
  KSFile* GetOwner() const { return owner_; }
  KSFileDevice* GetDevice() const { return device_; }
  const KSTX::KSWString& GetPath() const { return path_; }
  const char16_t* GetPathText() const { return path_.c_str(); }
  void SetPathText(const char16_t* path);
  // Returns the bit it stored.
  bool SetBusy(bool busy);
  bool IsBusy() const { return (mode_ & KS_FILE_OPERATOR_BUSY) != 0; }
  bool IsRaw() const { return (mode_ & KS_FILE_OPERATOR_RAW) != 0; }
  bool IsCached() const { return (mode_ & KS_FILE_OPERATOR_CACHED) != 0; }

protected:
  void SetModeBits(bool raw, bool cached);
  void SetDevice(KSFileDevice* device) { device_ = device; }
  KSTX::KSWString& MutablePath() { return path_; }

private:
  friend void KSDestroyFileOperator(KSFileOperator* fileOperator);

  KSKR::KSAllocator* allocator_;
  // CopyFrom may change the allocator; the block still belongs here.
  KSKR::KSAllocator* home_;
  int32_t status_ = KS_IO_OK;
  KSFile* owner_;
  int32_t mode_ = 0;
  KSFileDevice* device_;
  KSTX::KSWString path_;
};

// Runs the destructor and gives the block back to the heap the operator was
// made on.
void KSDestroyFileOperator(KSFileOperator* fileOperator);

} // namespace KSIO
