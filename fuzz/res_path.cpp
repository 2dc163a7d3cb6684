// Feeds arbitrary paths to the path classes. The first byte picks the kind:
// even, the rest is UTF-16 (bytes in pairs, little end first, zero units
// kept); odd, the rest is code page 932 text for the narrow file-name
// constructor (cut at its first zero byte). Stops the process when a piece
// breaks its rule: stem and extension lie in the last component and make it
// up, the directory and the path without extension are prefixes of the
// path, the mount prefix is the text before the first colon plus ":/", both
// forms and both (returning, assigning) kinds agree, and Normalize leaves no
// capital or backslash and keeps the length. Reads past the end are left to
// the address sanitizer: the path comes from an exactly sized block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/sys/PyrnFilePath.h"

namespace {

using namespace NS_PYRN;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "path pieces broken: %s\n", what);
  std::abort();
}

template <class String> std::u16string U(const String& s) { return std::u16string(s.data(), s.size()); }

bool HasSeparator(const std::u16string& s) { return s.find_first_of(u"/\\") != std::u16string::npos; }

template <class Path> void CheckPieces(const Path& path, const std::u16string& text) {
  const std::u16string dir = U(path.GetDirectory()), noExt = U(path.GetPathWithoutExtension());
  const std::u16string prefix = U(path.GetMountPrefix()), ext = U(path.GetExtension()), stem = U(path.GetStem());
  const size_t lastSep = text.find_last_of(u"/\\");
  const std::u16string last = lastSep == std::u16string::npos ? text : text.substr(lastSep + 1);
  Check(!HasSeparator(stem) && !HasSeparator(ext), "stem or extension outside the last component");
  const bool dotted = last.find(u'.') != std::u16string::npos;
  Check(dotted ? last == stem + u"." + ext : last == stem && ext.empty(), "stem and extension do not make the name");
  Check(text.compare(0, dir.size(), dir) == 0, "directory is not a prefix");
  Check(lastSep == std::u16string::npos ? dir == text : dir.size() == lastSep + 1, "directory does not end there");
  Check(text.compare(0, noExt.size(), noExt) == 0, "path without extension is not a prefix");
  Check(noExt.size() + (dotted ? 1 + ext.size() : 0) == text.size(), "path without extension has the wrong length");
  const size_t colon = text.find(u':');
  Check(colon == std::u16string::npos ? prefix.empty() : prefix == text.substr(0, colon) + u":/", "mount prefix");

  Path target(u"x");
  Check(U(target.AssignDirectory(text).GetString()) == dir, "assigned directory");
  Check(U(target.AssignPathWithoutExtension(text).GetString()) == noExt, "assigned path without extension");
  Check(U(target.AssignMountPrefix(text).GetString()) == prefix, "assigned mount prefix");
  Check(U(target.AssignExtension(text).GetString()) == ext, "assigned extension");
  Check(U(target.AssignStem(text).GetString()) == stem, "assigned stem");

  Path normal(path);
  normal.Normalize();
  const std::u16string n = U(normal.GetString());
  Check(n.size() == text.size(), "Normalize changed the length");
  for (size_t i = 0; i < n.size(); ++i) {
    const char16_t t = text[i];
    const char16_t expected = t >= u'A' && t <= u'Z' ? static_cast<char16_t>(t + 32) : t == u'\\' ? u'/' : t;
    Check(n[i] == expected, "Normalize changed a unit it should not have");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool narrow = data[0] & 1;
  ++data;
  --size;
  if (!narrow) {
    const size_t count = size / 2;
    std::unique_ptr<char16_t[]> units(new char16_t[count ? count : 1]);
    for (size_t i = 0; i < count; ++i)
      units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::u16string text(units.get(), count);
    CheckPieces(PyrnFilePath(units.get(), count), text);
    CheckPieces(PyrnTempFilePath(units.get(), count), text);
    Check(U(PyrnTempFileName(std::u16string_view(units.get(), count)).GetString()) ==
              U(PyrnFilePath(units.get(), count).GetStem()),
          "file name and stem differ");
    return 0;
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = bytes.substr(0, bytes.find('\0'));
  const PyrnTempFileName name(text.c_str(), CS_SHIFT_JIS);
  const KSTX::KSTemporaryWString wide(text.c_str(), CS_SHIFT_JIS);
  const std::u16string converted(wide.data(), wide.size());
  Check(U(name.GetString()) == U(PyrnTempFilePath(converted.data(), converted.size()).GetStem()),
        "narrow file name is not the stem of the converted text");
  CheckPieces(PyrnTempFilePath(converted.data(), converted.size()), converted);
  return 0;
}
