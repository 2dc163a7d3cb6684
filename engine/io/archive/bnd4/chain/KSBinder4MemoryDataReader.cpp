// Implements KSBinder4MemoryDataReader: the head of the chain for an archive held in memory.
#include "engine/io/archive/bnd4/chain/KSBinder4MemoryDataReader.h"

namespace KSIO {

KSBinder4MemoryDataReader::KSBinder4MemoryDataReader(KSSeekableInputStream* stream, KSKR::KSAllocator* allocator)
    : KSBinder4DataReaderBase(allocator), source_(stream) {}

KSBinder4MemoryDataReader::KSBinder4MemoryDataReader(const void* data, uint64_t size, KSKR::KSAllocator* allocator)
    : KSBinder4DataReaderBase(allocator), source_(&ownStream_), data_(data), size_(size), ownsStream_(true) {}

KSBinder4MemoryDataReader::~KSBinder4MemoryDataReader() {
  CloseEntry();
  CloseOwnRange();
}

KSSeekableInputStream* KSBinder4MemoryDataReader::GetStream() { return open_ ? &range_ : nullptr; }

bool KSBinder4MemoryDataReader::OpenOwnRange(int64_t begin, int64_t end, bool) {
  CloseOwnRange();
  if (ownsStream_) {
    if (!data_ || size_ >= KS_IO_TRANSFER_LIMIT || !ownStream_.Open(data_, size_)) return false;
  }
  if (!source_ || !source_->IsOpen() || !RangeFitsSource(*source_, begin, end) || !RangeMatchesEntry(begin, end)) {
    if (ownsStream_) ownStream_.Close();
    return false;
  }
  SetPositionLimit(end - begin);
  open_ = true;
  // An empty entry has no window; its reads end at once.
  if (begin == end) return true;
  range_.Attach(source_, begin, end);
  return range_.Seek(0, KS_SEEK_BEGIN);
}

void KSBinder4MemoryDataReader::CloseOwnRange() {
  if (!open_) return;
  range_.Close();
  if (ownsStream_) ownStream_.Close();
  open_ = false;
}

} // namespace KSIO
