// Implements KSEnginePath: parsing engine paths.
#include "engine/io/fs/KSEnginePath.h"

namespace KSIO {

bool KSFindMountToken(std::u16string_view path, KSMountToken* token) {
  size_t begin = 0;
  while (begin < path.size() && path[begin] == u':')
    ++begin;
  const size_t colon = path.find(u':', begin);
  if (colon == std::u16string_view::npos || colon == begin) return false;
  for (size_t i = begin; i < colon; ++i)
    if (KSIsPathSeparator(path[i])) return false;
  size_t after = colon;
  while (after < path.size() && path[after] == u':')
    ++after;
  if (after >= path.size()) return false;
  if (token) {
    token->begin = begin;
    token->length = colon - begin;
  }
  return true;
}

size_t KSMountPrefixLength(std::u16string_view path) {
  KSMountToken token;
  if (!KSFindMountToken(path, &token)) return 0;
  const size_t colon = token.begin + token.length;
  if (colon + 1 >= path.size() || !KSIsPathSeparator(path[colon + 1])) return 0;
  return colon + 2;
}

bool KSPathStaysInside(std::u16string_view rest) {
  int64_t depth = 0;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = at;
    while (end < rest.size() && !KSIsPathSeparator(rest[end]))
      ++end;
    const std::u16string_view piece = rest.substr(at, end - at);
    if (piece == u"..") {
      if (--depth < 0) return false;
    } else if (!piece.empty() && piece != u".") {
      ++depth;
    }
    at = end + 1;
  }
  return true;
}

} // namespace KSIO
