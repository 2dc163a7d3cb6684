// Loads the input as a CCM font file and checks what its lookups promise
// (see FontDataProbe.h).
//
// Input: the bytes of a CCM font file.
#include "engine/graphics/text/KSFontDataCCM.h"
#include "fuzz/FontDataProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fontfuzz::RunOne<KSGR::KSFontDataCCM>(data, size);
}
