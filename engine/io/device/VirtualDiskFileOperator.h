#pragma once
// Declares VirtualDiskFileOperator: a second handle on a file that another operator holds open.
#include "engine/io/file/KSFileOperator.h"

namespace KSIOD {

// A second handle on a file that another operator holds open: everything but
// opening, closing and rebinding passes to the target, whose position every
// view shares. The view never owns the target, which must outlive it;
// without a target it is inert.
class VirtualDiskFileOperator : public KSIO::KSFileOperator {
public:
  VirtualDiskFileOperator(KSIO::KSFileOperator* target, const KSTX::KSWString& path, KSIO::KSFileDevice* device,
                          KSIO::KSFile* owner, KSKR::KSAllocator* allocator);

  bool CopyFrom(const KSIO::KSFileOperator&) override { return target_ != nullptr; }
  bool SetPath(const KSTX::KSWString&, bool, bool) override { return target_ != nullptr; }
  bool SetPath(const char16_t*, bool, bool) override { return target_ != nullptr; }
  bool SetPath(std::u16string_view, bool, bool) override { return target_ != nullptr; }
  bool SetMode(bool, bool) override { return target_ != nullptr; }
  bool Reset() override { return target_ != nullptr; }
  // Another view of the same target.
  KSIO::KSFileOperator* Clone() override;
  KSIO::KSFileEnumerator& CreateEnumerator(KSIO::KSFileEnumerator& out) override;
  bool IsFile() override { return target_ && target_->IsFile(); }
  bool IsWritable() override { return target_ && target_->IsWritable(); }
  KSDateTime GetLastAccessTime() override { return target_ ? target_->GetLastAccessTime() : KSDateTime(); }
  KSDateTime GetLastWriteTime() override { return target_ ? target_->GetLastWriteTime() : KSDateTime(); }
  uint64_t GetSize() override { return target_ ? target_->GetSize() : 0; }
  uint64_t GetRemaining() override { return target_ ? target_->GetRemaining() : 0; }
  uint64_t GetSeekLimit() override { return target_ ? target_->GetSeekLimit() : 0; }
  void Truncate() override {
    if (target_) target_->Truncate();
  }
  bool IsEOF() override { return !target_ || target_->IsEOF(); }
  bool IsDirectory() override { return target_ && target_->IsDirectory(); }
  bool IsOpen() override { return target_ && target_->IsOpen(); }
  // The target stays as it is.
  bool Open(int32_t) override { return target_ != nullptr; }
  bool Close() override { return target_ != nullptr; }
  bool SetReadOnly(bool readOnly) override { return target_ && target_->SetReadOnly(readOnly); }
  bool Seek(bool clampToSize, int64_t offset, int32_t origin) override {
    return target_ && target_->Seek(clampToSize, offset, origin);
  }
  uint64_t Tell() override { return target_ ? target_->Tell() : 0; }
  int32_t Read(void* buffer, uint64_t size) override { return target_ ? target_->Read(buffer, size) : 0; }
  int32_t Write(const void* data, uint64_t size) override { return target_ ? target_->Write(data, size) : 0; }
  uint32_t GetSectorSize() override { return target_ ? target_->GetSectorSize() : 0; }
  uint32_t GetTransferAlignment() override { return target_ ? target_->GetTransferAlignment() : 0; }
  bool ReadAsync(void* buffer, uint64_t size) override { return target_ && target_->ReadAsync(buffer, size); }
  bool WriteAsync(const void* data, uint64_t size) override { return target_ && target_->WriteAsync(data, size); }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override {
    return target_ && target_->WaitAsync(pending, transferred);
  }
  int32_t GetOpenFlags() override { return target_ ? target_->GetOpenFlags() : 0; }
  bool Delete() override { return target_ && target_->Delete(); }
  bool Exists() override { return target_ && target_->Exists(); }
  bool IsInaccessible() override { return target_ && target_->IsInaccessible(); }
  bool Rename(const char16_t* newName) override { return target_ && target_->Rename(newName); }
  bool Rename(const char* newName) override { return target_ && target_->Rename(newName); }
  bool CreateDirectory() override { return target_ && target_->CreateDirectory(); }

  KSIO::KSFileOperator* GetTarget() const { return target_; }

private:
  KSIO::KSFileOperator* target_;
};

} // namespace KSIOD
