#pragma once
// Shared pieces of the cipher tests: hex text, keys, deterministic IVs, and
// streams that misbehave the way real sources do.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compression/cipher/KSCipherKey.h"
#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/runtime/stream/KSSeekableInputStream.h"
#include "platform/os/process/Random.h"
#include "tests/support/TestAllocator.h"

namespace cipher_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text)
    out.push_back(char(*text));
  return out;
}

inline Bytes Sequence(size_t size, uint8_t start = 0) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i)
    out[i] = uint8_t(start + i * 7);
  return out;
}

// A key over caller bytes, made without any allocator.
class FixedKey : public KSCR::KSCipherKey {
public:
  explicit FixedKey(Bytes bytes) : bytes_(std::move(bytes)) {}
  const uint8_t* GetData() const override { return bytes_.data(); }
  uint64_t GetSize() const override { return bytes_.size(); }

private:
  Bytes bytes_;
};

// Destroys a cipher object made on a TestAllocator and gives its block back
// there, so the allocator's live count shows leaks.
template <class T> void DestroyOn(T* object, TestAllocator& allocator) {
  if (!object) return;
  void* block = dynamic_cast<void*>(object);
  object->~T();
  allocator.Free(block);
}

// Random bytes as a counter: IVs differ call by call and repeat run by run.
class ScopedCountingRandom {
public:
  explicit ScopedCountingRandom(bool fail = false) : fail_(fail) { platform::os::SetRandomSource(&Fill, this); }
  ~ScopedCountingRandom() { platform::os::SetRandomSource(nullptr, nullptr); }
  ScopedCountingRandom(const ScopedCountingRandom&) = delete;
  ScopedCountingRandom& operator=(const ScopedCountingRandom&) = delete;

  uint32_t calls = 0;

private:
  static bool Fill(void* buffer, size_t size, void* context) {
    auto* self = static_cast<ScopedCountingRandom*>(context);
    if (self->fail_) return false;
    ++self->calls;
    for (size_t i = 0; i < size; ++i)
      static_cast<uint8_t*>(buffer)[i] = uint8_t(self->calls * 31 + i);
    return true;
  }
  bool fail_;
};

// A seekable source over bytes that hands out at most `chunk` bytes a read,
// answers `endValue` at the end, can fail once it reaches `failAt`, and can
// overstate its counts like a broken stream.
class PieceSource : public KSIO::KSSeekableInputStream {
public:
  explicit PieceSource(Bytes data, uint64_t chunk = UINT64_MAX) : data_(std::move(data)), chunk_(chunk) {}

  int32_t endValue = -1;
  uint64_t failAt = UINT64_MAX; // reads at or after this offset fail with -21
  int32_t overstate = 0;        // added to every positive count
  uint32_t reads = 0;
  uint64_t largestAsk = 0;
  bool closed = false;

  void Append(const Bytes& more) { data_.insert(data_.end(), more.begin(), more.end()); }
  uint64_t Position() const { return position_; }

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  int32_t Read(void* buffer, uint64_t size) override {
    ++reads;
    largestAsk = std::max(largestAsk, size);
    if (closed) return -1;
    if (position_ >= failAt) {
      status_ = -21;
      return -21;
    }
    uint64_t n = std::min({size, chunk_, uint64_t(data_.size()) - position_});
    if (failAt != UINT64_MAX) n = std::min(n, failAt - position_);
    if (n == 0) return endValue;
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return int32_t(n) + overstate;
  }
  bool CanRead() override { return !closed && position_ < data_.size(); }
  uint64_t GetRemaining() override { return data_.size() - position_; }
  uint64_t Skip(uint64_t count) override {
    const uint64_t n = std::min(count, uint64_t(data_.size()) - position_);
    position_ += n;
    return n;
  }
  void Close() override { closed = true; }
  bool IsOpen() override { return !closed; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool ReadAsync(void*, uint64_t) override { return false; }
  bool Seek(int64_t offset, int32_t origin) override {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : int64_t(data_.size());
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(data_.size())) return false;
    position_ = uint64_t(target);
    return true;
  }
  uint64_t Tell() override { return position_; }
  bool IsEOF() override { return position_ >= data_.size(); }

private:
  Bytes data_;
  uint64_t chunk_;
  uint64_t position_ = 0;
  int32_t status_ = 0;
};

// Collects what is written and the size of every write; can be told to take
// only part of the next writes.
class Sink : public KSIO::KSOutputStream {
public:
  Bytes data;
  std::vector<uint64_t> writes;
  uint64_t acceptLimit = UINT64_MAX; // most bytes one write takes
  uint32_t flushes = 0;
  bool closed = false;

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  uint64_t Write(const void* bytes, uint64_t size) override {
    writes.push_back(size);
    const uint64_t n = std::min(size, acceptLimit);
    data.insert(data.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    status_ = n < size ? -12 : 0;
    return n;
  }
  uint64_t GetWritableSize() override { return acceptLimit; }
  void Close() override { closed = true; }
  void Flush() override { ++flushes; }
  bool IsOpen() override { return !closed; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool WriteAsync(const void*, uint64_t) override { return false; }

private:
  int32_t status_ = 0;
};

} // namespace cipher_test
