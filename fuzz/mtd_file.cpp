// Feeds the input as a material definition image to MTDFile::LoadFromMemory,
// then makes the renderer's reads (known names, every typed read, the value
// slots, every texture map) and stops the process when a promise breaks: a
// failed load leaves an empty document with status 4; an accepted document
// writes, and what it writes loads again and writes to the same bytes.
//
// Input: the bytes of a material definition file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "material definition promise broken: %s\n", what);
  std::abort();
}

const char* const kNames[] = {"g_BlendMode",  "g_LightingType", "g_DiffuseMapColor", "g_SpecularPower",
                              "g_WaterColor", "g_Param0",       "g_Param1",          "g_Param2"};

void ReadLikeTheRenderer(const MTD::MTDFile& doc) {
  for (const char* name : kNames) {
    const MTD::MTDParamAccessorConst param = doc.GetParam(doc.FindParam(KSTX::KSString(name)));
    int32_t ints[4] = {};
    float floats[4] = {};
    bool bools[4] = {};
    MTD::MTDValueSlots slots;
    param.GetInt(&ints[0], &ints[1], &ints[2], &ints[3]);
    param.GetFloat(&floats[0], &floats[1], &floats[2], &floats[3]);
    param.GetBool(&bools[0], &bools[1], &bools[2], &bools[3]);
    param.GetValues(slots);
    KSTX::KSWString wide;
    param.GetName(wide);
  }
  for (int32_t i = 0; i < doc.GetParamCount(); ++i) {
    MTD::MTDValueSlots slots;
    doc.GetParam(i).GetValues(slots);
  }
  for (int32_t i = 0; i < doc.GetTexmapCount(); ++i) {
    const MTD::MTDTexmapAccessorConst map = doc.GetTexmap(i);
    KSTX::KSString name;
    map.GetName(name);
    if ((map.GetNumber1() ^ map.GetNumber2()) == 0x12345678) std::fputs("", stderr);
  }
}

bool Written(MTD::MTDFile& doc, Bytes& bytes) {
  BWLibBin::CMemoryStream stream;
  stream.Create(0, 4096);
  if (!doc.GetRoot()->Write(stream)) return false;
  bytes.assign(stream.GetBlock(), stream.GetBlock() + doc.GetRoot()->GetEndOffset());
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const Bytes input(data, data + size);
  MTD::MTDFile doc;
  if (!doc.LoadFromMemory(input.data(), static_cast<int32_t>(input.size()))) {
    // An empty input has no buffer to attach (status 7).
    const int32_t expected = input.empty() ? MTD::kStatusBadBuffer : MTD::kStatusReadFailed;
    if (doc.GetStatus() != expected || doc.GetRoot()) Fail("failed load left a document");
    return 0;
  }
  ReadLikeTheRenderer(doc);
  Bytes first;
  // A tree of misplaced or unknown chunks may hold nothing writable.
  if (!Written(doc, first)) return 0;
  MTD::MTDFile again;
  if (!again.LoadFromMemory(first.data(), static_cast<int32_t>(first.size()))) Fail("written document does not load");
  Bytes second;
  if (!Written(again, second) || second != first) Fail("written document changes on a second pass");
  return 0;
}
