// Mounts the input as a split BND3 archive held in memory (a header image
// and a separate data buffer) and as one image holding both, then opens every
// entry through the device's operators and reads it to the end in small
// pieces, with seeks and reads past the end. Stops the process when the
// device breaks one of its promises: no read hands out more than asked, a
// position never leaves [0, size], and a stored entry reads back exactly the
// bytes the header places it at, then reports its end. Reads outside the buffers are left to the
// sanitizers: every buffer is a block of exactly its size.
//
// Input: 4 bytes, little-endian, the header length (cut to what follows);
// 1 byte of options (bit 0: a name table; bit 1: open raw; bits 2-4: read
// piece size); the header image; the data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"
#include "engine/io/archive/bnd3/KSBinder3FileOperator.h"
#include "engine/io/file/KSFileEnumeratorSPI.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

// The device is told nothing of the data buffer's size: it trusts the header
// for the end of the last entry. Buffers beyond this are not fuzzed.
constexpr uint64_t kMaxDataSize = 1u << 20;
constexpr uint32_t kMaxEntries = 64;
// A deflated entry may grow a thousandfold; reading stops here.
constexpr uint64_t kMaxBytesPerEntry = 1u << 20;
constexpr int kMaxListingSteps = 1024;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bnd3 device promise broken: %s\n", what);
  std::abort();
}

struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  uint64_t size = 0;
  Block(const uint8_t* from, uint64_t available, uint64_t length)
      : bytes(new uint8_t[length ? length : 1]()), size(length) {
    std::memcpy(bytes.get(), from, std::min(available, length));
  }
};

// Where the device will take the data buffer to end.
uint64_t DataEnd(const Block& header) {
  KSIO::KSBinder3Reader reader;
  if (reader.Open(header.bytes.get(), header.size) != KSIO::KS_BINDER_OK || reader.GetFileCount() == 0) return 0;
  KSIO::KSBinder3EntryInfo last;
  if (reader.GetEntryInfo(reader.GetFileCount() - 1, &last) != KSIO::KS_BINDER_OK) return UINT64_MAX;
  const uint64_t offset = last.GetDataOffset64();
  return offset > UINT64_MAX - last.GetSize() ? UINT64_MAX : offset + last.GetSize();
}

struct Source {
  const uint8_t* data;
  uint64_t size;
};

// Reads what is left in pieces; for a stored entry the bytes must be the
// source's bytes from `at` on.
void ReadRest(KSIO::KSFileOperator& op, uint32_t piece, const uint8_t* expected, uint64_t expectedSize) {
  uint8_t buffer[64];
  uint64_t total = 0;
  for (int step = 0; total < kMaxBytesPerEntry && step < 1 << 16; ++step) {
    const int32_t count = op.Read(buffer, piece);
    if (count > static_cast<int32_t>(piece) || count < -1) Fail("a read beyond what was asked");
    if (count <= 0) break;
    if (expected) {
      if (total + static_cast<uint64_t>(count) > expectedSize) Fail("a stored entry reads past its size");
      if (std::memcmp(buffer, expected + total, static_cast<size_t>(count)) != 0) Fail("wrong bytes of a stored entry");
    }
    total += static_cast<uint64_t>(count);
    if (op.Tell() > op.GetSize()) Fail("a position past the size");
  }
  if (expected && total != expectedSize) Fail("a stored entry reads short");
  // A caller that reads until -1 must come to an end.
  uint8_t byte;
  if (expected && op.Read(&byte, 1) != -1) Fail("a stored entry read whole does not end");
}

void Exercise(KSIO::KSBinder3FileDevice& device, Source data, uint8_t options) {
  KSIO::KSBinder3Reader& reader = device.GetReader();
  const bool raw = (options & 2) != 0;
  const uint32_t piece = 1u + ((options >> 2) & 7u) * 9u;
  const uint32_t count = std::min(reader.GetFileCount(), kMaxEntries);
  for (uint32_t i = 0; i < count; ++i) {
    KSIO::KSBinder3EntryInfo entry;
    if (reader.GetEntryInfo(i, &entry) != KSIO::KS_BINDER_OK) continue;
    KSTX::KSWString name(KSGetRuntimeHeapAllocator());
    if (reader.HasWideNames()) {
      if (const char16_t* wide = entry.GetNameW()) name.assign(wide);
    } else if (const char* narrow = entry.GetName()) {
      name.InsertConverted(0, narrow, KSTX::KSWString::npos, CS_SHIFT_JIS);
    }
    KSTX::KSWString path(u"m:", KSGetRuntimeHeapAllocator());
    if (!reader.HasRootedNames()) path += u"/";
    path += name;
    KSIO::KSFileOperator* op = device.CreateOperator(path, nullptr, nullptr, nullptr, false);
    if (!op) continue;
    (void)op->Exists();
    (void)op->IsDirectory();
    (void)op->GetSize();
    if (op->Open(KSIO::KS_FILE_OPEN_READ | (raw ? KSIO::KS_FILE_OPEN_RAW : 0))) {
      const uint64_t size = op->GetSize();
      // Names may repeat: the entry opened is the one the reader finds by
      // the name the operator resolved.
      KSIO::KSBinder3EntryInfo opened;
      const auto* typed = static_cast<KSIO::KSBinder3FileOperator*>(op);
      if (reader.GetEntryInfoByNameW(typed->GetArchiveName().c_str(), &opened) != KSIO::KS_BINDER_OK)
        Fail("an entry opened that the reader does not find");
      const uint64_t offset = opened.GetDataOffset64();
      const uint64_t stored = opened.GetSize();
      const uint8_t* expected = nullptr;
      if (raw || !opened.IsCompressed()) {
        if (offset > data.size || stored > data.size - offset) Fail("an entry outside the data opened");
        if (size != stored) Fail("a stored entry's size is not its stored size");
        expected = data.data + offset;
      }
      ReadRest(*op, piece, expected, stored);
      (void)op->Read(nullptr, 0);
      uint8_t byte;
      (void)op->Read(&byte, 1);
      for (const int64_t target : {int64_t{3}, int64_t{-1}, INT64_MAX, INT64_MIN, int64_t{0}}) {
        for (int32_t origin = 0; origin <= 3; ++origin) {
          if (op->Seek(true, target, origin) && op->Tell() > op->GetSize()) Fail("a seek past the size");
        }
      }
      (void)op->Seek(true, static_cast<int64_t>(size / 2), KSIO::KS_SEEK_BEGIN);
      const uint64_t at = op->Tell();
      if (expected && at > stored) Fail("a seek past the stored bytes");
      ReadRest(*op, piece, expected ? expected + at : nullptr, expected ? stored - at : 0);
      (void)op->GetRemaining();
      (void)op->IsEOF();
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
  const Block header(rest, headerLength, headerLength);

  KSIO::KSBinderDeviceOptions deviceOptions;
  deviceOptions.flags = (options & 1) ? KSIO::KS_BINDER_DEVICE_NAME_TABLE : 0;

  const uint64_t dataEnd = DataEnd(header);
  if (dataEnd <= kMaxDataSize) {
    const Block data(rest + headerLength, restSize - headerLength, dataEnd);
    KSIO::KSBinder3FileDevice device(header.bytes.get(), header.size, data.bytes.get(), &deviceOptions);
    Exercise(device, {data.bytes.get(), data.size}, options);
  }
  // The whole input after the options as one image: the device must keep
  // every entry inside it, whatever the header claims.
  const Block image(rest, restSize, restSize);
  KSIO::KSBinder3FileDevice whole(image.bytes.get(), image.size, &deviceOptions);
  Exercise(whole, {image.bytes.get(), image.size}, options);
  return 0;
}
