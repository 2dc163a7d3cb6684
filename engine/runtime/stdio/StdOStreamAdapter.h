#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/runtime/stream/KSOutputStream.h"

namespace KSSYD {

// Appends UTF-16 units to UTF-8 text. A surrogate pair becomes one
// character, also when it is split between two calls (the high half waits in
// *pendingHigh, 0 when none); a surrogate without its partner becomes U+FFFD.
void AppendUTF16AsUTF8(std::string& out, char16_t* pendingHigh, const char16_t* units, size_t count);

// An engine output stream over a standard output stream, which it does not
// own. The unit is char (bytes pass unchanged) or char16_t (size / 2 UTF-16
// units, written as UTF-8). Writes answer the size given whatever the
// standard stream did; asynchronous transfers are not supported.
template <class Unit> class StdOStreamAdapter : public KSIO::KSOutputStream {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2, "narrow or UTF-16 units");

public:
  explicit StdOStreamAdapter(std::ostream* stream) : stream_(stream) {}

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  uint64_t Write(const void* data, uint64_t size) override;
  uint64_t GetWritableSize() override { return UINT64_MAX; }
  void Close() override {}
  void Flush() override { stream_->flush(); }
  bool IsOpen() override { return true; }
  uint32_t GetSectorSize() override { return 0; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override {
    status_ = KSIO::KS_IO_UNSUPPORTED;
    return false;
  }
  bool WriteAsync(const void*, uint64_t) override {
    status_ = KSIO::KS_IO_UNSUPPORTED;
    return false;
  }

private:
  std::ostream* stream_;
  int32_t status_ = KSIO::KS_IO_OK;
  char16_t pendingHigh_ = 0;
};

extern template class StdOStreamAdapter<char>;
extern template class StdOStreamAdapter<char16_t>;

} // namespace KSSYD
