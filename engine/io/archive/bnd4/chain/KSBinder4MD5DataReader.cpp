// Implements KSBinder4MD5DataReader: skips the 16-byte MD5 digest in front of an entry's stored bytes.
#include "engine/io/archive/bnd4/chain/KSBinder4MD5DataReader.h"

#include <algorithm>
#include <cstring>

#include "engine/kernel/KSMD5.h"
#include "engine/runtime/KSPanic.h"

namespace KSIO {

namespace {

constexpr uint64_t kPieceSize = 1024;

bool ReadFully(KSInputStream& stream, uint8_t* buffer, uint64_t size) {
  uint64_t got = 0;
  while (got < size) {
    const int32_t count = stream.Read(buffer + got, size - got);
    if (count <= 0 || static_cast<uint64_t>(count) > size - got) return false;
    got += static_cast<uint64_t>(count);
  }
  return true;
}

} // namespace

KSBinder4MD5DataReader::~KSBinder4MD5DataReader() { CloseOwnRange(); }

bool KSBinder4MD5DataReader::OpenOwnRange(int64_t begin, int64_t end, bool) {
  CloseOwnRange();
  KSSeekableInputStream* input = GetPrevious() ? GetPrevious()->GetStream() : nullptr;
  if (!input || end - begin <= kDigestSize) return false;
  if (!RangeFitsSource(*input, begin, end)) return false;
  SetPositionLimit(end - begin - kDigestSize);
  range_.Attach(input, begin + kDigestSize, end);
  if (!range_.Seek(0, KS_SEEK_BEGIN)) {
    CloseOwnRange();
    return false;
  }
  open_ = true;
  return true;
}

void KSBinder4MD5DataReader::CloseOwnRange() {
  if (!open_) return;
  range_.Close();
  open_ = false;
}

bool KSBinder4MD5DataReader::CheckDigest() {
  const KSBinder4EntryInfo* entry = GetEntry();
  if (!entry || !entry->HasDigest()) return false;
  KSSeekableInputStream* input = GetPrevious() ? GetPrevious()->GetStream() : nullptr;
  if (!input) KS_PANIC("Source/KSBinder4DataReader", 1721, "Parent InputStream is NULL...");
  if (!open_ || !input->Seek(0, KS_SEEK_BEGIN)) return true;
  uint8_t stored[kDigestSize];
  if (!ReadFully(*input, stored, kDigestSize)) return true;
  KSMD5Context context;
  context.Initialize();
  uint8_t piece[kPieceSize];
  uint64_t left = static_cast<uint64_t>(GetPositionLimit());
  while (left > 0) {
    const uint64_t size = std::min(left, kPieceSize);
    if (!ReadFully(*input, piece, size)) return true;
    context.Update(piece, static_cast<int32_t>(size));
    left -= size;
  }
  uint8_t computed[kDigestSize];
  context.Finish(computed);
  return std::memcmp(computed, stored, kDigestSize) != 0;
}

} // namespace KSIO
