#pragma once
// Path texts: finding and removing extensions, splitting off names and
// directories, joining, common directories and relative paths, normalising
// "." and "..", validity against the reserved-name rules the game's data
// follows, random file names, and the few operations that ask the host (full
// paths, roots, temporary files). Paths are UTF-16; "/" and "\" both separate,
// and "\" is what the operations insert. Drive paths ("C:\...") are absolute
// as the data writes them; on this host a path that starts with "/" is
// absolute too, with the root "/". New paths are strings on the calling
// thread's temporary heap. IsFile and IsDirectory open the path as an engine
// file, so programs that call them link the io module, which defines them.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSUT {

class KSPathUtil {
public:
  using TemporaryString = KSTX::KSTemporaryWString;

  static bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

  // Finding positions: pointers into the caller's text, never copies.
  static const char16_t* FindExtension(const char16_t* path);
  template <class Traits> static const char16_t* FindExtension(const KSTX::KSBasicString<char16_t, Traits>& path) {
    return FindExtension(path.c_str());
  }
  static bool HasExtension(const char16_t* path) { return FindExtension(path) != nullptr; }
  // The character after the last separator; null for an empty text or a bare
  // name.
  static const char16_t* FindFileName(const char16_t* path);
  template <class Traits> static const char16_t* FindFileName(const KSTX::KSBasicString<char16_t, Traits>& path) {
    return FindFileName(path.c_str());
  }
  // The character after the last separator before the final character, so
  // that one trailing separator is passed over; null when there is none.
  template <class Traits> static const char16_t* FindLastElement(const KSTX::KSBasicString<char16_t, Traits>& path) {
    const int64_t at = LastSeparator(path.data(), path.size(), true);
    return at < 0 ? nullptr : path.data() + at + 1;
  }
  // The text up to and including the last separator: its length, or -1 (text
  // null, length 0) when there is none.
  template <class Traits>
  static int64_t FindDirectory(const KSTX::KSBasicString<char16_t, Traits>& path, const char16_t** text,
                               uint64_t* length) {
    return Directory(path.data(), LastSeparator(path.data(), path.size(), false), text, length);
  }
  // As FindDirectory, one trailing separator passed over.
  template <class Traits>
  static int64_t FindParentDirectory(const KSTX::KSBasicString<char16_t, Traits>& path, const char16_t** text,
                                     uint64_t* length) {
    return Directory(path.data(), LastSeparator(path.data(), path.size(), true), text, length);
  }

  // Building paths.
  static TemporaryString RemoveExtension(const char16_t* path);
  static TemporaryString GetFileNameWithoutExtension(const char16_t* path);
  static TemporaryString ReplaceFileNameExtension(const char16_t* path, const char16_t* extension);
  static TemporaryString ReplaceExtension(const char16_t* path, const char16_t* extension);
  static TemporaryString GetDirectory(const char16_t* path);
  static TemporaryString GetParentDirectory(const char16_t* path);
  static TemporaryString GetLastDirectoryName(const char16_t* path);
  static TemporaryString AddTrailingSeparator(const char16_t* path);
  static TemporaryString RemoveTrailingSeparator(const char16_t* path);
  static TemporaryString QuoteIfNeeded(const char16_t* path);
  static TemporaryString Unquote(const char16_t* path);
  static TemporaryString Trim(const char16_t* text);
  static TemporaryString Combine(const char16_t* base, const char16_t* relative);
  static TemporaryString RemoveFirstElement(const char16_t* path);
  static TemporaryString GetCommonDirectory(const char16_t* first, const char16_t* second);
  static TemporaryString MakeRelativePath(const char16_t* base, const char16_t* target);
  // Resolves "." and ".." by the text alone and never above the root. A
  // relative path that climbs above its start comes out with a leading "\"
  // (root-relative in the data's terms); MakeFullPath anchors such a path at
  // the working directory, never at the host's root.
  static TemporaryString Normalize(const char16_t* path);
  // Eight letters or digits, ".", three more.
  static TemporaryString MakeRandomFileName();

  // Roots and the host.
  static bool IsAbsolute(const char16_t* path);
  static TemporaryString GetRoot(const char16_t* path);
  static bool IsRoot(const char16_t* path);
  static bool HasSameRoot(const char16_t* first, const char16_t* second);
  // The host's full path of the text ("\" taken as "/"); a drive path, a UNC
  // path, text the host cannot name or a result above 260 characters leaves
  // the string unchanged.
  template <class Traits> static void MakeFullPath(KSTX::KSBasicString<char16_t, Traits>& path) {
    char16_t full[kMaxFullPath + 1];
    const uint64_t length = ResolveFullPath(path.data(), path.size(), full);
    if (length != 0) path.assign(full, length);
  }
  static TemporaryString GetAbsoluteDirectory(const char16_t* path);
  // The full name of a new, empty, uniquely named file in the temporary
  // folder; empty when none could be made.
  static KSTX::KSWString MakeTemporaryFileName();
  static bool IsValidPath(const char16_t* path);

  // The engine path (mount names and aliases apply) opened as an engine file
  // on the runtime heap: an existing entry that is not a directory, and an
  // existing directory. Defined by the io module.
  static bool IsFile(const char16_t* path);
  static bool IsDirectory(const char16_t* path);

  static constexpr uint64_t kMaxFullPath = 260;

private:
  static int64_t LastSeparator(const char16_t* text, uint64_t length, bool skipFinal);
  static int64_t Directory(const char16_t* text, int64_t separator, const char16_t** out, uint64_t* length) {
    if (out) *out = separator < 0 ? nullptr : text;
    if (length) *length = separator < 0 ? 0 : static_cast<uint64_t>(separator) + 1;
    return separator < 0 ? -1 : separator + 1;
  }
  // Writes the full path into `full` (room for kMaxFullPath + 1 units) and
  // gives its length; 0 when the text is to stay as it is.
  static uint64_t ResolveFullPath(const char16_t* path, uint64_t length, char16_t* full);
};

} // namespace KSUT
