// Implements KSBinder3EntryReader: reads one BND3 entry through the range stream over its stored bytes.
#include "engine/io/archive/bnd3/KSBinder3EntryReader.h"

#include <algorithm>

#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/KSSeekableDecompressionStream.h"
#include "engine/io/archive/KSStreamDomainDecorator.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSIO {

namespace {

constexpr int32_t kDefaultWorkSize = 512;
constexpr uint64_t kWorkerStackSize = 0x4000;

uint64_t WorkBufferSize() {
  KSSY::KSRuntime* runtime = KSSY::KSRuntime::GetInstance();
  KSSY::KSPropertyTable* properties = runtime ? runtime->GetPropertyTable() : nullptr;
  const int32_t size =
      properties ? properties->GetInt(u"Core.IO.BinderFS.DecompWorkBufferSize", kDefaultWorkSize) : kDefaultWorkSize;
  return size > 0 ? static_cast<uint64_t>(size) : static_cast<uint64_t>(kDefaultWorkSize);
}

} // namespace

KSBinder3EntryReader::KSBinder3EntryReader(KSKR::KSAllocator* allocator)
    : allocator_(allocator ? allocator : KSGetRuntimeHeapAllocator()) {
  container_.SetAllocator(allocator_);
}

KSBinder3EntryReader::~KSBinder3EntryReader() { Release(); }

void KSBinder3EntryReader::JoinWorker() {
  if (!worker_) return;
  worker_->Wait(-1);
  KSDeleteObject(worker_);
  worker_ = nullptr;
  asyncPending_ = false;
}

void KSBinder3EntryReader::Release() {
  JoinWorker();
  Close();
  if (workBuffer_) KSFreeTo(workBuffer_, allocator_);
  workBuffer_ = nullptr;
  workSize_ = 0;
  if (plain_) KSDeleteObject(plain_);
  plain_ = nullptr;
  entry_ = nullptr;
}

bool KSBinder3EntryReader::Begin(const KSBinder3EntryInfo* entry) {
  Release();
  entry_ = entry;
  if (!entry || !entry->IsCompressed()) return true;
  workSize_ = WorkBufferSize();
  workBuffer_ = static_cast<uint8_t*>(KSAllocateFrom(workSize_, allocator_));
  plain_ = KSCM::CreateSeekableDecompressionStreamByAttribute("algorithm=deflate;level=1", allocator_);
  return workBuffer_ && plain_;
}

uint64_t KSBinder3EntryReader::GetDeclaredSize() const {
  if (!entry_) return 0;
  if (mode_ == kModeContainer && containerOpen_) return container_.GetUncompressedSize();
  return entry_->GetUncompressedSize();
}

bool KSBinder3EntryReader::Open(KSStreamDomainDecorator* source, bool, bool raw) {
  raw_ = raw;
  position_ = 0;
  containerPosition_ = 0;
  if (IsPassThrough()) return true;
  if (!source || !plain_ || !source->Seek(0, KS_SEEK_BEGIN)) return false;
  if (container_.Open(source, nullptr)) {
    mode_ = kModeContainer;
    containerOpen_ = true;
    return true;
  }
  mode_ = kModePlain;
  if (!source->Seek(0, KS_SEEK_BEGIN)) return false;
  return plain_->Open(source, nullptr);
}

int32_t KSBinder3EntryReader::Read(void* buffer, uint64_t size, KSStreamDomainDecorator* source) {
  if (!source) return -1;
  if (IsPassThrough()) {
    if (!source->Seek(static_cast<int64_t>(position_), KS_SEEK_BEGIN)) return -1;
    return source->Read(buffer, size);
  }
  return ReadInflated(buffer, size, source);
}

int32_t KSBinder3EntryReader::ReadInflated(void* buffer, uint64_t size, KSStreamDomainDecorator* source) {
  // A declared size bounds the data: inflated bytes short of it or beyond it
  // are damage, reported as a failed read rather than handed out.
  const uint64_t declared = GetDeclaredSize();
  // The inflater reads on from wherever its range stream left off, but a data
  // file shared by the device's operators may have been moved by another
  // entry since: put the file back under this entry's stream first.
  if (!source->Seek(static_cast<int64_t>(source->Tell()), KS_SEEK_BEGIN)) return -1;
  const bool bounded = entry_->HasUncompressedSize() || mode_ == kModeContainer;
  uint64_t ask = size;
  if (bounded) {
    if (position_ >= declared) return 0;
    ask = std::min(size, declared - position_);
  }
  const int32_t count = mode_ == kModeContainer ? ReadContainer(buffer, ask, source) : ReadPlain(buffer, ask);
  if (count < 0) return -1;
  if (bounded) {
    const uint64_t reached = position_ + static_cast<uint64_t>(count);
    if (static_cast<uint64_t>(count) < ask) return -1;
    if (reached == declared && mode_ == kModePlain) {
      uint8_t extra = 0;
      if (plain_->Read(&extra, 1) > 0) return -1;
    }
  }
  return count;
}

int32_t KSBinder3EntryReader::ReadPlain(void* buffer, uint64_t size) {
  if (plain_->Tell() != position_ && !plain_->Seek(static_cast<int64_t>(position_), KS_SEEK_BEGIN)) return -1;
  if (plain_->Tell() != position_) return -1;
  uint64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < size) {
    const int32_t count = plain_->Read(out + done, size - done);
    if (count < 0) return done ? static_cast<int32_t>(done) : -1;
    if (count == 0) break;
    done += static_cast<uint64_t>(count);
  }
  return static_cast<int32_t>(done);
}

int32_t KSBinder3EntryReader::ReadContainer(void* buffer, uint64_t size, KSStreamDomainDecorator* source) {
  // The container stream only goes forward: an earlier position starts it
  // over, a later one decodes up to it through the work buffer.
  if (position_ < containerPosition_) {
    container_.Close();
    containerOpen_ = false;
    containerPosition_ = 0;
    if (!source->Seek(0, KS_SEEK_BEGIN) || !container_.Open(source, nullptr)) return -1;
    containerOpen_ = true;
  }
  if (!containerOpen_) return -1;
  while (containerPosition_ < position_) {
    const int32_t count = container_.Read(workBuffer_, std::min(workSize_, position_ - containerPosition_));
    if (count <= 0) return -1;
    containerPosition_ += static_cast<uint64_t>(count);
  }
  uint64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < size) {
    const int32_t count = container_.Read(out + done, size - done);
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<uint64_t>(count);
    containerPosition_ += static_cast<uint64_t>(count);
  }
  return static_cast<int32_t>(done);
}

bool KSBinder3EntryReader::ReadAsync(void* buffer, uint64_t size, KSStreamDomainDecorator* source) {
  if (!source) return false;
  if (IsPassThrough()) {
    if (!source->Seek(static_cast<int64_t>(position_), KS_SEEK_BEGIN)) return false;
    return source->ReadAsync(buffer, size);
  }
  // One request at a time: the previous worker has finished before the task
  // is set again, so its result can never be taken for this one's.
  JoinWorker();
  task_.Set([this, source](void* out, uint64_t count) { return ReadInflated(out, count, source); }, buffer, size);
  worker_ = KSNewObject<KSKR::KSThread>(allocator_, &task_, kWorkerStackSize, -1, "Bnd3FSAsync", 0);
  if (!worker_) return false;
  asyncPending_ = true;
  worker_->Start();
  return true;
}

bool KSBinder3EntryReader::Wait(uint64_t* pending, uint64_t* transferred, uint64_t* newPosition,
                                KSStreamDomainDecorator* source) {
  if (!source) return false;
  if (IsPassThrough()) {
    uint64_t left = 0;
    uint64_t moved = 0;
    const bool result = source->WaitAsync(&left, &moved);
    if (pending) *pending = left;
    if (transferred) *transferred = moved;
    if (result && left == 0 && newPosition) *newPosition = source->Tell();
    return result;
  }
  if (!asyncPending_) return false;
  // One look at the task: one that ends between two looks must not read as
  // ended with nothing moved.
  if (const uint64_t left = task_.GetRemainingSize(); left != 0) {
    if (pending) *pending = left;
    if (transferred) *transferred = 0;
    return true;
  }
  JoinWorker();
  const int32_t result = task_.GetResult();
  if (pending) *pending = 0;
  if (transferred) *transferred = result > 0 ? static_cast<uint64_t>(result) : 0;
  if (result < 0) return false;
  if (newPosition) *newPosition = position_ + static_cast<uint64_t>(result);
  return true;
}

void KSBinder3EntryReader::Close() {
  JoinWorker();
  if (IsPassThrough()) return;
  if (mode_ == kModeContainer) {
    container_.Close();
    containerOpen_ = false;
    containerPosition_ = 0;
  } else if (plain_) {
    plain_->Close();
  }
}

} // namespace KSIO
