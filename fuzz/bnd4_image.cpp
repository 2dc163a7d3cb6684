// Opens the input as a BND4 image and uses everything the reader offers,
// stopping the process when it breaks one of its promises: an entry view of
// an open image lies inside it and gives its name, entry data handed out lies inside it, and a
// scan (no hash table, no name index) finds every entry by its own name.
//
// Input: one byte of options (bit 0: accept any byte order; bit 1: an
// existence cache; bits 2-3: hash mode; bit 4: build the name index), then
// the image. The image is copied into a block of exactly its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

// Enough to reach every kind of record without making one run slow.
constexpr uint32_t kMaxEntries = 512;
constexpr int kMaxEnumerationSteps = 4096;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bnd4 reader promise broken: %s\n", what);
  std::abort();
}

bool Inside(const uint8_t* p, uint64_t size, const uint8_t* image, uint64_t length) {
  return p >= image && static_cast<uint64_t>(p - image) <= length && length - (p - image) >= size;
}

void Exercise(KSIO::KSBinder4Reader& reader, const uint8_t* image, uint64_t length, bool scanOnly) {
  const uint32_t count = reader.GetFileCount() < kMaxEntries ? reader.GetFileCount() : kMaxEntries;
  for (uint32_t i = 0; i < count; ++i) {
    KSIO::KSBinder4EntryInfo view;
    if (reader.GetEntryInfo(i, &view) != KSIO::KS_BINDER4_OK) Fail("an index below the count refused");
    if (!Inside(view.GetRecord(), reader.GetEntrySize(), image, length)) Fail("a record outside the image");
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (reader.GetEntryData(i, &data, &size) && !Inside(data, size, image, length)) Fail("data outside the image");
    // The stored name itself, in its own form, must lead back to an entry of
    // that name (narrow text need not convert to UTF-16 for that).
    const char16_t* wide = view.GetNameW();
    const char* narrow = view.GetName();
    if (wide || narrow) {
      uint32_t found = UINT32_MAX;
      const int32_t result = wide ? reader.FindIndexByName(wide, &found) : reader.FindIndexByName(narrow, &found);
      if (scanOnly && result != KSIO::KS_BINDER4_OK) Fail("an entry not found by its own name");
      if (result == KSIO::KS_BINDER4_OK && found >= reader.GetFileCount()) Fail("a found index past the table");
    }
    // A UTF-16 name may lie at an odd address: the queries that keep or walk
    // their argument take a copy.
    KSTX::KSWString converted;
    if (view.GetNameString(converted)) {
      reader.Exists(converted.c_str());
      reader.IsDirectory(converted.c_str());
      reader.DirectoryExists(converted.c_str());
      KSTX::KSWString child;
      reader.FindLastChildPath(converted.c_str(), &child);
      reader.FindLastChildPathOfParent(converted.c_str(), &child);
    } else if (reader.HasNames()) {
      Fail("an entry of an accepted image without its name");
    }
    if (narrow) {
      reader.Exists(narrow);
      reader.IsDirectory(narrow);
    }
    reader.FindById(view.GetId(), &view);
  }
  uint32_t found;
  reader.FindIndexByName(u"\\absent\\name.bin", &found);
  reader.FindIndexById(12345, &found);
  reader.DirectoryExists(u"\\");
  reader.AreNamesRooted();
  int64_t handle = reader.BeginEnumeration(u"\\");
  KSTX::KSWString entry;
  for (int step = 0; step < kMaxEnumerationSteps && reader.NextName(&handle, &entry); ++step) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const uint64_t length = size - 1;
  std::unique_ptr<uint8_t[]> image(new uint8_t[length ? length : 1]);
  std::memcpy(image.get(), data + 1, length);

  const int32_t hashMode = (options >> 2) & 3;
  KSIO::KSBinder4Reader reader;
  const int32_t result = reader.Open(image.get(), length, (options & 1) != 0,
                                     (options & 2) ? KSGetRuntimeHeapAllocator() : nullptr, hashMode);
  if (result != KSIO::KS_BINDER4_OK) {
    if (reader.IsOpen() || reader.GetFileCount() != 0) Fail("a refused image left open");
    return 0;
  }
  if (reader.GetHeaderBlockSize() > length) Fail("a header block longer than the image");
  const bool withIndex = (options & 0x10) && reader.GetFileCount() <= kMaxEntries && reader.BuildNameIndex(nullptr);
  Exercise(reader, image.get(), length, !reader.HasHashTable() && !withIndex);
  return 0;
}
