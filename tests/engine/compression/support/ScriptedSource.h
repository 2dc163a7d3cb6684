#pragma once
// An input stream over a byte block whose behaviour a test sets: reads of at
// most a few bytes, a read error after some bytes, 0 instead of -1 at the
// end, and a count of seeks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"
#include "engine/runtime/stream/KSSeekableInputStream.h"

namespace dcxtest {

class ScriptedSource : public KSIO::KSSeekableInputStream {
public:
  explicit ScriptedSource(std::vector<uint8_t> data) : data_(std::move(data)) {}

  size_t maxRead = SIZE_MAX;
  size_t failAt = SIZE_MAX;    // reads reaching this position fail
  int32_t failStatus = -21;    // the status a failure leaves
  bool zeroAtEnd = false;      // answer 0 rather than -1 at the end
  size_t available = SIZE_MAX; // bytes delivered so far; reads wait (0) beyond
  int seeks = 0;

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  int32_t Read(void* buffer, uint64_t size) override {
    if (!open_) return -1;
    if (position_ >= failAt) {
      status_ = failStatus;
      return -1;
    }
    if (position_ >= End()) return zeroAtEnd || End() < data_.size() ? 0 : -1;
    size_t n = std::min<size_t>({size, maxRead, End() - position_, failAt - position_});
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
  }
  bool CanRead() override { return open_ && position_ < End(); }
  uint64_t GetRemaining() override { return End() - position_; }
  uint64_t Skip(uint64_t count) override {
    const size_t n = std::min<size_t>(count, End() - position_);
    position_ += n;
    return n;
  }
  void Close() override { open_ = false; }
  bool IsOpen() override { return open_; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool ReadAsync(void*, uint64_t) override { return false; }
  bool Seek(int64_t offset, int32_t origin) override {
    ++seeks;
    if (origin != 0 || offset < 0) return false;
    position_ = std::min<size_t>(static_cast<size_t>(offset), data_.size());
    return true;
  }
  uint64_t Tell() override { return position_; }
  bool IsEOF() override { return position_ >= data_.size(); }

private:
  size_t End() const { return std::min(available, data_.size()); }

  std::vector<uint8_t> data_;
  size_t position_ = 0;
  bool open_ = true;
  int32_t status_ = 0;
};

} // namespace dcxtest
