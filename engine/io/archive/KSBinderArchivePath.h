#pragma once
// The naming rule the archive devices share: a header file "name.bhd" keeps
// its entries' data in "name.bdt" beside it; any other file holds both.
#include <string_view>

namespace KSIO {

struct KSBinderArchivePath {
  // Up to and including the last '/' or '\\'; empty without one.
  std::u16string_view folder;
  // The file name without its last four characters (empty when shorter).
  std::u16string_view base;
  // The extension is ".bhd" in any case.
  bool split = false;
};

KSBinderArchivePath KSSplitBinderArchivePath(std::u16string_view path);

} // namespace KSIO
