// This file implements the cuts of engine paths.
#include "game/sys/PyrnFilePath.h"

namespace NS_PYRN {

PyrnPathPieces ScanPyrnPath(std::u16string_view path) {
  PyrnPathPieces pieces;
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t unit = path[i];
    if (unit == u'/' || unit == u'\\') {
      // A dot before a separator lies in a directory name.
      pieces.nameStart = i + 1;
      pieces.dot = PyrnPathPieces::npos;
      pieces.hasSeparator = true;
    } else if (unit == u'.') {
      if (pieces.dot == PyrnPathPieces::npos) pieces.dot = i;
    } else if (unit == u':') {
      if (pieces.colon == PyrnPathPieces::npos) pieces.colon = i;
    }
  }
  return pieces;
}

std::u16string_view PyrnPathDirectory(std::u16string_view path) {
  const PyrnPathPieces pieces = ScanPyrnPath(path);
  return pieces.hasSeparator ? path.substr(0, pieces.nameStart) : path;
}

std::u16string_view PyrnPathWithoutExtension(std::u16string_view path) {
  const PyrnPathPieces pieces = ScanPyrnPath(path);
  return pieces.dot == PyrnPathPieces::npos ? path : path.substr(0, pieces.dot);
}

std::u16string_view PyrnPathExtension(std::u16string_view path) {
  const PyrnPathPieces pieces = ScanPyrnPath(path);
  return pieces.dot == PyrnPathPieces::npos ? std::u16string_view() : path.substr(pieces.dot + 1);
}

std::u16string_view PyrnPathStem(std::u16string_view path) {
  const PyrnPathPieces pieces = ScanPyrnPath(path);
  const size_t end = pieces.dot == PyrnPathPieces::npos ? path.size() : pieces.dot;
  return path.substr(pieces.nameStart, end - pieces.nameStart);
}

bool PyrnPathMountName(std::u16string_view path, std::u16string_view* name) {
  const PyrnPathPieces pieces = ScanPyrnPath(path);
  if (pieces.colon == PyrnPathPieces::npos) return false;
  *name = path.substr(0, pieces.colon);
  return true;
}

PyrnTempFileName::PyrnTempFileName(const char* path, KSCharacterCode charset) {
  if (!path) return;
  const KSTX::KSTemporaryWString wide(path, charset);
  AssignStem(std::u16string_view(wide.data(), wide.size()));
}

} // namespace NS_PYRN
