// Feeds the input as a BND3 image to the reader, with and without a
// directory index built from it, and stops the process when the reader
// breaks one of its promises: an accepted image holds its whole entry table
// and every narrow name whole, every entry of the table can be viewed, an entry's own name (when it can
// be read) finds an entry of that name by the linear search, and every
// directory listing ends. Reads outside the image are left to the
// sanitizers: the input is copied into a block of exactly its size.
//
// Input: the image bytes as they would be in a file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bnd3 image promise broken: %s\n", what);
  std::abort();
}

constexpr uint32_t kMaxEntriesChecked = 256;

// A narrow name whose last byte is a lead byte without its trail ends inside
// a character; lookups take no such text.
bool EndsInsideCharacter(const char* name) {
  bool trail = false;
  for (const char* p = name; *p; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    trail = !trail && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
  }
  return trail;
}

const char* const kQueries[] = {"\\", "", "\\a", "\\a\\b.bin", "a.bin", "\\chr", "\\map\\m10."};

void Exercise(KSIO::KSBinder3Reader& reader, bool indexed) {
  const uint32_t count = reader.GetFileCount();
  const uint64_t stride = KSIO::KSBinder3Reader::GetEntryStride(reader.GetImage());
  if (32 + count * stride > reader.GetImageLength()) Fail("an accepted image is shorter than its table");
  for (uint32_t i = 0; i < count && i < kMaxEntriesChecked; ++i) {
    KSIO::KSBinder3EntryInfo entry;
    if (reader.GetEntryInfo(i, &entry) != KSIO::KS_BINDER_OK || !entry.IsValid()) Fail("an entry of the table");
    (void)entry.GetSize();
    (void)entry.GetDataOffset64();
    (void)entry.GetUncompressedSize();
    KSIO::KSBinder3EntryInfo found;
    (void)reader.GetEntryInfoById(entry.GetId(), &found);
    if (reader.HasWideNames()) {
      if (const char16_t* name = entry.GetNameW()) {
        const int32_t result = reader.GetEntryInfoByNameW(name, &found);
        if (!indexed && result != KSIO::KS_BINDER_OK) Fail("an entry's own UTF-16 name is not found");
        (void)reader.ExistsW(name);
      }
    } else if (reader.HasNames() && !entry.GetName()) {
      Fail("an entry of an accepted image without its name");
    } else if (const char* name = entry.GetName()) {
      const int32_t result = reader.GetEntryInfoByName(name, &found);
      if (!indexed && result != KSIO::KS_BINDER_OK && !EndsInsideCharacter(name))
        Fail("an entry's own name is not found");
      (void)reader.Exists(name);
      (void)reader.HasEntriesUnder(name);
    }
  }
  for (const char* query : kQueries) {
    KSIO::KSBinder3EntryInfo found;
    (void)reader.GetEntryInfoByName(query, &found);
    (void)reader.Exists(query);
    (void)reader.HasEntriesUnder(query);
  }
  (void)reader.HasRootedNames();
  for (const char16_t* directory : {u"", u"\\a", u"\\chr"}) {
    int64_t handle = reader.FindDirectoryHandle(directory);
    KSTX::KSWString name;
    uint64_t steps = 0;
    while (reader.FindNext(&handle, &name))
      if (++steps > reader.GetIndexLength()) Fail("a listing that does not end");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  image.shrink_to_fit();
  for (bool acceptAny : {false, true}) {
    KSIO::KSBinder3Reader reader;
    if (reader.Open(image.data(), image.size(), acceptAny) != KSIO::KS_BINDER_OK) continue;
    Exercise(reader, false);
    if (reader.AttachIndex(nullptr, nullptr, 0)) Exercise(reader, true);
  }
  // The raw layout converts in place, on a copy.
  std::vector<uint8_t> raw(image);
  const KSIO::KSBinder3ConvertOptions options{2, 1};
  KSIO::KSBinder3Reader converted;
  if (converted.Open(raw.data(), raw.size(), true, &options) == KSIO::KS_BINDER_OK) Exercise(converted, false);
  return 0;
}
