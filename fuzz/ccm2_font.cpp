// Loads the input as a CCM2 font file and checks what its lookups promise
// (see FontDataProbe.h).
//
// Input: the bytes of a CCM2 font file.
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "fuzz/FontDataProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fontfuzz::RunOne<KSGR::KSFontDataCCM2>(data, size);
}
