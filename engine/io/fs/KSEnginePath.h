#pragma once
// Parsing engine paths: a mount name, ":" and the rest, normally ":/" and a
// path ("dvdbnd0:/chr/c0000.chrbnd.dcx"). A path without a mount is a host
// path.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace KSIO {

constexpr bool KSIsPathSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

struct KSMountToken {
  size_t begin = 0;  // first character of the mount name (leading ":" skipped)
  size_t length = 0; // the mount name's length
};

// Finds the mount name: leading ":" are skipped and the name runs up to the
// next ":". The path has a mount only when the name is not empty, holds no
// separator (a ":" further inside a host path is no mount) and at least one
// character follows the ":" after it.
bool KSFindMountToken(std::u16string_view path, KSMountToken* token);

// The length of the part a rule or a mount folder replaces: the mount name,
// its ":" and the separator after it. 0 when the path is not of that form
// ("chr:c0000" and "chr:" are not).
size_t KSMountPrefixLength(std::u16string_view path);

// Whether a path below a mount stays below it: no ".." leads above its
// start. "." and empty components are ignored; either separator counts.
bool KSPathStaysInside(std::u16string_view rest);

} // namespace KSIO
