#pragma once
// Archives for the BND4 device tests: one image with stored, compressed,
// enciphered and digest entries, written as a split pair, a single file or
// kept in memory, and the devices over each of those sources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileOperator.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/io/archive/support/Bnd4EntryEncoder.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

namespace bnd4device {

using bnd4test::Bnd4Entry;
using bnd4test::Bnd4ImageBuilder;
using bnd4test::Bnd4Options;
using bnd4test::Bytes;

inline const std::string kKey = "0123456789abcdef";

inline std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // Half the bytes repeat so that deflate has something to do.
    bytes[i] = (i / 64) % 2 ? static_cast<char>('a' + i % 7) : static_cast<char>(state >> 24);
  }
  return bytes;
}

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct ArchiveFile {
  std::u16string name; // as stored, '\\' separators
  std::string plain;   // what a reader gets
  uint8_t flags;       // layers (0x80, 0x20, 0x10)
};

// The entries of the standard archive.
inline std::vector<ArchiveFile> StandardFiles() {
  return {
      {u"chr\\c0000.chr", Pattern(70000, 1), 0x00},
      {u"chr\\packed.bin", Pattern(50000, 2), 0x90},
      {u"sec\\secret.bin", Pattern(40000, 3), 0xB0},
      // Whole cipher blocks: without decompression a last partial block
      // would show its padding.
      {u"sec\\cipher.bin", Pattern(4000, 4), 0x20},
      {u"menu\\title.txt", "title", 0x00},
      {u"sum\\checked.bin", Pattern(3000, 5), 0x10},
  };
}

struct Archive {
  Bytes image;
  bnd4test::Bnd4Layout layout;
  std::vector<ArchiveFile> files;
  std::vector<Bnd4Entry> entries;

  Bytes Header() const { return Bytes(image.begin(), image.begin() + static_cast<long>(layout.headerBlockSize)); }
  // The record of entry i inside the image.
  uint64_t Record(size_t i) const { return 64 + i * layout.stride; }
  void Store64(uint64_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i)
      image[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void Store32(uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      image[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
};

inline Archive BuildArchive(std::vector<ArchiveFile> files, Bnd4Options options = {},
                            const std::vector<Bnd4Entry>& extra = {}) {
  options.uncompressedSize = true;
  Bnd4ImageBuilder builder(options);
  Archive archive;
  for (const ArchiveFile& file : files) {
    archive.entries.push_back(bnd4test::EncodeEntry(file.name, ToBytes(file.plain), file.flags, kKey));
    builder.Add(archive.entries.back());
  }
  for (const Bnd4Entry& entry : extra) {
    archive.entries.push_back(entry);
    builder.Add(entry);
  }
  archive.image = builder.Build();
  archive.layout = builder.GetLayout();
  archive.files = std::move(files);
  return archive;
}

inline KSIO::KSBinderDeviceOptions Options(uint32_t flags, bool withKey = true) {
  KSIO::KSBinderDeviceOptions options;
  options.flags = flags;
  if (withKey) {
    options.keyData = kKey.data();
    options.keyLength = kKey.size();
  }
  return options;
}

// Reads the whole file through an operator of the device; "<open failed>"
// or "<read failed>" on errors.
inline std::string ReadEntry(KSIO::KSFileDevice& device, const std::u16string& path, int32_t flags = 1,
                             uint64_t piece = 4099) {
  KSTX::KSWString text(path.c_str(), KSGetRuntimeHeapAllocator());
  KSIO::KSFileOperator* op = device.CreateOperator(text, nullptr, nullptr, nullptr, false);
  if (!op) return "<no operator>";
  std::string out;
  if (!op->Open(flags)) {
    out = "<open failed>";
  } else {
    std::string buffer(piece, '\0');
    for (;;) {
      const int32_t count = op->Read(buffer.data(), piece);
      if (count < 0) {
        if (op->GetStatus() != KSIO::KS_IO_OK) out = "<read failed>";
        break;
      }
      if (count == 0) break;
      out.append(buffer.data(), static_cast<size_t>(count));
    }
    op->Close();
  }
  KSIO::KSDestroyFileOperator(op);
  return out;
}

// An operator of the device for the path, destroyed with the holder.
struct OperatorHolder {
  KSIO::KSBinder4FileOperator* op = nullptr;
  OperatorHolder(KSIO::KSFileDevice& device, const std::u16string& path) {
    KSTX::KSWString text(path.c_str(), KSGetRuntimeHeapAllocator());
    op = static_cast<KSIO::KSBinder4FileOperator*>(device.CreateOperator(text, nullptr, nullptr, nullptr, false));
  }
  ~OperatorHolder() { KSIO::KSDestroyFileOperator(op); }
  OperatorHolder(const OperatorHolder&) = delete;
  OperatorHolder& operator=(const OperatorHolder&) = delete;
  KSIO::KSBinder4FileOperator* operator->() const { return op; }
};

struct DeviceDeleter {
  void operator()(KSIO::KSBinder4FileDevice* device) const { KSDeleteObject(device); }
};
using DevicePtr = std::unique_ptr<KSIO::KSBinder4FileDevice, DeviceDeleter>;

template <class... Args> DevicePtr MakeDevice(Args&&... args) {
  return DevicePtr(KSNewObject<KSIO::KSBinder4FileDevice>(KSGetRuntimeHeapAllocator(), std::forward<Args>(args)...));
}

// Polls until the asynchronous read ends; false when it fails or does not
// end within a generous time.
inline bool WaitForAsync(KSIO::KSFileOperator& op, uint64_t* transferred) {
  for (int i = 0; i < 200000; ++i) {
    uint64_t pending = 1;
    if (!op.WaitAsync(&pending, transferred)) return false;
    if (pending == 0) return true;
    KSKR::KSThread::Sleep(100);
  }
  return false;
}

} // namespace bnd4device
