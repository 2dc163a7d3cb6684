#pragma once
// The zlib glue every deflate stream shares: zlib's memory comes from the
// stream's engine allocator, never from the process heap.
#include <zlib.h>

#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::Zlib {

// zlib's allocation hook: items × size bytes from the allocator passed as
// zlib's opaque pointer. A product beyond 32 bits is refused rather than
// wrapped into a smaller block.
voidpf ZlibAlloc(voidpf opaque, uInt items, uInt size);
void ZlibFree(voidpf opaque, voidpf block);

// Installs the hooks with the allocator in a stream record.
inline void BindAllocator(z_stream& stream, KSKR::KSAllocator* allocator) {
  stream.zalloc = ZlibAlloc;
  stream.zfree = ZlibFree;
  stream.opaque = allocator;
}

// The decoder both zlib decompression streams drive: zlib's state and the
// input buffer, made on the stream's allocator once and kept from one
// container to the next, so that a reopened stream only resets them.
class InflateCore {
public:
  // How a pass ended.
  enum class End {
    OutputFull,  // the output has no room left
    NoInput,     // the source has nothing for now
    InputEnded,  // the source answered its end (or refused more)
    StreamEnded, // the deflate stream's end was decoded
    Stalled,     // zlib could make no progress with what it holds
    Damaged,     // the data cannot be decoded
  };

  explicit InflateCore(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~InflateCore();
  InflateCore(const InflateCore&) = delete;
  InflateCore& operator=(const InflateCore&) = delete;

  // The input buffer, made at the first call; false when it cannot be.
  bool ReserveInput(uint32_t size);
  // Readies the decoder for new data of the window kind (negative: raw
  // deflate), resetting it when it already runs.
  bool Start(int32_t windowBits);
  // Drops input not yet decoded, as when the source is moved.
  void DropInput() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
  }
  z_stream& Stream() { return stream_; }
  uint32_t PendingInput() const { return stream_.avail_in; }

  // Decodes into the output, pulling input through pull(buffer) whenever
  // zlib has none: pull answers the bytes it put in the buffer, 0 when the
  // source has nothing for now, or a negative count at its end. With
  // yieldEach the thread gives way after every decoded step.
  template <class Pull> End Decode(uint8_t* out, uint32_t size, Pull pull, bool yieldEach);

private:
  static void Yield();

  KSKR::KSAllocator* allocator_;
  z_stream stream_{};
  bool started_ = false;
  int32_t windowBits_ = 0;
  uint8_t* input_ = nullptr;
};

template <class Pull> InflateCore::End InflateCore::Decode(uint8_t* out, uint32_t size, Pull pull, bool yieldEach) {
  stream_.next_out = out;
  stream_.avail_out = size;
  End end;
  for (;;) {
    if (stream_.avail_in == 0) {
      const int32_t count = pull(input_);
      if (count <= 0) {
        end = count < 0 ? End::InputEnded : End::NoInput;
        break;
      }
      stream_.next_in = input_;
      stream_.avail_in = static_cast<uInt>(count);
    }
    const int result = inflate(&stream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      end = End::StreamEnded;
      break;
    }
    if (result != Z_OK) {
      end = result == Z_BUF_ERROR ? End::Stalled : End::Damaged;
      break;
    }
    if (yieldEach) Yield();
    if (stream_.avail_out == 0) {
      end = End::OutputFull;
      break;
    }
  }
  stream_.next_out = nullptr;
  stream_.avail_out = 0;
  return end;
}

// Skips by reading into a scratch buffer: read(buffer, size) is the stream's
// own Read. Answers the bytes skipped before the data ended or paused.
template <class ReadFn> uint64_t SkipByReading(uint64_t count, ReadFn read) {
  uint8_t scratch[4096];
  uint64_t skipped = 0;
  while (skipped < count) {
    const int32_t got = read(scratch, count - skipped < sizeof scratch ? count - skipped : sizeof scratch);
    if (got <= 0) break;
    skipped += static_cast<uint64_t>(got);
  }
  return skipped;
}

// Decodes a whole zlib-wrapped deflate stream held in memory into a buffer
// that takes all of its output, in one pass (libdeflate's decoder, several
// times zlib's speed on a whole buffer). True only for a stream that decodes
// completely, its check included, with a 32 KiB window in its header: with a
// smaller one zlib refuses distances that reach past the window, so only the
// full window gives zlib's answer on every input. *used gets the compressed
// bytes the stream took (bytes after it stay unread), *made the plain bytes.
// On false nothing is known and the caller decodes with zlib.
bool InflateWhole(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize, uint64_t* used, uint64_t* made);

// The name of a zlib result code, for diagnostics; any other code stops the
// program.
const char16_t* GetZlibResultName(int32_t code);

} // namespace KSCM::Zlib
