// Implements KSBinderEntryPath, declared in KSBinderEntryPath.h.
#include "engine/io/archive/index/KSBinderEntryPath.h"

#include <cstring>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/io/archive/index/KSBinderNameText.h"

namespace KSIO {

namespace {

size_t Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

void AssignNarrow(KSTX::KSWString& out, const char* name, size_t length) {
  out.clear();
  out.InsertConverted(0, name, length, CS_SHIFT_JIS);
}

bool EqualsFolded(const char16_t* first, size_t firstLength, const char16_t* second, size_t secondLength) {
  if (firstLength != secondLength) return false;
  for (size_t i = 0; i < firstLength; ++i)
    if (BinderText::FoldCase(first[i]) != BinderText::FoldCase(second[i])) return false;
  return true;
}

} // namespace

void StripLeadingSeparator(KSTX::KSWString& out, const char16_t* name) {
  if (!name) {
    out.clear();
    return;
  }
  out.assign(name[0] == u'\\' ? name + 1 : name);
}

void NarrowNameToPath(KSTX::KSWString& out, const char* name) {
  if (!name) {
    out.clear();
    return;
  }
  // A lead byte is never a backslash, so the first byte decides alone.
  if (name[0] == '\\') ++name;
  AssignNarrow(out, name, std::strlen(name));
}

void ToDirectoryPath(KSTX::KSWString& out, const char16_t* name) {
  StripLeadingSeparator(out, name);
  if (out.empty() || out.back() != u'\\') out.push_back(u'\\');
}

void ToDirectoryPathA(KSTX::KSWString& out, const char* name) {
  NarrowNameToPath(out, name);
  const char* narrow = name ? (name[0] == '\\' ? name + 1 : name) : "";
  // The test looks at the narrow text's last character, not its last byte.
  if (!BinderText::NarrowEndsWithSeparator(narrow, std::strlen(narrow))) out.push_back(u'\\');
}

void GetLastPathComponent(KSTX::KSWString& out, const char16_t* path) {
  if (!path) {
    out.clear();
    return;
  }
  size_t length = Length(path);
  if (length > 0 && path[length - 1] == u'\\') --length;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == u'\\') start = i + 1;
  out.assign(path + start, length - start);
}

bool GetBinder3EntryPath(KSTX::KSWString& out, const KSBinder3Reader& reader, uint32_t index) {
  KSBinder3EntryInfo entry;
  if (reader.GetEntryInfo(index, &entry) != KS_BINDER_OK) return false;
  if (reader.HasWideNames()) {
    const char16_t* name = entry.GetNameW();
    if (!name) return false;
    StripLeadingSeparator(out, name);
    return true;
  }
  const char* name = entry.GetName();
  if (!name) return false;
  NarrowNameToPath(out, name);
  return true;
}

bool GetBinder4EntryPath(KSTX::KSWString& out, const KSBinder4Reader& reader, uint32_t index) {
  KSBinder4EntryInfo entry;
  if (reader.GetEntryInfo(index, &entry) != KS_BINDER4_OK) return false;
  if (entry.GetNameW()) {
    // Copied out first: the name may lie at an odd address.
    KSTX::KSTemporaryWString wide;
    entry.GetNameString(wide);
    StripLeadingSeparator(out, wide.c_str());
    return true;
  }
  const char* narrow = entry.GetName();
  if (!narrow) return false;
  NarrowNameToPath(out, narrow);
  return true;
}

bool EqualsIgnoreCase(const KSTX::KSWString& first, const KSTX::KSWString& second) {
  return EqualsFolded(first.data(), first.size(), second.data(), second.size());
}

bool EqualsIgnoreCase(const KSTX::KSWString& first, const char16_t* second) {
  if (!second) return false;
  return EqualsFolded(first.data(), first.size(), second, Length(second));
}

bool RemoveDotSegmentsW(KSTX::KSWString& path) {
  if (path.size() == 1 && path[0] == u'.') {
    path.clear();
    return true;
  }
  bool changed = false;
  for (size_t at = path.find(u"\\.\\"); at != KSTX::KSWString::npos; at = path.find(u"\\.\\")) {
    path.erase(at + 1, 2);
    changed = true;
  }
  // A "\." that ends the path names the directory itself.
  for (size_t i = 0; i + 1 < path.size();) {
    if (path[i] != u'\\' || path[i + 1] != u'.') {
      ++i;
      continue;
    }
    if (i + 2 < path.size()) {
      i += 3;
      continue;
    }
    path.erase(i + 1, 1);
    changed = true;
    i = 0;
  }
  return changed;
}

bool RemoveDotSegments(KSTX::KSString& path) {
  if (path.size() == 1 && path[0] == '.') {
    path.clear();
    return true;
  }
  bool changed = false;
  // Only a backslash that is a character of its own starts a pair.
  for (size_t i = 0; i < path.size();) {
    const auto byte = static_cast<uint8_t>(path[i]);
    if (BinderText::IsLeadByte(byte) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (byte == '\\' && i + 1 < path.size() && path[i + 1] == '.') {
      path.erase(i, 2);
      changed = true;
      i = 0;
      continue;
    }
    ++i;
  }
  return changed;
}

} // namespace KSIO
