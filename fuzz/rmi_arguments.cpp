// Feeds arbitrary UTF-16 text (the input's bytes taken in pairs, little end
// first, cut at the first zero unit) to the remote command argument parse and
// stops the process when a pair breaks the format: a key or value holding
// ';', a key holding '=' (the first '=' always splits), or a pair whose item
// does not stand in the text between two separators.
//
// Input: the argument text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/sys/rmi/RmiArguments.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "argument parse broken: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (!unit) break;
    text.push_back(unit);
  }
  NS_PYRN::RmiArgumentMap map;
  NS_PYRN::ParseRmiArguments(map, text.c_str());
  const std::u16string framed = u";" + text + u";";
  for (const auto& [key, value] : map) {
    const std::u16string k(key.data(), key.size());
    const std::u16string v(value.data(), value.size());
    Check(k.find(u';') == std::u16string::npos && v.find(u';') == std::u16string::npos, "';' inside a pair");
    Check(k.find(u'=') == std::u16string::npos, "'=' inside a key");
    const bool bare = framed.find(u";" + k + u";") != std::u16string::npos;
    const bool item = framed.find(u";" + k + u"=" + v + u";") != std::u16string::npos;
    Check(item || (bare && k == v), "a pair whose item is not in the text");
    Check(!k.empty() || item, "an empty key without '='");
  }
  return 0;
}
