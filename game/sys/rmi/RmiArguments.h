#pragma once
// Remote command arguments: one wide text of key=value items separated by
// semicolons, parsed into an ordered map that handlers read by name. No
// trimming, quoting or escapes; keys are case-sensitive; a value may hold '='
// but not ';'. The map lives on the game's main heap (the runtime heap before
// the memory domains exist).
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSContainers.h"
#include "engine/runtime/text/KSBasicString.h"

namespace NS_PYRN {

struct RmiArgumentMemoryTraits {
  static KSKR::KSAllocator* GetDefaultAllocator();
};

using RmiArgString = KSTX::KSBasicString<char16_t, RmiArgumentMemoryTraits>;
// Keys compare as unsigned code units, a prefix before its extensions.
using RmiArgumentMap = KSUT::KSMap<RmiArgString, RmiArgString, std::less<RmiArgString>, RmiArgumentMemoryTraits>;

// Builds the map from a zero-terminated text (never null): empty items give
// nothing, an item without '=' is its own key and value, the first of two
// equal keys wins.
RmiArgumentMap& ParseRmiArguments(RmiArgumentMap& map, const char16_t* text);
// Stores in result the text of the value stored for the name (exact match),
// or the default pointer itself, and returns result. The text belongs to the
// map. The name is copied on the thread's temporary heap for the search.
const char16_t** GetArgString(const RmiArgumentMap& map, const char16_t** result, const char16_t* name,
                              const char16_t* defaultText);
// The same lookup answering the text directly.
const char16_t* GetArgString(const RmiArgumentMap& map, const char16_t* name, const char16_t* defaultText);

} // namespace NS_PYRN
