// Feeds the input as a binder directory index to the view and to a reader
// that attaches it, and stops the process when a promise breaks: every
// listing ends, a path built for a record begins with a backslash, and a
// file found by a path names an entry the caller can range-check. Reads
// outside the block are left to the sanitizers: the input is copied into a
// block of exactly its size.
//
// Input: the index bytes as they would be in a ".bnd3fat" file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderFat.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "binder index promise broken: %s\n", what);
  std::abort();
}

const std::u16string kPaths[] = {u"", u"\\", u"\\a", u"\\a\\x.bin", u"\\a\\b\\y.bin", u"z.bin", u"\\a\\b\\"};

// A one-entry container for the reader to hold while the index is attached.
std::vector<uint8_t> SmallContainer() {
  std::vector<uint8_t> image(64, 0);
  const char magic[] = "BND3";
  for (int i = 0; i < 4; ++i)
    image[i] = static_cast<uint8_t>(magic[i]);
  image[0x0C] = 0x30; // rooted names
  image[0x10] = 1;
  image[32] = 0x40;
  image[32 + 12] = 48;
  const char name[] = "\\z.bin";
  for (int i = 0; i < 6; ++i)
    image[48 + i] = static_cast<uint8_t>(name[i]);
  return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> index(data, data + size);
  index.shrink_to_fit();
  const KSIO::KSBinderFat fat(index.data(), index.size());
  const uint64_t maxSteps = index.size() / KSIO::BinderFat::kFileRecordSize + 1;
  for (const std::u16string& path : kPaths) {
    uint32_t record = 0;
    KSTX::KSWString text;
    (void)fat.FindFile(path.data(), path.size(), &record);
    (void)fat.FindParentDirectory(path.data(), path.size(), &record, &text);
    (void)fat.FindNextFile(path.data(), path.size(), &record);
    (void)fat.FindNextDirectory(path.data(), path.size(), &record);
    int64_t handle = 0;
    if (fat.GetDirectoryHandle(path.data(), path.size(), &handle) != KSIO::BinderFat::kFound) continue;
    uint64_t steps = 0;
    while (fat.EnumerateNext(&handle, &text) == KSIO::BinderFat::kFound) {
      if (++steps > maxSteps) Fail("a listing that does not end");
      uint32_t at = 0;
      if (!fat.HandleToTreeOffset(handle, &at)) Fail("a listing step outside the tree");
      KSTX::KSWString full;
      if (fat.BuildPath(&full, at) && (full.empty() || full[0] != u'\\')) Fail("a path without its backslash");
    }
  }
  const std::vector<uint8_t> container = SmallContainer();
  KSIO::KSBinder3Reader reader(container.data(), container.size());
  if (reader.AttachIndex(nullptr, index.data(), index.size())) {
    KSIO::KSBinder3EntryInfo entry;
    const int32_t result = reader.GetEntryInfoByNameW(u"\\z.bin", &entry);
    if (result != KSIO::KS_BINDER_OK && result != KSIO::KS_BINDER_ERROR_NOT_FOUND &&
        result != KSIO::KS_BINDER_ERROR_RANGE)
      Fail("an index lookup with an unknown result");
    if (result == KSIO::KS_BINDER_OK && entry.GetIndex() != 0) Fail("an index names an entry outside the table");
    (void)reader.Exists("\\z.bin");
    (void)reader.HasEntriesUnderW(u"\\a");
  }
  return 0;
}
