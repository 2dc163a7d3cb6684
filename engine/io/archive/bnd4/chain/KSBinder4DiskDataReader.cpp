// Implements KSBinder4DiskDataReader: the head of the chain for an archive whose data lies in a file.
#include "engine/io/archive/bnd4/chain/KSBinder4DiskDataReader.h"

namespace KSIO {

KSBinder4DiskDataReader::KSBinder4DiskDataReader(const char16_t* path, KSKR::KSAllocator* allocator)
    : KSBinder4DataReaderBase(allocator), file_(path, allocator) {}

KSBinder4DiskDataReader::KSBinder4DiskDataReader(const KSFile& file, KSKR::KSAllocator* allocator)
    : KSBinder4DataReaderBase(allocator), file_(file) {}

KSBinder4DiskDataReader::~KSBinder4DiskDataReader() {
  CloseEntry();
  CloseOwnRange();
}

bool KSBinder4DiskDataReader::OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) {
  CloseOwnRange();
  if (!input_.Open(&file_, asynchronous)) return false;
  if (!RangeFitsSource(input_, begin, end) || !RangeMatchesEntry(begin, end)) {
    input_.Close();
    return false;
  }
  SetPositionLimit(end - begin);
  open_ = true;
  // An empty entry has no window; its reads end at once.
  if (begin == end) return true;
  range_.Attach(&input_, begin, end);
  if (range_.Seek(0, KS_SEEK_BEGIN)) return true;
  CloseOwnRange();
  return false;
}

void KSBinder4DiskDataReader::CloseOwnRange() {
  if (!open_) return;
  range_.Close();
  input_.Close();
  open_ = false;
}

} // namespace KSIO
