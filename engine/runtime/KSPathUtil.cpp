// Implements KSPathUtil: path texts: finding and removing extensions, splitting off names and directories, joining.
#include "engine/runtime/KSPathUtil.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/runtime/KSDateTime.h"
#include "engine/runtime/text/KSUnicodeConversion.h"
#include "platform/os/fs/Path.h"

namespace KSUT {

namespace {

using Text = std::u16string_view;
using TemporaryString = KSPathUtil::TemporaryString;

Text View(const char16_t* path) { return path ? Text(path) : Text(); }

TemporaryString Make(Text text) { return TemporaryString(text.data(), text.size()); }

bool EndsWithSeparator(Text text) { return !text.empty() && KSPathUtil::IsSeparator(text.back()); }

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualIgnoringCase(Text a, Text b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

size_t FindSeparator(Text text, size_t from) {
  for (size_t i = from; i < text.size(); ++i)
    if (KSPathUtil::IsSeparator(text[i])) return i;
  return Text::npos;
}

size_t FindLastSeparator(Text text) {
  for (size_t i = text.size(); i-- > 0;)
    if (KSPathUtil::IsSeparator(text[i])) return i;
  return Text::npos;
}

// The colon of a drive root (":\" first, else ":/") with no separator before
// it; npos when the text has none.
size_t DriveColon(Text text) {
  size_t colon = text.find(u":\\");
  if (colon == Text::npos) colon = text.find(u":/");
  if (colon == Text::npos || FindSeparator(text.substr(0, colon), 0) != Text::npos) return Text::npos;
  return colon;
}

// The length of the root of an absolute path ("C:\", "AB:/", or the host's
// "/"), 0 for a relative one.
size_t RootLength(Text text) {
  const size_t colon = DriveColon(text);
  if (colon != Text::npos) return colon + 2;
  return !text.empty() && text[0] == u'/' ? 1 : 0;
}

Text WithoutExtension(Text path) {
  const char16_t* extension = KSPathUtil::FindExtension(path.data());
  return extension ? path.substr(0, static_cast<size_t>(extension - path.data())) : path;
}

Text AfterLastSeparator(Text path) {
  const size_t at = FindLastSeparator(path);
  return at == Text::npos ? path : path.substr(at + 1);
}

std::string ToHost(Text text, bool& ok) {
  std::string host(text.size() * 3, '\0');
  const KSUnicodeConversionResult result = KSConvertUTF16ToUTF8(host.data(), host.size(), text.data(), text.size());
  ok = result.status == KS_UNICODE_CONVERSION_OK;
  host.resize(result.written);
  return host;
}

// The random-name generator: one state for the process, seeded once from
// the local clock. Advanced atomically so that concurrent callers never tear
// it, though they may draw the same step.
std::atomic<uint64_t> g_randomState{0};
std::once_flag g_randomSeeded;

constexpr uint64_t kRandomMultiplier = 25214903917u;

uint32_t NextRandom() {
  uint64_t state = g_randomState.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    next = state * kRandomMultiplier + 11;
  } while (!g_randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return static_cast<uint32_t>(state >> 32);
}

bool IsReservedName(Text name) {
  static constexpr const char16_t* kReserved[] = {u"AUX", u"CLOCK$", u"CON", u"CONFIG$", u"NUL", u"PRN"};
  for (const char16_t* reserved : kReserved)
    if (EqualIgnoringCase(name, reserved)) return true;
  if (name.size() == 4 &&
      (EqualIgnoringCase(name.substr(0, 3), u"COM") || EqualIgnoringCase(name.substr(0, 3), u"LPT")))
    return name[3] >= u'1' && name[3] <= u'9';
  return false;
}

bool IsValidElement(Text element) {
  for (char16_t c : element)
    if (c == u':' || c == u'<' || c == u'>' || c == u'\\' || c == u'/' || c == u'*' || c == u'?' || c == u'|')
      return false;
  if (element.front() == u'.' || element.front() == u' ' || element.back() == u'.' || element.back() == u' ')
    return false;
  return element.find(u"..") == Text::npos;
}

} // namespace

const char16_t* KSPathUtil::FindExtension(const char16_t* path) {
  const Text text = View(path);
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == u'.') return path + i;
    if (IsSeparator(text[i])) return nullptr;
  }
  return nullptr;
}

const char16_t* KSPathUtil::FindFileName(const char16_t* path) {
  const size_t at = FindLastSeparator(View(path));
  return at == Text::npos ? nullptr : path + at + 1;
}

int64_t KSPathUtil::LastSeparator(const char16_t* text, uint64_t length, bool skipFinal) {
  if (skipFinal) {
    if (length < 2) return -1;
    length -= 1;
  }
  for (uint64_t i = length; i-- > 0;)
    if (IsSeparator(text[i])) return static_cast<int64_t>(i);
  return -1;
}

TemporaryString KSPathUtil::RemoveExtension(const char16_t* path) { return Make(WithoutExtension(View(path))); }

TemporaryString KSPathUtil::GetFileNameWithoutExtension(const char16_t* path) {
  return Make(AfterLastSeparator(WithoutExtension(View(path))));
}

TemporaryString KSPathUtil::ReplaceFileNameExtension(const char16_t* path, const char16_t* extension) {
  const Text text = View(path);
  if (text.empty() || EndsWithSeparator(text)) return Make(Text());
  TemporaryString result = Make(AfterLastSeparator(WithoutExtension(text)));
  result.append(View(extension));
  return result;
}

TemporaryString KSPathUtil::ReplaceExtension(const char16_t* path, const char16_t* extension) {
  const Text text = View(path);
  if (text.empty() || EndsWithSeparator(text)) return Make(text);
  TemporaryString result = Make(WithoutExtension(text));
  if (!result.empty()) result.append(View(extension));
  return result;
}

TemporaryString KSPathUtil::GetDirectory(const char16_t* path) {
  const Text text = View(path);
  const size_t at = FindLastSeparator(text);
  return Make(at == Text::npos ? Text() : text.substr(0, at + 1));
}

TemporaryString KSPathUtil::GetParentDirectory(const char16_t* path) {
  const Text text = View(path);
  const int64_t at = LastSeparator(text.data(), text.size(), true);
  return Make(at < 0 ? Text() : text.substr(0, static_cast<size_t>(at) + 1));
}

TemporaryString KSPathUtil::GetLastDirectoryName(const char16_t* path) {
  const Text text = View(path);
  const size_t last = FindLastSeparator(text);
  if (last == Text::npos) return Make(Text());
  const size_t before = FindLastSeparator(text.substr(0, last));
  const size_t start = before == Text::npos ? 0 : before + 1;
  return Make(text.substr(start, last - start));
}

TemporaryString KSPathUtil::AddTrailingSeparator(const char16_t* path) {
  TemporaryString result = Make(View(path));
  if (!result.empty() && !IsSeparator(result.back())) result.push_back(u'\\');
  return result;
}

TemporaryString KSPathUtil::RemoveTrailingSeparator(const char16_t* path) {
  const Text text = View(path);
  return Make(EndsWithSeparator(text) ? text.substr(0, text.size() - 1) : text);
}

namespace {
bool IsQuoted(Text text) { return !text.empty() && text.front() == u'"' && text.rfind(u'"') == text.size() - 1; }
} // namespace

TemporaryString KSPathUtil::QuoteIfNeeded(const char16_t* path) {
  const Text text = View(path);
  if (text.find(u' ') == Text::npos || IsQuoted(text)) return Make(text);
  TemporaryString result = Make(u"\"");
  result.append(text);
  result.push_back(u'"');
  return result;
}

TemporaryString KSPathUtil::Unquote(const char16_t* path) {
  const Text text = View(path);
  if (!IsQuoted(text)) return Make(text);
  return Make(text.size() == 1 ? Text() : text.substr(1, text.size() - 2));
}

TemporaryString KSPathUtil::Trim(const char16_t* text) {
  const Text view = View(text);
  const size_t first = view.find_first_not_of(u' ');
  if (first == Text::npos) return Make(Text());
  return Make(view.substr(first, view.find_last_not_of(u' ') - first + 1));
}

TemporaryString KSPathUtil::Combine(const char16_t* base, const char16_t* relative) {
  const Text head = View(base);
  const Text tail = View(relative);
  if (head.empty() || IsAbsolute(relative)) return Make(tail);
  if (tail.empty()) return Make(head);
  TemporaryString result = Make(head);
  if (!EndsWithSeparator(head)) result.push_back(u'\\');
  result.append(tail);
  return result;
}

TemporaryString KSPathUtil::RemoveFirstElement(const char16_t* path) {
  const Text text = View(path);
  const size_t root = RootLength(text);
  if (root != 0) return Make(text.substr(root));
  const size_t at = FindSeparator(text, 0);
  return Make(at == Text::npos ? Text() : text.substr(at + 1));
}

TemporaryString KSPathUtil::GetCommonDirectory(const char16_t* first, const char16_t* second) {
  const Text a = View(first);
  const Text b = View(second);
  size_t common = 0;
  for (;;) {
    const size_t at = FindSeparator(a, common + 1);
    if (at == Text::npos || at + 1 > b.size() || !EqualIgnoringCase(a.substr(0, at + 1), b.substr(0, at + 1))) break;
    common = at;
  }
  return Make(common == 0 ? Text() : a.substr(0, common + 1));
}

TemporaryString KSPathUtil::MakeRelativePath(const char16_t* base, const char16_t* target) {
  const TemporaryString common = GetCommonDirectory(base, target);
  if (common.empty()) return Make(Text());
  const Text restOfBase = View(base).substr(common.size());
  const Text restOfTarget = View(target).substr(common.size());
  size_t climbs = 0;
  for (size_t i = 1; i < restOfBase.size(); ++i)
    if (IsSeparator(restOfBase[i])) ++climbs;
  TemporaryString result = Make(climbs == 0 ? Text(u".\\") : Text());
  for (size_t i = 0; i < climbs; ++i)
    result.append(u"..\\");
  result.append(restOfTarget);
  return result;
}

TemporaryString KSPathUtil::Normalize(const char16_t* path) {
  TemporaryString text = Make(View(path));
  const size_t root = RootLength(text);
  const auto elementEnd = [&](size_t from) {
    const size_t at = FindSeparator(text, from);
    return at == Text::npos ? text.size() : at;
  };
  const auto eraseThrough = [&](size_t from, size_t end) {
    text.erase(from, (end < text.size() ? end + 1 : end) - from);
  };

  for (size_t at = root; at < text.size();) {
    const size_t end = elementEnd(at);
    if (Text(text).substr(at, end - at) == u".")
      eraseThrough(at, end);
    else
      at = end + 1;
  }

  bool climbedAboveStart = false;
  for (size_t at = root; at < text.size();) {
    const size_t end = elementEnd(at);
    if (Text(text).substr(at, end - at) == u"..") {
      eraseThrough(at, end);
      if (at == 0 && root == 0) climbedAboveStart = true;
      continue;
    }
    if (end >= text.size()) break;
    const size_t next = end + 1;
    const size_t nextEnd = elementEnd(next);
    if (Text(text).substr(next, nextEnd - next) != u"..") {
      at = next;
      continue;
    }
    eraseThrough(at, nextEnd);
    // Step back to the element before, never into the root.
    size_t back = at;
    if (back > root) {
      back -= 1; // the separator before the removed element
      while (back > root && !IsSeparator(text[back - 1]))
        --back;
    }
    at = back;
  }
  if (climbedAboveStart) text.insert(text.begin(), u'\\');
  return text;
}

TemporaryString KSPathUtil::MakeRandomFileName() {
  std::call_once(g_randomSeeded, [] {
    KSDateTime now;
    now.GetCurrentLocal();
    const uint64_t seed = static_cast<uint32_t>(now.ticks / 10000);
    g_randomState.store(seed * kRandomMultiplier + 11, std::memory_order_relaxed);
  });
  char16_t name[12];
  for (int32_t i = 0; i < 12; ++i) {
    if (i == 8) {
      name[i] = u'.';
      continue;
    }
    const uint32_t v = NextRandom() % 62;
    name[i] = static_cast<char16_t>(v < 26 ? u'a' + v : v < 52 ? u'A' + (v - 26) : u'0' + (v - 52));
  }
  return Make(Text(name, 12));
}

bool KSPathUtil::IsAbsolute(const char16_t* path) { return RootLength(View(path)) != 0; }

TemporaryString KSPathUtil::GetRoot(const char16_t* path) {
  const Text text = View(path);
  const size_t root = RootLength(text);
  if (root != 0) return Make(text.substr(0, root));
  char16_t full[kMaxFullPath + 1];
  const uint64_t length = ResolveFullPath(text.data(), text.size(), full);
  const Text resolved = length != 0 ? Text(full, length) : text;
  if (EqualIgnoringCase(resolved, text)) return Make(Text());
  return Make(resolved.substr(0, RootLength(resolved)));
}

bool KSPathUtil::IsRoot(const char16_t* path) {
  const Text text = View(path);
  if (RootLength(text) == 0) return false;
  return FindSeparator(text, 0) == text.size() - 1;
}

bool KSPathUtil::HasSameRoot(const char16_t* first, const char16_t* second) {
  const TemporaryString a = GetRoot(first);
  const TemporaryString b = GetRoot(second);
  return !a.empty() && !b.empty() && EqualIgnoringCase(a, b);
}

uint64_t KSPathUtil::ResolveFullPath(const char16_t* path, uint64_t length, char16_t* full) {
  const Text text(path, length);
  // Drive paths belong to the data's world and UNC paths name no host folder:
  // both stay as written.
  if (text.empty() || DriveColon(text) != Text::npos || text.substr(0, 2) == u"\\\\") return 0;
  bool ok = false;
  std::string host = ToHost(text, ok);
  if (!ok || host.find('\0') != std::string::npos) return 0;
  for (char& c : host)
    if (c == '\\') c = '/';
  // A path that starts with "\" is rooted in the data's terms (the output of
  // Normalize for a climb above its start, for one): it is anchored at the
  // working directory, never at the host's root.
  if (text[0] == u'\\') host.erase(0, host.find_first_not_of('/'));
  std::string resolved;
  if (!platform::os::ResolveFullPath(host.empty() ? std::string(".") : host, resolved)) return 0;
  const KSUnicodeConversionResult result = KSConvertUTF8ToUTF16(full, kMaxFullPath, resolved.data(), resolved.size());
  if (result.status != KS_UNICODE_CONVERSION_OK) return 0;
  full[result.written] = u'\0';
  return result.written;
}

TemporaryString KSPathUtil::GetAbsoluteDirectory(const char16_t* path) {
  TemporaryString full = Make(View(path));
  MakeFullPath(full);
  if (!IsAbsolute(full.c_str())) return Make(Text());
  return GetParentDirectory(full.c_str());
}

KSTX::KSWString KSPathUtil::MakeTemporaryFileName() {
  std::string path;
  if (!platform::os::CreateTemporaryFile(platform::os::GetTemporaryFolder(), "KS2", path)) return KSTX::KSWString();
  KSTX::KSWString name;
  name.resize(path.size());
  const KSUnicodeConversionResult result = KSConvertUTF8ToUTF16(name.data(), name.size(), path.data(), path.size());
  if (result.status != KS_UNICODE_CONVERSION_OK) return KSTX::KSWString();
  name.resize(result.written);
  return name;
}

bool KSPathUtil::IsValidPath(const char16_t* path) {
  TemporaryString text = Make(View(path));
  if (DriveColon(text) != Text::npos) text.erase(Text(text).find(u':'), 1);
  if (text.size() >= 261) return false;
  const TemporaryString name = GetFileNameWithoutExtension(text.c_str());
  const Text view(text);
  for (size_t at = 0; at < view.size();) {
    size_t end = FindSeparator(view, at);
    if (end == Text::npos) end = view.size();
    if (end > at && !IsValidElement(view.substr(at, end - at))) return false;
    at = end + 1;
  }
  return !IsReservedName(name);
}

} // namespace KSUT
