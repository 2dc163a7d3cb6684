#pragma once
#include <cstdint>
#include <istream>

#include "engine/runtime/stream/KSInputStream.h"

namespace KSSYD {

// An engine input stream over a standard input stream, which it does not
// own. The unit is char (bytes as they come) or char16_t (UTF-8 decoded to
// UTF-16; a malformed sequence becomes U+FFFD). Reads answer the bytes
// delivered and -1 at the end; asynchronous transfers are not supported.
template <class Unit> class StdIStreamAdapter : public KSIO::KSInputStream {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2, "narrow or UTF-16 units");

public:
  explicit StdIStreamAdapter(std::istream* stream) : stream_(stream) {}

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  int32_t Read(void* buffer, uint64_t size) override;
  // Whether more may come cannot be known without waiting for it: true until
  // a read has met the end.
  bool CanRead() override { return pendingLow_ != 0 || stream_->good(); }
  uint64_t GetRemaining() override { return UINT64_MAX; }
  uint64_t Skip(uint64_t count) override;
  void Close() override {}
  bool IsOpen() override { return true; }
  uint32_t GetSectorSize() override { return 0; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override {
    status_ = KSIO::KS_IO_UNSUPPORTED;
    return false;
  }
  bool ReadAsync(void*, uint64_t) override {
    status_ = KSIO::KS_IO_UNSUPPORTED;
    return false;
  }

private:
  // Up to `units` UTF-16 units into `out` (null to skip them); answers how many.
  uint64_t ReadUnits(char16_t* out, uint64_t units);

  std::istream* stream_;
  int32_t status_ = KSIO::KS_IO_OK;
  char16_t pendingLow_ = 0;
};

extern template class StdIStreamAdapter<char>;
extern template class StdIStreamAdapter<char16_t>;

} // namespace KSSYD
