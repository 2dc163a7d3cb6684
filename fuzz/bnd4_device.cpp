// Mounts the input as a BND4 archive held in memory (a header image and a
// separate data buffer) and as one image holding both, then opens every
// entry through the device's operators and reads it to the end in small
// pieces, with seeks and reads past the end. Stops the process when the
// device breaks one of its promises: no read hands out more than asked, a
// position never leaves [0, size], an entry without layers (or opened raw)
// reads back exactly the bytes the header places it at, a digest-only entry
// reads back the bytes after its digest, and inflation never passes the
// declared size. Reads outside the buffers are left to the sanitizers: every
// buffer is a block of exactly its size.
//
// Input: 4 bytes, little-endian, the header length (cut to what follows);
// 1 byte of options (bit 0: a name index; bit 1: use the hash table; bit 2:
// open raw; bits 3-5: read piece size; bit 6: mount without a key); the
// header image; the data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileOperator.h"
#include "engine/io/file/KSFileEnumeratorSPI.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

// The seeds encrypt with this key.
constexpr char kKey[] = "0123456789abcdef";
constexpr uint32_t kMaxEntries = 64;
// A deflated entry may grow a thousandfold; reading stops here.
constexpr uint64_t kMaxBytesPerEntry = 1u << 20;
constexpr int kMaxListingSteps = 1024;
constexpr uint64_t kDigestSize = 16;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bnd4 device promise broken: %s\n", what);
  std::abort();
}

struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  uint64_t size = 0;
  Block(const uint8_t* from, uint64_t length) : bytes(new uint8_t[length ? length : 1]), size(length) {
    std::memcpy(bytes.get(), from, length);
  }
};

struct Source {
  const uint8_t* data;
  uint64_t size;
};

// Reads what is left in pieces; the bytes must be `expected` when it is given.
void ReadRest(KSIO::KSFileOperator& op, uint32_t piece, const uint8_t* expected, uint64_t expectedSize, uint64_t most) {
  uint8_t buffer[64];
  uint64_t total = 0;
  for (int step = 0; total < kMaxBytesPerEntry && step < 1 << 16; ++step) {
    const int32_t count = op.Read(buffer, piece);
    if (count > static_cast<int32_t>(piece) || count < -1) Fail("a read beyond what was asked");
    if (count <= 0) break;
    if (expected && (total + static_cast<uint64_t>(count) > expectedSize ||
                     std::memcmp(buffer, expected + total, static_cast<size_t>(count)) != 0))
      Fail("bytes that are not the stored ones");
    total += static_cast<uint64_t>(count);
    if (total > most) Fail("more bytes than the entry can hold");
    if (op.Tell() > op.GetSize()) Fail("a position past the size");
  }
  if (expected && total != expectedSize) Fail("an entry read short");
}

void ReadEntry(KSIO::KSBinder4FileOperator& op, Source data, bool raw, uint32_t piece) {
  const KSIO::KSBinder4EntryInfo& entry = op.GetEntry();
  const uint64_t offset = entry.GetDataOffset64();
  const uint64_t stored = entry.GetSize();
  const uint8_t layers =
      entry.GetEntryFlags() & (KSIO::KSBinder4EntryInfo::kEntryDigest | KSIO::KSBinder4EntryInfo::kEntryEncrypted |
                               KSIO::KSBinder4EntryInfo::kEntryCompressed);
  if (offset > data.size || stored > data.size - offset) Fail("an entry outside the data opened");
  const uint8_t* expected = nullptr;
  uint64_t expectedSize = 0;
  if (raw || layers == 0) {
    expected = data.data + offset;
    expectedSize = stored;
  } else if (layers == KSIO::KSBinder4EntryInfo::kEntryDigest && stored >= kDigestSize) {
    expected = data.data + offset + kDigestSize;
    expectedSize = stored - kDigestSize;
  }
  if (expected && op.GetSize() != expectedSize) Fail("the size of an entry without layers");
  const uint64_t most =
      raw || !(layers & KSIO::KSBinder4EntryInfo::kEntryCompressed) ? stored : entry.GetUncompressedSize();
  ReadRest(op, piece, expected, expectedSize, most);
  uint8_t byte;
  (void)op.Read(&byte, 0);
  if (op.Read(&byte, 1) > 0 && expected) Fail("a byte past the end");
  for (const int64_t at : {int64_t{3}, int64_t{-1}, INT64_MAX, INT64_MIN, int64_t{0}}) {
    for (int32_t origin = 0; origin <= 3; ++origin) {
      if (op.Seek(true, at, origin) && op.Tell() > op.GetSize()) Fail("a seek past the size");
    }
  }
  if (op.Seek(true, static_cast<int64_t>(expectedSize / 2), KSIO::KS_SEEK_BEGIN) && !op.IsEOF()) {
    const uint64_t middle = op.Tell();
    if (expected && middle > expectedSize) Fail("a seek past the stored bytes");
    ReadRest(op, piece, expected ? expected + middle : nullptr, expected ? expectedSize - middle : 0, most);
  }
  (void)op.GetRemaining();
}

void Exercise(KSIO::KSBinder4FileDevice& device, Source data, uint8_t options) {
  KSIO::KSBinder4Reader& reader = device.GetReader();
  const bool raw = (options & 4) != 0;
  const uint32_t piece = 1u + ((options >> 3) & 7u) * 9u;
  const uint32_t count = std::min(reader.GetFileCount(), kMaxEntries);
  for (uint32_t i = 0; i < count; ++i) {
    KSIO::KSBinder4EntryInfo view;
    if (reader.GetEntryInfo(i, &view) != KSIO::KS_BINDER4_OK) continue;
    KSTX::KSWString name(KSGetRuntimeHeapAllocator());
    if (!view.GetNameString(name)) continue;
    KSTX::KSWString path(u"m:", KSGetRuntimeHeapAllocator());
    if (!reader.AreNamesRooted()) path += u"/";
    path += name;
    KSIO::KSFileOperator* op = device.CreateOperator(path, nullptr, nullptr, nullptr, false);
    if (!op) continue;
    (void)op->Exists();
    (void)op->IsDirectory();
    (void)op->GetSize();
    (void)op->IsInaccessible();
    if (op->Open(KSIO::KS_FILE_OPEN_READ | (raw ? KSIO::KS_FILE_OPEN_RAW : 0))) {
      ReadEntry(*static_cast<KSIO::KSBinder4FileOperator*>(op), data, raw, piece);
      op->Close();
    }
    KSDeleteObject(op);
  }
  if (KSIO::KSFileEnumeratorSPI* listing = device.GetEnumeratorSPI()) {
    for (const char16_t* folder : {u"m:/", u"m:/a/", u"m:\\chr\\"}) {
      uintptr_t handle = 0;
      KSTX::KSWString found(KSGetRuntimeHeapAllocator());
      const KSTX::KSWString text(folder, KSGetRuntimeHeapAllocator());
      bool more = listing->FindFirst(text, &handle, &found);
      for (int step = 0; more; ++step) {
        if (step > kMaxListingSteps) Fail("a listing that does not end");
        more = listing->FindNext(handle, &found);
      }
      listing->FindClose(handle);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 5) return 0;
  uint32_t headerLength;
  std::memcpy(&headerLength, input, sizeof headerLength);
  const uint8_t options = input[4];
  const uint8_t* rest = input + 5;
  const uint64_t restSize = size - 5;
  headerLength = static_cast<uint32_t>(std::min<uint64_t>(headerLength, restSize));

  KSIO::KSBinderDeviceOptions deviceOptions;
  // The worker thread serves only asynchronous reads, which are not fuzzed.
  deviceOptions.flags = KSIO::KS_BINDER_DEVICE_NO_ASYNC | ((options & 1) ? KSIO::KS_BINDER_DEVICE_NAME_TABLE : 0);
  deviceOptions.hashMode = (options & 2) ? 1 : 2;
  if (!(options & 0x40)) {
    deviceOptions.keyData = kKey;
    deviceOptions.keyLength = sizeof kKey - 1;
  }

  {
    const Block header(rest, headerLength);
    const Block data(rest + headerLength, restSize - headerLength);
    KSIO::KSBinder4FileDevice device(header.bytes.get(), header.size, data.bytes.get(), data.size, &deviceOptions);
    Exercise(device, {data.bytes.get(), data.size}, options);
  }
  // The whole input after the options as one image: the device must keep
  // every entry inside it, whatever the header claims.
  const Block image(rest, restSize);
  KSIO::KSBinder4FileDevice whole(image.bytes.get(), image.size, &deviceOptions);
  Exercise(whole, {image.bytes.get(), image.size}, options);
  return 0;
}
