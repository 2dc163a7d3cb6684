#pragma once
// Declares MicrosoftDiskFileOperator: one host file of the disk device.
#include <cstdint>
#include <string>

#include "engine/io/file/KSFileOperator.h"
#include "platform/os/fs/File.h"

namespace KSIOD {

// One host file of the disk device. Synchronous transfers use the handle's
// own position (shared by operators that share the handle); asynchronous
// ones are positioned transfers that complete at once and are reported by
// the next WaitAsync. File facts are fetched once and kept until the
// operator writes, is bound again or deletes. The operator holds a reference
// on its device for as long as it lives, so a counted device outlives it.
class MicrosoftDiskFileOperator : public KSIO::KSFileOperator {
public:
  // State bits.
  static constexpr uint8_t kReadOnlySeen = 0x01;
  static constexpr uint8_t kInfoValid = 0x02;
  static constexpr uint8_t kEndOfFile = 0x04;
  static constexpr uint8_t kAsynchronous = 0x08;
  static constexpr uint8_t kPending = 0x10;

  // The path is a native path (MicrosoftDiskFileDevice::ToNativePath).
  MicrosoftDiskFileOperator(const KSTX::KSWString& path, KSIO::KSFileDevice* device, KSIO::KSFile* owner,
                            KSKR::KSAllocator* allocator);
  // Gives up a handle still held (its last holder closes it).
  ~MicrosoftDiskFileOperator() override;

  bool CopyFrom(const KSIO::KSFileOperator& other) override;
  bool SetPath(const KSTX::KSWString& path, bool raw, bool cached) override;
  bool SetPath(const char16_t* path, bool raw, bool cached) override;
  bool SetPath(std::u16string_view path, bool raw, bool cached) override;
  bool SetMode(bool raw, bool cached) override;
  bool Reset() override;
  KSIO::KSFileOperator* Clone() override;
  KSIO::KSFileEnumerator& CreateEnumerator(KSIO::KSFileEnumerator& out) override;
  bool IsFile() override;
  bool IsWritable() override;
  KSDateTime GetLastAccessTime() override;
  KSDateTime GetLastWriteTime() override;
  uint64_t GetSize() override;
  uint64_t GetRemaining() override;
  uint64_t GetSeekLimit() override { return 0x7FFFFFFF; }
  void Truncate() override;
  bool IsEOF() override { return (state_ & kEndOfFile) != 0; }
  bool IsDirectory() override;
  bool IsOpen() override { return handle_ != nullptr; }
  bool Open(int32_t flags) override;
  bool Close() override;
  bool SetReadOnly(bool readOnly) override;
  bool Seek(bool clampToSize, int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return static_cast<uint64_t>(position_); }
  int32_t Read(void* buffer, uint64_t size) override;
  int32_t Write(const void* data, uint64_t size) override;
  uint32_t GetSectorSize() override;
  uint32_t GetTransferAlignment() override { return GetSectorSize(); }
  bool ReadAsync(void* buffer, uint64_t size) override;
  bool WriteAsync(const void* data, uint64_t size) override;
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  int32_t GetOpenFlags() override { return openFlags_; }
  bool Delete() override;
  bool Exists() override;
  bool IsInaccessible() override;
  using KSIO::KSFileOperator::Rename;
  // A plain name in the same folder; never replaces an existing entry.
  bool Rename(const char16_t* newName) override;
  bool CreateDirectory() override;

  // Takes the other operator's state and shares its handle; refused while
  // this one is open.
  bool CopyStateFrom(const MicrosoftDiskFileOperator& other);
  uint8_t GetState() const { return state_; }

private:
  struct SharedHandle;

  bool RefreshInfo(bool force);
  void ClearHandleState();
  // Gives up this operator's hold on the handle; false when closing the
  // host handle failed.
  bool ReleaseHandle();
  bool HostPath(std::string& host);
  bool HostPathOf(const KSTX::KSWString& path, std::string& host);
  void AdoptDevice(KSIO::KSFileDevice* device);

  SharedHandle* handle_ = nullptr;
  uint8_t state_ = 0;
  platform::os::FileInfo info_;
  platform::os::FileError lastError_ = platform::os::FileError::None;
  int64_t position_ = 0;
  // Bytes moved by the last asynchronous transfer that completed at once.
  uint64_t asyncCount_ = 0;
  uint64_t pendingSize_ = 0;
  int32_t openFlags_ = 0;
  KSIO::KSFileDevice* heldDevice_ = nullptr;
};

} // namespace KSIOD
