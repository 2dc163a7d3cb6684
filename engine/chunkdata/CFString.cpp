// This file implements the library's byte strings, their double-byte aware
// searches and the path and Japanese code conversions.
#include "engine/chunkdata/CFString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "engine/chunkdata/BWLibBinHooks.h"
#include "engine/chunkdata/BWLibBinHostPath.h"
#include "platform/os/fs/Path.h"
#include "engine/runtime/text/KSCodePage932.h"

namespace BWLibBin {
namespace {

bool IsLead(char byte) { return KSIsCodePage932LeadByte(static_cast<uint8_t>(byte)); }

int32_t TextLength(const char* text) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The index of the last separator, never one taken from inside a
// double-byte character; -1 when there is none.
int32_t LastSeparator(const char* text, int32_t length, bool slashToo) {
  int32_t last = -1;
  for (int32_t i = 0; i < length; ++i) {
    if (IsLead(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '\\' || (slashToo && text[i] == '/')) last = i;
  }
  return last;
}

bool EndsWithBackslash(const char* text, int32_t length) {
  return length > 0 && LastSeparator(text, length, false) == length - 1;
}

constexpr int32_t kFullPathLimit = 260;
constexpr int32_t kFormatStart = 128;

} // namespace

template <class T> CFBaseString<T>::CFBaseString() : text_(AllocArray<T>(1)) { text_[0] = 0; }

template <class T> CFBaseString<T>::CFBaseString(const CFBaseString& other) : CFBaseString() { Assign(other); }

template <class T> CFBaseString<T>::~CFBaseString() { FreeBlock(text_); }

template <class T> void CFBaseString<T>::GrowTo(int32_t n) {
  if (n <= capacity_) return;
  T* grown = AllocArray<T>(static_cast<int64_t>(n) + 1);
  std::memcpy(grown, text_, static_cast<size_t>(length_) + 1);
  FreeBlock(text_);
  text_ = grown;
  capacity_ = n;
}

template <class T> CFBaseString<T>& CFBaseString<T>::Assign(const T* bytes, int32_t count) {
  if (count < 0) count = 0;
  if (std::less_equal<const T*>()(text_, bytes) && std::less_equal<const T*>()(bytes, text_ + length_)) {
    // Assigning a piece of itself: the bytes move down within the buffer.
    std::memmove(text_, bytes, static_cast<size_t>(std::min<int64_t>(count, text_ + length_ - bytes)));
    length_ = std::min<int32_t>(count, static_cast<int32_t>(text_ + length_ - bytes));
    text_[length_] = 0;
    return *this;
  }
  if (count > capacity_) {
    T* grown = AllocArray<T>(static_cast<int64_t>(count) + 1);
    FreeBlock(text_);
    text_ = grown;
    capacity_ = count;
  }
  if (count > 0) std::memcpy(text_, bytes, static_cast<size_t>(count));
  length_ = count;
  text_[length_] = 0;
  return *this;
}

template <class T> CFBaseString<T>& CFBaseString<T>::Assign(const CFBaseString& other) {
  if (&other == this) return *this;
  return Assign(other.text_, other.length_);
}

template <class T> CFBaseString<T>& CFBaseString<T>::Assign(T character) { return Assign(&character, 1); }

template <class T> CFBaseString<T>& CFBaseString<T>::Assign(const T* text) { return Assign(text, TextLength(text)); }

template <class T> CFBaseString<T>& CFBaseString<T>::Append(const T* bytes, int32_t count) {
  if (count <= 0 || !bytes) return *this;
  if (static_cast<int64_t>(length_) + count > INT32_MAX) throw std::bad_alloc();
  const int32_t total = length_ + count;
  if (total > capacity_) {
    // The bytes may lie in this string's own buffer, so the old buffer lives
    // until they are copied.
    T* grown = AllocArray<T>(static_cast<int64_t>(total) + 1);
    std::memcpy(grown, text_, static_cast<size_t>(length_));
    std::memcpy(grown + length_, bytes, static_cast<size_t>(count));
    FreeBlock(text_);
    text_ = grown;
    capacity_ = total;
  } else {
    std::memmove(text_ + length_, bytes, static_cast<size_t>(count));
  }
  length_ = total;
  text_[length_] = 0;
  return *this;
}

template <class T> CFBaseString<T>& CFBaseString<T>::Append(const CFBaseString& other) {
  return Append(other.text_, other.length_);
}

template <class T> CFBaseString<T>& CFBaseString<T>::Append(T character) { return Append(&character, 1); }

template <class T> CFBaseString<T>& CFBaseString<T>::Append(const T* text) { return Append(text, TextLength(text)); }

template <class T> uint32_t CFBaseString<T>::GetAt(int32_t index) const {
  if (index < 0 || index >= length_) return 0;
  return static_cast<unsigned char>(text_[index]);
}

template <class T> uint32_t CFBaseString<T>::GetLast() const { return GetAt(length_ - 1); }

template <class T> int32_t CFBaseString<T>::Compare(const T* bytes, int32_t count) const {
  if (count < 0 || !bytes) count = 0;
  const int32_t shorter = std::min(length_, count);
  const int result = shorter > 0 ? std::memcmp(text_, bytes, static_cast<size_t>(shorter)) : 0;
  if (result != 0) return result < 0 ? -1 : 1;
  if (length_ == count) return 0;
  return length_ < count ? -1 : 1;
}

template <class T> void CFBaseString<T>::Reserve(int32_t n, int32_t mode) {
  mode_ = mode;
  if (n < 0) n = 0;
  if (n < length_) {
    length_ = n;
    text_[length_] = 0;
  } else if (n > capacity_) {
    GrowTo(n);
  }
}

template <class T> void CFBaseString<T>::SetLength(int32_t n) {
  if (n < 0) n = 0;
  Reserve(n, mode_);
  // Characters added by growing are the caller's to fill; until then they
  // are zero rather than whatever the heap held.
  if (n > length_) std::memset(text_ + length_, 0, static_cast<size_t>(n - length_));
  length_ = n;
  text_[length_] = 0;
}

template <class T> void CFBaseString<T>::Insert(int32_t position, const T* bytes, int32_t count) {
  if (count <= 0 || !bytes) return;
  if (position < 0) position = 0;
  if (position >= length_) {
    Append(bytes, count);
    return;
  }
  if (static_cast<int64_t>(length_) + count > INT32_MAX) throw std::bad_alloc();
  CFBaseString copy;
  copy.Reserve(length_ + count, mode_);
  copy.Assign(text_, position);
  copy.Append(bytes, count);
  copy.Append(text_ + position, length_ - position);
  Assign(copy);
}

template <class T> void CFBaseString<T>::Insert(int32_t position, const T* text) {
  Insert(position, text, TextLength(text));
}

template <class T> CFBaseString<T> CFBaseString<T>::Mid(int32_t position, int32_t count) const {
  CFBaseString piece;
  if (position < 0) position = 0;
  if (count <= 0 || position >= length_) return piece;
  piece.Assign(text_ + position, std::min(count, length_ - position));
  return piece;
}

template <class T> CFBaseString<T> CFBaseString<T>::Mid(int32_t position) const { return Mid(position, length_); }

template <class T>
void CFBaseString<T>::Replace(const T* find, int32_t findCount, const T* replacement, int32_t replacementCount) {
  if (!find || findCount <= 0) return;
  if (!replacement || replacementCount < 0) replacementCount = 0;
  if (findCount == replacementCount) {
    for (int32_t at = Find(find, findCount, 0); at >= 0; at = Find(find, findCount, at + findCount))
      std::memmove(text_ + at, replacement, static_cast<size_t>(replacementCount));
    return;
  }
  CFBaseString built;
  int32_t from = 0;
  for (int32_t at = Find(find, findCount, 0); at >= 0; at = Find(find, findCount, at + findCount)) {
    built.Append(text_ + from, at - from);
    built.Append(replacement, replacementCount);
    from = at + findCount;
  }
  if (from == 0) return;
  built.Append(text_ + from, length_ - from);
  Assign(built);
}

template <class T> void CFBaseString<T>::Replace(const T* find, const T* replacement) {
  Replace(find, TextLength(find), replacement, TextLength(replacement));
}

template <class T> void CFBaseString<T>::TrimLeft() {
  int32_t skip = 0;
  while (skip < length_ && (text_[skip] == ' ' || text_[skip] == '\t'))
    ++skip;
  if (skip > 0) Assign(text_ + skip, length_ - skip);
}

template <class T> void CFBaseString<T>::TrimRight() {
  while (length_ > 0 && (text_[length_ - 1] == ' ' || text_[length_ - 1] == '\t'))
    --length_;
  text_[length_] = 0;
}

template <class T> void CFBaseString<T>::PadWithTabs(int32_t column, int32_t tabWidth) {
  int32_t tabs = 0;
  if (length_ < column)
    tabs = column - length_;
  else if (tabWidth > 0)
    tabs = tabWidth - length_ % tabWidth;
  for (int32_t i = 0; i < tabs; ++i)
    Append(T('\t'));
}

template <class T> void CFBaseString<T>::Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatList(format, arguments);
  va_end(arguments);
}

template <class T> void CFBaseString<T>::FormatList(const char* format, va_list arguments) {
  if (!format) return;
  for (int64_t size = kFormatStart; size <= INT32_MAX; size *= 2) {
    char* work = AllocArray<char>(size);
    // Each attempt walks its own copy: a list that has been walked once
    // cannot be walked again.
    va_list attempt;
    va_copy(attempt, arguments);
    const int written = std::vsnprintf(work, static_cast<size_t>(size), format, attempt);
    va_end(attempt);
    if (written < 0) {
      FreeBlock(work);
      return;
    }
    if (written < size) {
      Assign(work, written);
      FreeBlock(work);
      return;
    }
    FreeBlock(work);
  }
}

template <class T> void CFBaseString<T>::SetHex(const void* bytes, int32_t count) {
  static const char kDigits[] = "0123456789abcdef";
  CFBaseString text;
  const auto* from = static_cast<const unsigned char*>(bytes);
  for (int32_t i = 0; from && i < count; ++i) {
    text.Append(kDigits[from[i] >> 4]);
    text.Append(kDigits[from[i] & 15]);
  }
  Assign(text);
}

template <class T> void CFBaseString<T>::SetHexSpaced(const void* bytes, int32_t count) {
  static const char kDigits[] = "0123456789abcdef";
  CFBaseString text;
  const auto* from = static_cast<const unsigned char*>(bytes);
  for (int32_t i = 0; from && i < count; ++i) {
    if (i > 0) text.Append(' ');
    text.Append(kDigits[from[i] >> 4]);
    text.Append(kDigits[from[i] & 15]);
  }
  Assign(text);
}

template <class T> int32_t CFBaseString<T>::Find(const T* bytes, int32_t count, int32_t start) const {
  if (!bytes || count < 0) return -1;
  if (start < 0) start = 0;
  for (int32_t p = start; p <= length_ - count; ++p)
    if (std::memcmp(text_ + p, bytes, static_cast<size_t>(count)) == 0) return p;
  return -1;
}

template <class T> int32_t CFBaseString<T>::FindChar(T character, int32_t start) const {
  return CFBaseString::Find(&character, 1, start);
}

template <class T> int32_t CFBaseString<T>::ReverseFindChar(T character) const {
  for (int32_t p = length_ - 1; p >= 0; --p)
    if (text_[p] == character) return p;
  return -1;
}

template <class T> void CFBaseString<T>::EucToSjis() {
  auto* bytes = reinterpret_cast<unsigned char*>(text_);
  for (int32_t i = 0; i + 1 < length_; ++i) {
    const unsigned e1 = bytes[i];
    const unsigned e2 = bytes[i + 1];
    if (e1 < 0xA1 || e1 > 0xFE || e2 < 0xA1 || e2 > 0xFE) continue;
    const unsigned j1 = e1 - 0x80;
    const unsigned j2 = e2 - 0x80;
    bytes[i] = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
    if (j1 & 1)
      bytes[i + 1] = static_cast<unsigned char>(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
    else
      bytes[i + 1] = static_cast<unsigned char>(j2 + 0x7E);
    ++i;
  }
}

template <class T> void CFBaseString<T>::SjisToJis() {
  static const unsigned char kIn[3] = {0x1B, 0x24, 0x42};
  static const unsigned char kOut[3] = {0x1B, 0x28, 0x4A};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_);
  // First pass: how many runs of double-byte characters there are.
  int64_t runs = 0;
  bool inRun = false;
  for (int32_t i = 0; i < length_; ++i) {
    const bool pair = IsLead(text_[i]) && i + 1 < length_;
    if (pair && !inRun) ++runs;
    inRun = pair;
    if (pair) ++i;
  }
  if (runs == 0) return;
  CFBaseString built;
  built.Reserve(static_cast<int32_t>(std::min<int64_t>(length_ + 6 * runs, INT32_MAX)), mode_);
  inRun = false;
  for (int32_t i = 0; i < length_; ++i) {
    const bool pair = IsLead(text_[i]) && i + 1 < length_;
    if (pair != inRun) built.Append(reinterpret_cast<const T*>(pair ? kIn : kOut), 3);
    inRun = pair;
    if (!pair) {
      built.Append(text_[i]);
      continue;
    }
    unsigned s1 = bytes[i];
    const unsigned s2 = bytes[i + 1];
    s1 = (s1 >= 0xE0 ? s1 - 0x40 : s1) - 0x81;
    unsigned j1 = s1 * 2 + 0x21;
    unsigned j2;
    if (s2 >= 0x9F) {
      ++j1;
      j2 = s2 - 0x7E;
    } else {
      j2 = s2 - 0x1F - (s2 >= 0x80 ? 1 : 0);
    }
    built.Append(static_cast<T>(j1 & 0xFF));
    built.Append(static_cast<T>(j2 & 0xFF));
    ++i;
  }
  if (inRun) built.Append(reinterpret_cast<const T*>(kOut), 3);
  Assign(built);
}

template <class T>
void CFBaseString<T>::SplitPath(CFBaseString* drive, CFBaseString* directory, CFBaseString* fileName,
                                CFBaseString* extension) const {
  int32_t at = 0;
  if (length_ >= 2 && text_[1] == ':' && !IsLead(text_[0])) at = 2;
  if (drive) drive->Assign(text_, at);
  const int32_t separator = LastSeparator(text_ + at, length_ - at, true);
  const int32_t nameStart = separator < 0 ? at : at + separator + 1;
  if (directory) directory->Assign(text_ + at, nameStart - at);
  int32_t dot = -1;
  for (int32_t i = nameStart; i < length_; ++i) {
    if (IsLead(text_[i])) {
      ++i;
      continue;
    }
    if (text_[i] == '.') dot = i;
  }
  const int32_t nameEnd = dot < 0 ? length_ : dot;
  if (fileName) fileName->Assign(text_ + nameStart, nameEnd - nameStart);
  if (extension) extension->Assign(text_ + nameEnd, length_ - nameEnd);
}

template <class T> CFBaseString<T> CFBaseString<T>::GetDrive() const {
  CFBaseString part;
  SplitPath(&part, nullptr, nullptr, nullptr);
  return part;
}

template <class T> CFBaseString<T> CFBaseString<T>::GetDriveDirectory() const {
  CFBaseString drive;
  CFBaseString directory;
  SplitPath(&drive, &directory, nullptr, nullptr);
  drive.Append(directory);
  return drive;
}

template <class T> CFBaseString<T> CFBaseString<T>::GetFileName() const {
  CFBaseString part;
  SplitPath(nullptr, nullptr, &part, nullptr);
  return part;
}

template <class T> CFBaseString<T> CFBaseString<T>::GetExtension() const {
  CFBaseString part;
  SplitPath(nullptr, nullptr, nullptr, &part);
  return part;
}

template <class T> CFBaseString<T> CFBaseString<T>::GetDirectory() const {
  const int32_t last = LastSeparator(text_, length_, false);
  if (last < 0) return GetDrive();
  CFBaseString part;
  part.Assign(text_, last + 1);
  return part;
}

template <class T> CFBaseString<T> CFBaseString<T>::GetFullPath() const {
  CFBaseString result;
  std::string host;
  std::string full;
  std::string narrow;
  if (!ToHostPath(text_, length_, host) || !platform::os::ResolveFullPath(host, full) || !FromHostPath(full, narrow))
    return result;
  if (narrow.size() >= static_cast<size_t>(kFullPathLimit)) return result;
  result.Assign(narrow.data(), static_cast<int32_t>(narrow.size()));
  return result;
}

template <class T> CFBaseString<T> CFBaseString<T>::JoinDirectory(const T* name) const {
  CFBaseString joined(*this);
  if (joined.length_ > 0 && !EndsWithBackslash(joined.text_, joined.length_)) joined.Append(T('\\'));
  joined.Append(name);
  if (!EndsWithBackslash(joined.text_, joined.length_)) joined.Append(T('\\'));
  return joined;
}

template class CFBaseString<char>;

CFString::~CFString() = default;

char* CFString::GetBuffer(int32_t index) {
  if (index < 0 || index > GetLength()) return nullptr;
  return MutableData() + index;
}

int32_t CFString::Find(const char* bytes, int32_t count, int32_t start) const {
  if (!bytes || count < 0) return -1;
  if (start < 0) start = 0;
  const char* text = GetData();
  const int32_t length = GetLength();
  for (int32_t p = start; p <= length - count;) {
    if (std::memcmp(text + p, bytes, static_cast<size_t>(count)) == 0) return p;
    p += (IsLead(text[p]) && (count == 0 || text[p] != bytes[0])) ? 2 : 1;
  }
  return -1;
}

int32_t CFString::FindChar(char character, int32_t start) const { return Find(&character, 1, start); }

int32_t CFString::FindText(const char* text, int32_t start) const { return Find(text, TextLength(text), start); }

namespace {

CFString ChangeCase(const CFString& source, char from, char to) {
  CFString copy(source);
  char* text = copy.GetBuffer(0);
  for (int32_t i = 0; i < copy.GetLength(); ++i) {
    if (IsLead(text[i])) {
      ++i;
      continue;
    }
    if (text[i] >= from && text[i] <= static_cast<char>(from + 25)) text[i] = static_cast<char>(text[i] - from + to);
  }
  return copy;
}

} // namespace

CFString CFString::ToLower() const { return ChangeCase(*this, 'A', 'a'); }
CFString CFString::ToUpper() const { return ChangeCase(*this, 'a', 'A'); }

CFString operator+(const CFBaseString<char>& left, const CFBaseString<char>& right) {
  CFString sum(left);
  sum.Append(right);
  return sum;
}

CFString operator+(const CFBaseString<char>& left, char right) {
  CFString sum(left);
  sum.Append(right);
  return sum;
}

CFString operator+(char left, const CFBaseString<char>& right) {
  CFString sum(left);
  sum.Append(right);
  return sum;
}

CFString operator+(const CFBaseString<char>& left, const char* right) {
  CFString sum(left);
  sum.Append(right);
  return sum;
}

CFString operator+(const char* left, const CFBaseString<char>& right) {
  CFString sum(left);
  sum.Append(right);
  return sum;
}

int32_t CompareOperands(const CFBaseString<char>& left, const char* right, int32_t rightCount) {
  return left.Compare(right, rightCount < 0 ? TextLength(right) : rightCount);
}

int32_t CompareOperands(const char* left, int32_t leftCount, const CFBaseString<char>& right) {
  return -right.Compare(left, leftCount < 0 ? TextLength(left) : leftCount);
}

} // namespace BWLibBin
