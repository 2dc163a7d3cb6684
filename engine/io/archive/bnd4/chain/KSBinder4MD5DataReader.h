#pragma once
// Declares KSBinder4MD5DataReader: skips the 16-byte MD5 digest in front of an entry's stored bytes.
#include "engine/io/archive/bnd4/chain/KSBinder4DataReaderBase.h"

namespace KSIO {

// Skips the 16-byte MD5 digest in front of an entry's stored bytes and
// checks it against the bytes that follow.
class KSBinder4MD5DataReader : public KSBinder4DataReaderBase {
public:
  static constexpr int64_t kDigestSize = 16;

  explicit KSBinder4MD5DataReader(KSKR::KSAllocator* allocator) : KSBinder4DataReaderBase(allocator) {}
  ~KSBinder4MD5DataReader() override;

  KSSeekableInputStream* GetStream() override { return open_ ? &range_ : nullptr; }
  bool TakesOpenRange() const override { return true; }
  bool TakesCloseRange() const override { return true; }
  bool IsDigestStage() const override { return true; }

protected:
  // The input must hold the digest and at least one byte of data.
  bool OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) override;
  void CloseOwnRange() override;
  bool CheckDigest() override;

private:
  bool open_ = false;
};

} // namespace KSIO
