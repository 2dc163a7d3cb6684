// Implements KSCodePageRoutines: the narrow-text routines the archive readers and text writers name.
#include "engine/runtime/text/KSCodePageRoutines.h"

namespace KSIO {

bool KSFitsCodePage932(const char16_t* text, uint64_t count) {
  if (!text) return true;
  for (uint64_t i = 0; i < count && text[i] != 0; ++i)
    if (text[i] > 0x7F && KSLookupCodePage932Code(text[i]) == 0) return false;
  return true;
}

} // namespace KSIO
