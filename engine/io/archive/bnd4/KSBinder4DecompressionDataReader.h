#pragma once
#include "engine/compression/KSSeekableDecompressionStream.h"
#include "engine/io/archive/bnd4/KSBinder4DataReaderBase.h"

namespace KSIO {

// Inflates a compressed entry (one deflate stream) to exactly the
// uncompressed size the entry declares: data that ends early, goes on past
// that size or does not decode is an error.
class KSBinder4DecompressionDataReader : public KSBinder4DataReaderBase {
public:
  explicit KSBinder4DecompressionDataReader(KSKR::KSAllocator* allocator) : KSBinder4DataReaderBase(allocator) {}
  ~KSBinder4DecompressionDataReader() override;

  // Makes the decompression stream for a compressed entry.
  bool OpenEntry(const KSBinder4EntryInfo* entry) override;
  void CloseEntry() override;
  KSSeekableInputStream* GetStream() override { return open_ ? stream_ : nullptr; }
  bool TakesOpenRange() const override { return true; }
  bool TakesCloseRange() const override { return true; }

protected:
  bool OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) override;
  void CloseOwnRange() override;
  bool EndIsConsistent() override;

private:
  void DestroyStream();

  KSCM::KSSeekableDecompressionStream* stream_ = nullptr;
  bool open_ = false;
};

} // namespace KSIO
