// Implements KSSdatExtension: the resource loader's questions about the ".sdat" and ".edat" file kinds.
#include "engine/kernel/KSSdatExtension.h"

bool KSNeedsSdatExtension(const char16_t* /*path*/) { return false; }

bool KSNeedsEdatExtension(const char16_t* /*path*/) { return false; }

const char16_t* KSGetSdatExtension() { return u".sdat"; }
