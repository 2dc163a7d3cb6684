// Feeds the input as a BHD5 header file to the BND5 device, checked against a
// data file of a fixed size, and stops the process when the device breaks
// one of its promises: an accepted header has buckets, and every entry a
// lookup finds lies wholly inside the data file. Lookups take the hashes of a
// few paths and every 4-byte word of the input, so records the input itself
// names are found. Reads outside the header are left to the sanitizers.
//
// Input: the header file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/io/archive/bnd5/KSBinder5FileDevice.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"

namespace {

// The seeds are written for a data file of this size.
constexpr uint64_t kDataSize = 4096;

const char16_t* const kPaths[] = {u"m:/chr/c0000.bin", u"m:/map/m10.msb", u"m:/empty", u"m:/", u"m:", u"none"};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bhd5 header promise broken: %s\n", what);
  std::abort();
}

void Check(const KSIO::KSBinder5Entry& entry) {
  if (entry.dataOffset > kDataSize || entry.size > kDataSize - entry.dataOffset) Fail("an entry outside the data");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSIO::KSBinder5FileDevice device(nullptr);
  KSIO::KSMemoryInputStream stream(data, size);
  if (!device.LoadHeader(stream, kDataSize)) {
    if (device.IsLoaded() || device.Contains(u"m:/chr/c0000.bin")) Fail("a refused header is searched");
    return 0;
  }
  if (device.GetBucketCount() == 0) Fail("an accepted header without buckets");
  KSIO::KSBinder5Entry entry;
  for (const char16_t* path : kPaths)
    if (device.FindEntry(path, &entry)) Check(entry);
  for (size_t at = 0; at + 4 <= size && at < 4096; ++at) {
    uint32_t hash;
    std::memcpy(&hash, data + at, sizeof hash);
    if (device.FindEntryByHash(hash, &entry)) Check(entry);
  }
  return 0;
}
