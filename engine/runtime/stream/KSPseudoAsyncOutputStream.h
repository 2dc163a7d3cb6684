#pragma once
// The output twin of KSPseudoAsyncInputStream.
#include "engine/runtime/stream/KSOutputStream.h"

namespace KSIO {

namespace detail {
bool PseudoWriteAsync(KSOutputStream& stream, uint64_t& lastCount, const void* data, uint64_t size);
// Fails also without a place for the pending count.
bool PseudoWaitWrite(uint64_t lastCount, uint64_t* pending, uint64_t* transferred);
} // namespace detail

class KSPseudoAsyncOutputStream : public KSOutputStream {
public:
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override {
    return detail::PseudoWaitWrite(lastAsyncCount_, pending, transferred);
  }
  bool WriteAsync(const void* data, uint64_t size) override {
    return detail::PseudoWriteAsync(*this, lastAsyncCount_, data, size);
  }

protected:
  void ClearAsyncCount() { lastAsyncCount_ = 0; }

private:
  uint64_t lastAsyncCount_ = 0;
};

} // namespace KSIO
