// Implements KSBinder4Format: the BND4 container layout, in one place.
#include "engine/io/archive/bnd4/image/KSBinder4Format.h"

#include "engine/io/archive/bnd4/image/KSBinder4NameUnits.h"
#include "engine/runtime/text/KSCodePage932.h"

namespace KSIO {

namespace {

uint32_t HashUnits(KSBinder4NameUnits units) {
  char16_t unit = units.Next();
  uint32_t h = 0;
  // The first character decides in code page 932, where the yen sign of some
  // fonts is the separator's byte.
  const char16_t folded = (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
  const uint16_t code = KSLookupCodePage932Code(folded);
  if (code != u'/' && code != u'\\' && folded != u'/' && folded != u'\\') h = u'/';
  for (; unit != 0; unit = units.Next()) {
    if (unit >= u'A' && unit <= u'Z')
      unit = static_cast<char16_t>(unit + 32);
    else if (unit == u'\\')
      unit = u'/';
    h = h * 37u + unit;
  }
  return h;
}

} // namespace

uint32_t KSBinder4HashName(const char16_t* name) { return name ? HashUnits(KSBinder4NameUnits::Of(name)) : 0; }

uint32_t KSBinder4HashName(const char* name) { return name ? HashUnits(KSBinder4NameUnits::Of(name)) : 0; }

uint32_t KSBinder4HashName(KSBinder4NameUnits name) { return HashUnits(name); }

} // namespace KSIO
