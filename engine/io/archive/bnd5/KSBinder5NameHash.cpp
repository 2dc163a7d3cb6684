// Implements KSBinder5NameHash, declared in KSBinder5NameHash.h.
#include "engine/io/archive/bnd5/KSBinder5NameHash.h"

namespace KSIO {

uint32_t KSBinder5HashText(std::u16string_view text) {
  uint32_t hash = 0;
  for (char16_t c : text) {
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + 32);
    else if (c == u'\\')
      c = u'/';
    hash = hash * 37u + static_cast<uint32_t>(c);
  }
  return hash;
}

bool KSBinder5HashEnginePath(std::u16string_view path, uint32_t* hash) {
  const size_t colon = path.find(u':');
  if (colon == std::u16string_view::npos) return false;
  *hash = KSBinder5HashText(path.substr(colon + 1));
  return true;
}

} // namespace KSIO
