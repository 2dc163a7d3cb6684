// This file implements the parse of remote command argument texts.
#include "game/sys/rmi/RmiArguments.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

KSKR::KSAllocator* RmiArgumentMemoryTraits::GetDefaultAllocator() {
  KSKR::KSAllocator* main = g_MemoryDomainAllocator[MD_MAIN];
  return main ? main : KSGetRuntimeHeapAllocator();
}

RmiArgumentMap& ParseRmiArguments(RmiArgumentMap& map, const char16_t* text) {
  map.clear();
  const char16_t* p = text;
  while (*p) {
    while (*p == u';')
      ++p;
    if (!*p) break;
    const char16_t* begin = p;
    const char16_t* equals = nullptr;
    for (; *p && *p != u';'; ++p)
      if (*p == u'=' && !equals) equals = p;
    const char16_t* end = p;
    const char16_t* keyEnd = equals ? equals : end;
    RmiArgString key(begin, static_cast<size_t>(keyEnd - begin));
    RmiArgString value = equals ? RmiArgString(equals + 1, static_cast<size_t>(end - equals - 1)) : key;
    map.emplace(std::move(key), std::move(value));
  }
  return map;
}

const char16_t** GetArgString(const RmiArgumentMap& map, const char16_t** result, const char16_t* name,
                              const char16_t* defaultText) {
  *result = defaultText;
  if (!name) return result;
  const RmiArgString key(name, KSGetThreadTemporaryAllocator());
  const auto found = map.lower_bound(key);
  if (found != map.end() && !(key < found->first)) *result = found->second.c_str();
  return result;
}

const char16_t* GetArgString(const RmiArgumentMap& map, const char16_t* name, const char16_t* defaultText) {
  const char16_t* text = nullptr;
  return *GetArgString(map, &text, name, defaultText);
}

} // namespace NS_PYRN
