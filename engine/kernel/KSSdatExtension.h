#pragma once
// The resource loader's questions about the ".sdat" and ".edat" file kinds.
// This system keeps no data in either kind, so the loader never appends them.

// Whether the loader must append ".sdat" to the path: never in this system.
bool KSNeedsSdatExtension(const char16_t* path);
// Whether the loader must append ".edat" to the path: never in this system.
bool KSNeedsEdatExtension(const char16_t* path);
// u".sdat"
const char16_t* KSGetSdatExtension();
