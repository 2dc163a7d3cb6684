#pragma once
// Engine paths (a mount name, a colon, a slash and a path) cut into the
// pieces the resource code keeps asking for: the stem names a resource in
// its manager's table, the directory finds sibling files, the extension
// picks a parser, the mount prefix names the device. "/" and "\" both
// separate; a dot counts only in the last component, and the extension runs
// from the first such dot to the end ("msb.dcx").
//
// PyrnFilePathBase holds one engine wide string in one of two forms: on the
// default engine string heap (values kept in objects) or on the calling
// thread's temporary heap (values that live inside one function on one
// thread; such an object never leaves its thread). Each query returns a new
// string of the object's form; each also exists as an assignment that
// replaces the object's text with that piece of another text. The subclasses
// keep one piece of the path they are built from. The resource code is their
// main user; they live here because the shell's map names cut paths too.
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/text/KSCharacterCode.h"

namespace NS_PYRN {

struct tag_PYRN_FILEPATH_BASE_KSSTRING {};
struct tag_PYRN_FILEPATH_BASE_KSTEMPSTRING {};

// Where the pieces of a path lie, found in one pass from the start.
struct PyrnPathPieces {
  static constexpr size_t npos = static_cast<size_t>(-1);
  // Just after the last separator (0 without one); the stem starts here.
  size_t nameStart = 0;
  // The first dot at or after nameStart; npos without one.
  size_t dot = npos;
  // The first colon anywhere; npos without one.
  size_t colon = npos;
  bool hasSeparator = false;
};
PyrnPathPieces ScanPyrnPath(std::u16string_view path);

// The piece as a view into `path`.
std::u16string_view PyrnPathDirectory(std::u16string_view path);
std::u16string_view PyrnPathWithoutExtension(std::u16string_view path);
std::u16string_view PyrnPathExtension(std::u16string_view path);
std::u16string_view PyrnPathStem(std::u16string_view path);
// The text before the first colon; the caller appends ":/". Empty without
// a colon, in which case the prefix is empty as a whole.
bool PyrnPathMountName(std::u16string_view path, std::u16string_view* name);

template <class Tag> class PyrnFilePathBase {
  static_assert(std::is_same_v<Tag, tag_PYRN_FILEPATH_BASE_KSSTRING> ||
                std::is_same_v<Tag, tag_PYRN_FILEPATH_BASE_KSTEMPSTRING>);

public:
  using String = std::conditional_t<std::is_same_v<Tag, tag_PYRN_FILEPATH_BASE_KSTEMPSTRING>, KSTX::KSTemporaryWString,
                                    KSTX::KSWString>;

  PyrnFilePathBase() = default;
  // A null text makes an empty path.
  explicit PyrnFilePathBase(const char16_t* text) : text_(text) {}
  PyrnFilePathBase(const char16_t* text, size_t length) : text_(text ? text : u"", text ? length : 0) {}
  template <class Traits>
  explicit PyrnFilePathBase(const KSTX::KSBasicString<char16_t, Traits>& text) : text_(text.data(), text.size()) {}
  PyrnFilePathBase(const PyrnFilePathBase& other) : text_(other.text_.data(), other.text_.size()) {}
  PyrnFilePathBase& operator=(const PyrnFilePathBase& other) {
    text_.assign(other.text_.data(), other.text_.size());
    return *this;
  }
  virtual ~PyrnFilePathBase() = default;

  const String& GetString() const { return text_; }
  const char16_t* c_str() const { return text_.c_str(); }
  std::u16string_view View() const { return {text_.data(), text_.size()}; }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

  String GetDirectory() const { return Make(PyrnPathDirectory(View())); }
  String GetPathWithoutExtension() const { return Make(PyrnPathWithoutExtension(View())); }
  String GetMountPrefix() const {
    String prefix;
    std::u16string_view name;
    if (PyrnPathMountName(View(), &name)) prefix.assign(name.data(), name.size()).append(u":/");
    return prefix;
  }
  String GetExtension() const { return Make(PyrnPathExtension(View())); }
  String GetStem() const { return Make(PyrnPathStem(View())); }

  // The assigning forms: the object's text becomes that piece of `path`
  // (which may be the object's own text).
  PyrnFilePathBase& AssignDirectory(std::u16string_view path) { return Assign(PyrnPathDirectory(path)); }
  PyrnFilePathBase& AssignPathWithoutExtension(std::u16string_view path) {
    return Assign(PyrnPathWithoutExtension(path));
  }
  PyrnFilePathBase& AssignMountPrefix(std::u16string_view path) {
    std::u16string_view name;
    if (!PyrnPathMountName(path, &name)) return Assign({});
    Assign(name);
    text_.append(u":/");
    return *this;
  }
  PyrnFilePathBase& AssignExtension(std::u16string_view path) { return Assign(PyrnPathExtension(path)); }
  PyrnFilePathBase& AssignStem(std::u16string_view path) { return Assign(PyrnPathStem(path)); }

  // Letters A to Z to small letters, "\" to "/"; nothing else changes.
  void Normalize() {
    for (char16_t& unit : text_) {
      if (unit >= u'A' && unit <= u'Z')
        unit = static_cast<char16_t>(unit + 32);
      else if (unit == u'\\')
        unit = u'/';
    }
  }

protected:
  static std::u16string_view ViewOf(const char16_t* text) { return text ? std::u16string_view(text) : u""; }

private:
  static String Make(std::u16string_view piece) { return String(piece.data(), piece.size()); }
  PyrnFilePathBase& Assign(std::u16string_view piece) {
    text_.assign(piece.data(), piece.size());
    return *this;
  }

  String text_;
};

using PyrnFilePath = PyrnFilePathBase<tag_PYRN_FILEPATH_BASE_KSSTRING>;
using PyrnTempFilePath = PyrnFilePathBase<tag_PYRN_FILEPATH_BASE_KSTEMPSTRING>;

// The stem: the name under which the managers register a loaded file.
class PyrnTempFileName : public PyrnTempFilePath {
public:
  explicit PyrnTempFileName(const char16_t* path) { AssignStem(ViewOf(path)); }
  explicit PyrnTempFileName(std::u16string_view path) { AssignStem(path); }
  // An 8-bit path (archive entry names): converted from the character set
  // (by default the platform's, code page 932) first, then cut, so a
  // double-byte character whose second byte is 0x5C is never taken for a
  // separator.
  explicit PyrnTempFileName(const char* path, KSCharacterCode charset = CS_PLATFORM);
  ~PyrnTempFileName() override = default;
};

class PyrnFileName : public PyrnFilePath {
public:
  explicit PyrnFileName(const char16_t* path) { AssignStem(ViewOf(path)); }
  explicit PyrnFileName(std::u16string_view path) { AssignStem(path); }
  ~PyrnFileName() override = default;
};

class PyrnTempFileExt : public PyrnTempFilePath {
public:
  explicit PyrnTempFileExt(const char16_t* path) { AssignExtension(ViewOf(path)); }
  explicit PyrnTempFileExt(std::u16string_view path) { AssignExtension(path); }
  ~PyrnTempFileExt() override = default;
};

class PyrnTempDirPath : public PyrnTempFilePath {
public:
  explicit PyrnTempDirPath(const char16_t* path) { AssignDirectory(ViewOf(path)); }
  explicit PyrnTempDirPath(std::u16string_view path) { AssignDirectory(path); }
  ~PyrnTempDirPath() override = default;
};

class PyrnDirPath : public PyrnFilePath {
public:
  explicit PyrnDirPath(const char16_t* path) { AssignDirectory(ViewOf(path)); }
  explicit PyrnDirPath(std::u16string_view path) { AssignDirectory(path); }
  ~PyrnDirPath() override = default;
};

class PyrnTempDirPathFileName : public PyrnTempFilePath {
public:
  explicit PyrnTempDirPathFileName(const char16_t* path) { AssignPathWithoutExtension(ViewOf(path)); }
  explicit PyrnTempDirPathFileName(std::u16string_view path) { AssignPathWithoutExtension(path); }
  ~PyrnTempDirPathFileName() override = default;
};

} // namespace NS_PYRN
