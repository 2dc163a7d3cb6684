#pragma once
// Gives a synchronous input stream the asynchronous half of the interface:
// an asynchronous read completes at once, so callers keep one code path for
// every stream.
#include "engine/runtime/stream/KSInputStream.h"

namespace KSIO {

namespace detail {
// The shared rules: the read runs at once and its count (never below 0) is
// kept for the next poll, which fails while that count is 0.
bool PseudoReadAsync(KSInputStream& stream, int32_t& lastCount, void* buffer, uint64_t size);
bool PseudoWaitAsync(int64_t lastCount, uint64_t* pending, uint64_t* transferred);
} // namespace detail

class KSPseudoAsyncInputStream : public KSInputStream {
public:
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override {
    return detail::PseudoWaitAsync(lastAsyncCount_, pending, transferred);
  }
  bool ReadAsync(void* buffer, uint64_t size) override {
    return detail::PseudoReadAsync(*this, lastAsyncCount_, buffer, size);
  }

protected:
  void ClearAsyncCount() { lastAsyncCount_ = 0; }

private:
  int32_t lastAsyncCount_ = 0;
};

} // namespace KSIO
