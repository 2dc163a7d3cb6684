// The BND3 reader's directory index: attaching, building, loading, and
// listing directories through it.
#include <cstring>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderFat.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

namespace {

constexpr size_t kIndexAlignment = 16;

uint32_t RecordedSize(const uint8_t* index) {
  uint32_t size;
  std::memcpy(&size, index + BinderFat::kTotalSizeField, sizeof size);
  return size;
}

size_t WideLength(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

} // namespace

void KSBinder3Reader::ReleaseIndex() {
  if ((flags_ & kIndexOwned) && index_) KSFreeTo(const_cast<uint8_t*>(index_), kIndexAlignment, indexAllocator_);
  if (flags_ & kIndexOwned) {
    index_ = nullptr;
    indexLength_ = 0;
    indexAllocator_ = nullptr;
    flags_ &= ~(kIndexAttached | kIndexOwned);
  }
}

bool KSBinder3Reader::AttachIndex(KSKR::KSAllocator* allocator, const void* index, uint64_t indexLength) {
  ReleaseIndex();
  index_ = nullptr;
  indexLength_ = 0;
  flags_ &= ~(kIndexAttached | kIndexOwned);
  if (index) {
    if (!KSBinderFat::CheckBlock(index, indexLength)) return false;
    index_ = static_cast<const uint8_t*>(index);
    indexLength_ = indexLength;
    indexSize_ = RecordedSize(index_);
    flags_ |= kIndexAttached;
    return true;
  }
  uint32_t size = 0;
  if (!image_ || !GetBinder3FatSize(allocator, &size, image_, length_, false, nullptr)) return false;
  allocator = allocator ? allocator : KSGetRuntimeHeapAllocator();
  auto* block = static_cast<uint8_t*>(KSAllocateFrom(size, kIndexAlignment, allocator));
  if (!block) return false;
  KSMemoryOutputStream stream;
  if (!stream.OpenFixed(block, size) ||
      !WriteBinder3Fat(allocator, &stream, image_, length_, false, nullptr, KS_BYTE_ORDER_HOST) ||
      stream.Tell() != size) {
    KSFreeTo(block, kIndexAlignment, allocator);
    return false;
  }
  index_ = block;
  indexLength_ = size;
  indexAllocator_ = allocator;
  indexSize_ = RecordedSize(block);
  flags_ |= kIndexAttached | kIndexOwned;
  return true;
}

bool KSBinder3Reader::LoadIndex(KSKR::KSAllocator* allocator, const char16_t* indexPath) {
  ReleaseIndex();
  index_ = nullptr;
  indexLength_ = 0;
  flags_ &= ~(kIndexAttached | kIndexOwned);
  if (!indexPath) return false;
  KSFile file(indexPath, KSGetRuntimeHeapAllocator());
  const uint64_t size = file.GetSize();
  // An index is read whole in one transfer.
  if (size < BinderFat::kHeaderSize || size >= KS_IO_TRANSFER_LIMIT) return false;
  allocator = allocator ? allocator : KSGetRuntimeHeapAllocator();
  auto* block = static_cast<uint8_t*>(KSAllocateFrom(size, kIndexAlignment, allocator));
  if (!block) return false;
  KSFileInputStream stream;
  uint64_t done = 0;
  if (stream.Open(&file, false)) {
    while (done < size) {
      const int32_t got = stream.Read(block + done, size - done);
      if (got <= 0) break;
      done += static_cast<uint64_t>(got);
    }
    stream.Close();
  }
  if (done != size || !KSBinderFat::CheckBlock(block, size)) {
    KSFreeTo(block, kIndexAlignment, allocator);
    return false;
  }
  index_ = block;
  indexLength_ = size;
  indexAllocator_ = allocator;
  indexSize_ = RecordedSize(block);
  flags_ |= kIndexAttached | kIndexOwned;
  return true;
}

int64_t KSBinder3Reader::FindDirectoryHandle(const char16_t* path) const {
  if (!index_) return -1;
  if (!path) return 0;
  const KSBinderFat fat(index_, indexLength_);
  int64_t handle = 0;
  return fat.GetDirectoryHandle(path, WideLength(path), &handle) == BinderFat::kFound ? handle : 0;
}

bool KSBinder3Reader::FindNext(int64_t* handle, KSTX::KSWString* name) const {
  if (name) name->clear();
  if (!handle || !name || *handle == 0 || *handle == -1 || !index_) return false;
  const KSBinderFat fat(index_, indexLength_);
  if (fat.EnumerateNext(handle, name) == BinderFat::kFound) return true;
  name->clear();
  return false;
}

} // namespace KSIO
