// Implements KSBinder4DecompressionDataReader: inflates a compressed entry (one deflate stream).
#include "engine/io/archive/bnd4/chain/KSBinder4DecompressionDataReader.h"

#include <algorithm>

#include "engine/compression/KSCompressorRegistry.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSIO {

KSBinder4DecompressionDataReader::~KSBinder4DecompressionDataReader() {
  WaitAndDestroyTask();
  CloseOwnRange();
  DestroyStream();
}

bool KSBinder4DecompressionDataReader::OpenEntry(const KSBinder4EntryInfo* entry) {
  if (!KSBinder4DataReaderBase::OpenEntry(entry)) return false;
  if (!entry || !entry->IsCompressed()) return true;
  stream_ = KSCM::CreateSeekableDecompressionStreamByAttribute("algorithm=deflate;level=1", GetAllocator());
  return stream_ != nullptr;
}

void KSBinder4DecompressionDataReader::CloseEntry() {
  // The thread reads the stream that goes away here.
  WaitAndDestroyTask();
  taskActive_ = false;
  KSBinder4DataReaderBase::CloseEntry();
  CloseOwnRange();
  DestroyStream();
}

void KSBinder4DecompressionDataReader::DestroyStream() {
  KSDeleteObject(stream_);
  stream_ = nullptr;
}

bool KSBinder4DecompressionDataReader::OpenOwnRange(int64_t begin, int64_t end, bool) {
  CloseOwnRange();
  KSSeekableInputStream* input = GetPrevious() ? GetPrevious()->GetStream() : nullptr;
  const KSBinder4EntryInfo* entry = GetEntry();
  if (!stream_ || !input || !entry || begin != 0 || end <= 0) return false;
  const uint64_t plainSize = entry->GetUncompressedSize();
  if (plainSize > static_cast<uint64_t>(INT64_MAX)) return false;
  // The decompression stream reads its source from position 0.
  if (!input->Seek(0, KS_SEEK_BEGIN) || !stream_->Open(input, nullptr)) return false;
  SetPositionLimit(static_cast<int64_t>(plainSize));
  open_ = true;
  return true;
}

void KSBinder4DecompressionDataReader::CloseOwnRange() {
  WaitAndDestroyTask();
  taskActive_ = false;
  if (!open_) return;
  stream_->Close();
  open_ = false;
}

bool KSBinder4DecompressionDataReader::EndIsConsistent() {
  // One more byte means the data inflates past the declared size.
  uint8_t probe = 0;
  return stream_->Read(&probe, 1) <= 0 && stream_->GetStatus() == KS_IO_OK;
}

void KSBinder4DecompressionDataReader::WaitAndDestroyTask() {
  if (!taskThread_) return;
  taskThread_->Wait(KSKR::KS_INFINITE);
  KSDeleteObject(taskThread_);
  taskThread_ = nullptr;
}

int32_t KSBinder4DecompressionDataReader::Read(void* buffer, uint64_t size) {
  WaitAndDestroyTask();
  return KSBinder4DataReaderBase::Read(buffer, size);
}

bool KSBinder4DecompressionDataReader::ReadAsync(KSBinder4DataReadTaskManager* manager, void* buffer, uint64_t size) {
  WaitAndDestroyTask();
  taskActive_ = false;
  if (manager || IsRaw()) return KSBinder4DataReaderBase::ReadAsync(manager, buffer, size);
  if (!open_ || !buffer) return false;
  const int64_t position = GetPosition();
  const uint64_t left = static_cast<uint64_t>(GetPositionLimit() - std::min(position, GetPositionLimit()));
  const uint64_t want = std::min(size, left);
  if (want == 0) return false;
  if (stream_->Tell() != static_cast<uint64_t>(position) && !stream_->Seek(position, KS_SEEK_BEGIN)) return false;
  task_.Set(stream_, buffer, want);
  taskThread_ = KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), &task_,
                                            KSBinder4CompressFileAsyncReadTask::kThreadStackSize, -1,
                                            KSBinder4CompressFileAsyncReadTask::kThreadName, 0);
  if (!taskThread_) return false;
  taskActive_ = true;
  taskSettled_ = false;
  taskFailed_ = false;
  taskStart_ = position;
  taskSize_ = want;
  taskDone_ = 0;
  taskThread_->Start();
  return true;
}

bool KSBinder4DecompressionDataReader::PollAsync(uint64_t* remaining, uint64_t* done) {
  if (!taskActive_) return KSBinder4DataReaderBase::PollAsync(remaining, done);
  if (!taskSettled_) {
    if (taskThread_ && !task_.IsDone()) {
      if (remaining) *remaining = taskSize_;
      if (done) *done = 0;
      return true;
    }
    WaitAndDestroyTask();
    taskSettled_ = true;
    const int32_t result = task_.GetResult();
    if (!task_.IsDone() || result < 0 || static_cast<uint64_t>(result) != taskSize_) {
      taskFailed_ = true;
    } else {
      taskDone_ = taskSize_;
      SetPosition(taskStart_ + static_cast<int64_t>(taskDone_));
      if (IsEnd() && !EndIsConsistent()) taskFailed_ = true;
    }
  }
  if (taskFailed_) return false;
  if (remaining) *remaining = 0;
  if (done) *done = taskDone_;
  return true;
}

} // namespace KSIO
