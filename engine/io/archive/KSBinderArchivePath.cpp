// Implements KSBinderArchivePath: the naming rule the archive devices share.
#include "engine/io/archive/KSBinderArchivePath.h"

namespace KSIO {

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

} // namespace

KSBinderArchivePath KSSplitBinderArchivePath(std::u16string_view path) {
  KSBinderArchivePath result;
  const size_t slash = path.find_last_of(u"/\\");
  result.folder = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash + 1);
  const std::u16string_view fileName = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  result.base = fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : std::u16string_view();
  const size_t dot = fileName.find_last_of(u'.');
  result.split = dot != std::u16string_view::npos && EqualsIgnoringCase(fileName.substr(dot), u".bhd");
  return result;
}

} // namespace KSIO
