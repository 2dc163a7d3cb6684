// Feeds arbitrary bytes to the cipher framework's readers: the "CIP" header
// check of every service, the transformation-text parser, the decryption
// streams (plain and seekable, over a source that delivers odd pieces) and
// the whole-buffer decrypter. Accepted headers also round-trip the data
// through an encryption stream. Any crash, sanitizer report or broken
// invariant stops the process.
//
// Input: 32 header bytes, then
//   byte 32 key length (0-255), byte 33 flags (bit 0 seekable; bits 1-3 read
//   size; bits 4-5 source piece size), byte 34 text length n, n text bytes,
//   byte 35+n destination size for the whole-buffer decrypter, then the
//   enciphered bytes (also the seek targets of the seekable stream).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compression/cipher/AES/KSAESCipherSPI.h"
#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/compression/cipher/Null/KSNullCipherSPI.h"
#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "cipher_header: %s\n", what);
  std::abort();
}

class FixedKey : public KSCR::KSCipherKey {
public:
  explicit FixedKey(size_t size) : bytes_(size) {
    for (size_t i = 0; i < size; ++i)
      bytes_[i] = uint8_t(i * 13 + 1);
  }
  const uint8_t* GetData() const override { return bytes_.data(); }
  uint64_t GetSize() const override { return bytes_.size(); }

private:
  std::vector<uint8_t> bytes_;
};

// A seekable source that hands out at most `piece` bytes a read.
class PieceSource : public KSIO::KSSeekableInputStream {
public:
  PieceSource(const uint8_t* data, size_t size, uint64_t piece) : data_(data), size_(size), piece_(piece) {}
  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return 0; }
  int32_t Read(void* buffer, uint64_t size) override {
    const uint64_t n = std::min({size, piece_, uint64_t(size_) - position_});
    if (n == 0) return -1;
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return int32_t(n);
  }
  bool CanRead() override { return position_ < size_; }
  uint64_t GetRemaining() override { return size_ - position_; }
  uint64_t Skip(uint64_t count) override {
    const uint64_t n = std::min(count, uint64_t(size_) - position_);
    position_ += n;
    return n;
  }
  void Close() override {}
  bool IsOpen() override { return true; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool ReadAsync(void*, uint64_t) override { return false; }
  bool Seek(int64_t offset, int32_t origin) override {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : int64_t(size_);
    if (offset < -base || offset > int64_t(size_) - base) return false;
    position_ = uint64_t(base + offset);
    return true;
  }
  uint64_t Tell() override { return position_; }
  bool IsEOF() override { return position_ >= size_; }

private:
  const uint8_t* data_;
  size_t size_;
  uint64_t piece_;
  uint64_t position_ = 0;
};

class VectorSink : public KSIO::KSOutputStream {
public:
  std::vector<uint8_t> data;
  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return 0; }
  uint64_t Write(const void* bytes, uint64_t size) override {
    data.insert(data.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    return size;
  }
  uint64_t GetWritableSize() override { return UINT64_MAX; }
  void Close() override {}
  void Flush() override {}
  bool IsOpen() override { return true; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool WriteAsync(const void*, uint64_t) override { return false; }
};

constexpr uint64_t kReadSizes[8] = {1, 5, 16, 17, 100, 4096, 65536, 0x100000000ull};
constexpr uint64_t kPieces[4] = {3, 16, 100, UINT64_MAX};

std::vector<uint8_t> DrainStream(KSIO::KSInputStream& stream, uint64_t readSize, size_t limit) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(std::min<uint64_t>(readSize, limit + 32));
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t got = stream.Read(buffer.data(), readSize);
    if (got < 0) break;
    Check(uint64_t(got) <= readSize, "read returned more than asked");
    Check(uint64_t(got) <= buffer.size(), "read wrote past the data there is");
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    Check(out.size() <= limit, "more plaintext than ciphertext");
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 36) return 0;
  KSCR::KSCipherHeader header;
  std::memcpy(&header, data, sizeof header);
  const FixedKey key(data[32]);
  const uint8_t flags = data[33];
  const size_t textLength = std::min<size_t>(data[34], size - 36);
  const std::string text(reinterpret_cast<const char*>(data + 35), textLength);
  const size_t destinationSize = data[35 + textLength];
  const uint8_t* payload = data + 36 + textLength;
  const size_t payloadSize = size - 36 - textLength;

  // Transformation texts never crash the parsers, and built headers are
  // accepted by the service that built them.
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  for (KSCR::KSCipherSPI* spi : {static_cast<KSCR::KSCipherSPI*>(KSCR::KSAESCipherSPI::GetInstance()),
                                 static_cast<KSCR::KSCipherSPI*>(KSCR::KSNullCipherSPI::GetInstance())}) {
    KSCR::KSCipherHeader* built = spi->CreateHeader(text.c_str(), heap);
    if (!built) continue;
    KSCR::KSDecrypter* decrypter = spi->CreateDecrypter(built, &key, heap);
    Check(decrypter != nullptr, "a built header was refused by its own service");
    KSDeleteObject(decrypter);
    KSDelete(built);
  }

  const uint64_t readSize = kReadSizes[(flags >> 1) & 7];
  PieceSource source(payload, payloadSize, kPieces[(flags >> 4) & 3]);
  if (flags & 1) {
    KSCR::KSSeekableDecryptionStream* stream = KSCR::CreateSeekableDecryptionStream(&header, &key, heap);
    if (stream && stream->Open(&source)) {
      std::vector<uint8_t> buffer(64);
      for (size_t i = 0; i + 1 < payloadSize && i < 16; i += 2) {
        const int64_t target = payload[i] | (payload[i + 1] << 8);
        if (stream->Seek(target, KSIO::KS_SEEK_BEGIN)) {
          if (target - target % 16 + 32 <= int64_t(payloadSize))
            Check(stream->Tell() == uint64_t(target), "seek missed");
          const int32_t got = stream->Read(buffer.data(), buffer.size());
          Check(got <= int32_t(buffer.size()), "read returned more than asked");
        }
      }
    }
    KSDeleteObject(stream);
  } else {
    KSCR::KSDecryptionStream* stream = KSCR::CreateDecryptionStream(&header, &key, heap);
    if (stream && stream->Open(&source)) {
      const uint64_t remaining = stream->GetRemaining();
      const std::vector<uint8_t> plain = DrainStream(*stream, readSize, payloadSize);
      if (stream->IsOpen()) Check(plain.size() == remaining, "remaining count disagrees with what was read");
    }
    KSDeleteObject(stream);
  }

  // Whole-buffer decryption never writes beyond its destination.
  KSCR::KSDecrypter* decrypter = KSCR::CreateDecrypter(&header, &key, heap);
  if (decrypter) {
    std::vector<uint8_t> out(destinationSize + 1, 0xA5);
    decrypter->Decrypt(out.data(), destinationSize, payload, payloadSize);
    Check(out[destinationSize] == 0xA5, "decrypter wrote past its destination");
    KSDeleteObject(decrypter);
  }

  // What an accepted header enciphers, it deciphers again.
  KSCR::KSEncryptionStream* encryption = KSCR::CreateEncryptionStream(&header, &key, heap);
  if (encryption && payloadSize > 0) {
    VectorSink sink;
    Check(encryption->Open(&sink), "open refused a good sink");
    const bool accepted = encryption->Write(payload, payloadSize) == payloadSize;
    encryption->Close();
    KSCR::KSDecryptionStream* decryption = KSCR::CreateDecryptionStream(&header, &key, heap);
    if (accepted && decryption) {
      PieceSource sealed(sink.data.data(), sink.data.size(), kPieces[(flags >> 4) & 3]);
      Check(decryption->Open(&sealed), "open refused a good source");
      const std::vector<uint8_t> back = DrainStream(*decryption, readSize, sink.data.size());
      Check(back.size() >= payloadSize && std::equal(payload, payload + payloadSize, back.begin()),
            "round trip changed the data");
      decryption->Close();
    }
    KSDeleteObject(decryption);
  }
  KSDeleteObject(encryption);
  return 0;
}
