// Feeds the input as the stored bytes of one BND4 entry through the reader
// chain the archive operator builds for it: a memory head, then the digest,
// cipher and decompression stages its flags ask for. Reads run to the end in
// small pieces, with seeks and reads past the end, decoded and raw. Stops the
// process when the chain breaks one of its promises: no read hands out more
// than asked, a position never passes its stage's output size, raw reads and
// entries without layers give back exactly the stored bytes, a digest-only
// entry gives the bytes after its digest, inflation never passes the
// declared size, and the digest check agrees with the digest. Damaged bytes
// must end in an error (-1 or a refused open), never in a crash.
//
// Input: 1 byte of entry flags (0x10 digest, 0x20 encrypted, 0x80
// compressed; the others ignored); 1 byte of options (bit 0: open raw; bit 1:
// the head reads a caller's stream; bits 2-4: read piece size; bits 5-6: the
// key: the fixed 16 bytes, none, 7 bytes, 32 bytes); 4 bytes, little-endian,
// the declared uncompressed size; the stored bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/io/archive/bnd4/chain/KSBinder4CipherDataReader.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DecompressionDataReader.h"
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/chain/KSBinder4MD5DataReader.h"
#include "engine/io/archive/bnd4/chain/KSBinder4MemoryDataReader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/kernel/KSMD5.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

// The seeds encrypt with the first 16 bytes of this text.
constexpr char kKey[] = "0123456789abcdef0123456789ABCDEF";
constexpr uint32_t kKeyLengths[] = {16, 0, 7, 32};

constexpr uint8_t kDigest = 0x10;
constexpr uint8_t kEncrypted = 0x20;
constexpr uint8_t kCompressed = 0x80;
constexpr uint8_t kPresent = 0x40;

// One record, the uncompressed-size field and no names: the fields end at
// 28, the data starts at the next 16-byte boundary.
constexpr uint64_t kRecord = 64;
constexpr uint64_t kStride = 28;
constexpr uint64_t kDataStart = 96;

// Inflation may grow the input a thousandfold; reading stops here.
constexpr uint64_t kMaxOutput = 1u << 20;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bnd4 chain promise broken: %s\n", what);
  std::abort();
}

void Put(uint8_t* at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// An image of exactly its size, so reads outside it are seen by the sanitizers.
std::vector<uint8_t> MakeImage(uint8_t flags, uint32_t declared, const uint8_t* stored, uint64_t size) {
  std::vector<uint8_t> image(kDataStart + size);
  std::memcpy(image.data(), "BND4", 4);
  Put(&image[8], 0x10000, 4);
  Put(&image[12], 1, 4);
  Put(&image[16], 0x40, 8);
  std::memcpy(&image[0x18], "07D7R6\0\0", 8);
  Put(&image[0x20], kStride, 8);
  Put(&image[0x28], kRecord + kStride, 8);
  image[0x31] = 0x04;
  image[kRecord] = flags;
  Put(&image[kRecord + 8], size, 8);
  Put(&image[kRecord + 16], declared, 8);
  Put(&image[kRecord + 24], kDataStart, 4);
  if (size) std::memcpy(&image[kDataStart], stored, size);
  image.shrink_to_fit();
  return image;
}

struct Chain {
  std::unique_ptr<KSIO::KSBinder4DataReaderBase> head;
  std::unique_ptr<KSIO::KSBinder4MD5DataReader> md5;
  std::unique_ptr<KSIO::KSBinder4CipherDataReader> cipher;
  std::unique_ptr<KSIO::KSBinder4DecompressionDataReader> inflate;

  ~Chain() {
    if (head) head->CloseEntry();
  }
};

// Reads to the end; the bytes must be `expected` when it is given, and no
// more than `most` otherwise.
uint64_t ReadRest(KSIO::KSBinder4DataReaderBase& head, uint32_t piece, const uint8_t* expected, uint64_t expectedSize,
                  uint64_t most) {
  uint8_t buffer[64];
  uint64_t total = 0;
  for (int step = 0; total < kMaxOutput && step < 1 << 17; ++step) {
    const int32_t count = head.Read(buffer, piece);
    if (count > static_cast<int32_t>(piece) || count < -1) Fail("a read beyond what was asked");
    KSIO::KSBinder4DataReaderBase* serving = head.GetServingStage();
    if (serving->GetPosition() < 0 || serving->GetPosition() > serving->GetPositionLimit())
      Fail("a position outside the output");
    if (count <= 0) break;
    if (expected && (total + static_cast<uint64_t>(count) > expectedSize ||
                     std::memcmp(buffer, expected + total, static_cast<size_t>(count)) != 0))
      Fail("bytes that are not the stored ones");
    total += static_cast<uint64_t>(count);
    if (total > most) Fail("more bytes than the entry can hold");
  }
  if (expected && total != expectedSize && total < kMaxOutput) Fail("an entry read short");
  return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 6) return 0;
  const uint8_t flags = static_cast<uint8_t>((input[0] & (kDigest | kEncrypted | kCompressed)) | kPresent);
  const uint8_t options = input[1];
  uint32_t declared;
  std::memcpy(&declared, input + 2, sizeof declared);
  const uint8_t* stored = input + 6;
  const uint64_t storedSize = size - 6;
  const std::vector<uint8_t> image = MakeImage(flags, declared, stored, storedSize);
  const bool raw = (options & 1) != 0;
  const uint32_t piece = 1u + ((options >> 2) & 7u) * 9u;
  const uint32_t keyLength = kKeyLengths[(options >> 5) & 3u];

  KSKR::KSAllocator* allocator = KSGetRuntimeHeapAllocator();
  const KSIO::KSBinder4EntryInfo entry(image.data(), image.size(), 0);
  if (!entry.IsValid() || entry.GetData() == nullptr) Fail("the composed entry");

  KSIO::KSMemoryInputStream callerStream;
  const bool callerHead = (options & 2) != 0;
  Chain chain;
  if (callerHead)
    chain.head = std::make_unique<KSIO::KSBinder4MemoryDataReader>(&callerStream, allocator);
  else
    chain.head = std::make_unique<KSIO::KSBinder4MemoryDataReader>(image.data(), image.size(), allocator);
  if (flags & kDigest) chain.md5 = std::make_unique<KSIO::KSBinder4MD5DataReader>(allocator);
  if (flags & kEncrypted) chain.cipher = std::make_unique<KSIO::KSBinder4CipherDataReader>(kKey, keyLength, allocator);
  if (flags & kCompressed) chain.inflate = std::make_unique<KSIO::KSBinder4DecompressionDataReader>(allocator);
  KSIO::KSBinder4DataReaderBase* afterDigest =
      chain.cipher ? static_cast<KSIO::KSBinder4DataReaderBase*>(chain.cipher.get()) : chain.inflate.get();
  if (chain.cipher && chain.inflate) chain.cipher->SetNext(chain.inflate.get());
  if (chain.md5) chain.md5->SetNext(afterDigest);
  chain.head->SetNext(chain.md5 ? chain.md5.get() : afterDigest);
  if (!chain.head->OpenEntry(&entry)) return 0;

  if (callerHead) callerStream.Open(image.data(), image.size());
  const bool differs = chain.head->VerifyDigest();
  if ((flags & kDigest) && storedSize > KSIO::KSBinder4MD5DataReader::kDigestSize) {
    uint8_t digest[KS_MD5_DIGEST_SIZE];
    KSComputeMD5(digest, stored + KS_MD5_DIGEST_SIZE, static_cast<int32_t>(storedSize - KS_MD5_DIGEST_SIZE));
    if (differs != (std::memcmp(digest, stored, KS_MD5_DIGEST_SIZE) != 0)) Fail("the digest check is wrong");
  }

  // Raw reads and entries without layers serve the stored bytes; a digest
  // alone hides the 16 bytes in front.
  const uint8_t* expected = nullptr;
  uint64_t expectedSize = 0;
  if (raw || !(flags & (kDigest | kEncrypted | kCompressed))) {
    expected = stored;
    expectedSize = storedSize;
  } else if (flags == (kDigest | kPresent) && storedSize >= KS_MD5_DIGEST_SIZE) {
    expected = stored + KS_MD5_DIGEST_SIZE;
    expectedSize = storedSize - KS_MD5_DIGEST_SIZE;
  }
  const uint64_t most = raw || !(flags & kCompressed) ? storedSize : declared;

  if (callerHead) callerStream.Open(image.data(), image.size());
  const int64_t begin = static_cast<int64_t>(kDataStart);
  if (!chain.head->OpenRange(begin, begin + static_cast<int64_t>(storedSize), false, raw)) {
    if (expected && expectedSize > 0 && (raw || flags == kPresent)) Fail("a plain range refused");
    return 0;
  }
  ReadRest(*chain.head, piece, expected, expectedSize, most);
  uint8_t byte;
  if (chain.head->Read(&byte, 1) > 0 && expected) Fail("a byte past the end");
  (void)chain.head->Read(&byte, 0);
  for (const int64_t offset : {int64_t{5}, int64_t{-3}, INT64_MAX, INT64_MIN, int64_t{0}}) {
    for (int32_t whence = 0; whence <= 3; ++whence) {
      if (chain.head->SeekServing(offset, whence)) {
        KSIO::KSBinder4DataReaderBase* serving = chain.head->GetServingStage();
        if (serving->GetPosition() < 0 || serving->GetPosition() > serving->GetPositionLimit())
          Fail("a seek outside the output");
      }
    }
  }
  // Back into the middle: the rest must be the rest of the same bytes.
  if (chain.head->SeekServing(static_cast<int64_t>(expectedSize / 2), KSIO::KS_SEEK_BEGIN)) {
    const uint64_t at = static_cast<uint64_t>(chain.head->GetServingStage()->GetPosition());
    if (expected && at > expectedSize) Fail("a seek past the stored bytes");
    ReadRest(*chain.head, piece, expected ? expected + at : nullptr, expected ? expectedSize - at : 0, most);
  }
  chain.head->CloseRange();
  return 0;
}
