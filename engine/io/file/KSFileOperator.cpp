// Implements KSFileOperator: one file on one device.
#include "engine/io/file/KSFileOperator.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

namespace {
KSKR::KSAllocator* OperatorHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}
} // namespace

KSFileOperator::KSFileOperator(const KSTX::KSWString& path, KSFileDevice* device, KSFile* owner,
                               KSKR::KSAllocator* allocator)
    : allocator_(OperatorHeap(allocator)), home_(allocator_), owner_(owner), device_(device),
      path_(path, OperatorHeap(allocator)) {}

bool KSFileOperator::CopyFrom(const KSFileOperator& other) {
  allocator_ = other.allocator_;
  status_ = other.status_;
  owner_ = other.owner_;
  mode_ = other.mode_;
  device_ = other.device_;
  return true;
}

void KSFileOperator::SetModeBits(bool raw, bool cached) {
  mode_ = (mode_ & ~(KS_FILE_OPERATOR_RAW | KS_FILE_OPERATOR_CACHED)) | (raw ? KS_FILE_OPERATOR_RAW : 0) |
          (cached ? KS_FILE_OPERATOR_CACHED : 0);
}

bool KSFileOperator::SetPath(const KSTX::KSWString& path, bool raw, bool cached) {
  status_ = KS_IO_OK;
  path_ = path;
  SetModeBits(raw, cached);
  return true;
}

bool KSFileOperator::SetPath(const char16_t* path, bool raw, bool cached) {
  status_ = KS_IO_OK;
  path_ = path;
  SetModeBits(raw, cached);
  return true;
}

bool KSFileOperator::SetPath(std::u16string_view path, bool raw, bool cached) {
  status_ = KS_IO_OK;
  path_ = path;
  SetModeBits(raw, cached);
  return true;
}

bool KSFileOperator::SetMode(bool raw, bool cached) {
  status_ = KS_IO_OK;
  SetModeBits(raw, cached);
  return true;
}

bool KSFileOperator::Reset() {
  status_ = KS_IO_OK;
  device_ = nullptr;
  path_.clear();
  return true;
}

bool KSFileOperator::Flush() {
  status_ = KS_IO_UNSUPPORTED;
  return false;
}

bool KSFileOperator::Rename(const char* newName) {
  if (!newName) return Rename(static_cast<const char16_t*>(nullptr));
  KSTX::KSWString wide(allocator_);
  wide.InsertConverted(0, newName, KSTX::KSWString::npos, CS_PLATFORM);
  return Rename(wide.c_str());
}

void KSFileOperator::SetPathText(const char16_t* path) { path_ = path; }

bool KSFileOperator::SetBusy(bool busy) {
  mode_ = busy ? (mode_ | KS_FILE_OPERATOR_BUSY) : (mode_ & ~KS_FILE_OPERATOR_BUSY);
  return busy;
}

void KSDestroyFileOperator(KSFileOperator* fileOperator) {
  if (!fileOperator) return;
  KSKR::KSAllocator* allocator = fileOperator->home_;
  void* block = dynamic_cast<void*>(fileOperator);
  fileOperator->~KSFileOperator();
  KSFreeTo(block, allocator);
}

} // namespace KSIO
