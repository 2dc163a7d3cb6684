#include "engine/io/archive/bnd4/KSBinder4DecompressionDataReader.h"

#include "engine/compression/KSCompressorRegistry.h"
#include "engine/kernel/KSNew.h"

namespace KSIO {

KSBinder4DecompressionDataReader::~KSBinder4DecompressionDataReader() {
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
  if (!open_) return;
  stream_->Close();
  open_ = false;
}

bool KSBinder4DecompressionDataReader::EndIsConsistent() {
  // One more byte means the data inflates past the declared size.
  uint8_t probe = 0;
  return stream_->Read(&probe, 1) <= 0 && stream_->GetStatus() == KS_IO_OK;
}

} // namespace KSIO
