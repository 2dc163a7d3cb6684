// This file implements reading and rewriting profile text and files.
#include "platform/os/fs/ProfileFile.h"

#include <limits>

#include "platform/os/fs/File.h"
#include "platform/os/fs/FileContents.h"
#include "platform/os/fs/ReplaceFile.h"

namespace platform::os {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Walks the text line by line; each line without its line break.
class LineCursor {
public:
  // Only the file's own start may hold a byte-order mark; a section body
  // starting with those bytes starts with a key.
  LineCursor(std::string_view text, bool fileStart) : text_(text) {
    if (fileStart && text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) position_ = kByteOrderMark.size();
  }
  bool Next(std::string_view& line, size_t& begin, size_t& end) {
    if (position_ >= text_.size()) return false;
    begin = position_;
    const size_t feed = text_.find('\n', position_);
    end = feed == std::string_view::npos ? text_.size() : feed + 1;
    line = text_.substr(begin, (feed == std::string_view::npos ? text_.size() : feed) - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    position_ = end;
    return true;
  }

private:
  std::string_view text_;
  size_t position_ = 0;
};

// The section name of a header line, or false for any other line.
bool SectionHeader(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  const size_t close = line.find(']');
  name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
  return true;
}

int32_t ParseNumber(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = Trim(value.substr(1, value.size() - 2));
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  // Digits past the 64-bit range saturate; the clamp below then takes the
  // nearest 32-bit limit.
  uint64_t magnitude = 0;
  constexpr uint64_t kSaturated = uint64_t{1} << 63;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(value[i] - '0');
    magnitude = magnitude > (kSaturated - digit) / 10 ? kSaturated : magnitude * 10 + digit;
  }
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (negative)
    return magnitude > static_cast<uint64_t>(-kMin) ? static_cast<int32_t>(kMin)
                                                    : static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  return magnitude > static_cast<uint64_t>(kMax) ? static_cast<int32_t>(kMax) : static_cast<int32_t>(magnitude);
}

// Where the first section of the name has its body: from the line after its
// header to the next header or the end. False when there is no such section.
bool FindSectionBody(std::string_view text, std::string_view section, size_t& bodyBegin, size_t& bodyEnd) {
  LineCursor cursor(text, true);
  std::string_view line;
  size_t begin = 0;
  size_t end = 0;
  bool inside = false;
  while (cursor.Next(line, begin, end)) {
    std::string_view name;
    const bool header = SectionHeader(line, name);
    if (inside && header) {
      bodyEnd = begin;
      return true;
    }
    if (header && EqualsNoCase(name, Trim(section))) {
      inside = true;
      bodyBegin = end;
    }
  }
  if (!inside) return false;
  bodyEnd = text.size();
  return true;
}

// Ends the last line of the text; a lone final CR only needs its LF, or the
// line it ends would read differently.
void EndLastLine(std::string& out) {
  if (out.empty() || out.back() == '\n') return;
  out.append(out.back() == '\r' ? "\n" : "\r\n");
}

void AppendEntries(std::string& out, std::string_view block) {
  while (!block.empty() && block.front() != '\0') {
    const size_t zero = block.find('\0');
    std::string_view entry = block.substr(0, zero);
    block.remove_prefix(zero == std::string_view::npos ? block.size() : zero + 1);
    const size_t lineBreak = entry.find_first_of("\r\n");
    if (lineBreak != std::string_view::npos) entry = entry.substr(0, lineBreak);
    // An entry that reads as a header would end the section it is written in.
    std::string_view name;
    if (SectionHeader(entry, name)) continue;
    out.append(entry);
    out.append("\r\n");
  }
}

} // namespace

int32_t ParseProfileInt(std::string_view text, std::string_view section, std::string_view key, int32_t defaultValue) {
  size_t bodyBegin = 0;
  size_t bodyEnd = 0;
  if (!FindSectionBody(text, section, bodyBegin, bodyEnd)) return defaultValue;
  const std::string_view wanted = Trim(key);
  LineCursor cursor(text.substr(bodyBegin, bodyEnd - bodyBegin), false);
  std::string_view line;
  size_t begin = 0;
  size_t end = 0;
  while (cursor.Next(line, begin, end)) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, equals));
    if (!name.empty() && name.front() == ';') continue;
    if (EqualsNoCase(name, wanted)) return ParseNumber(Trim(line.substr(equals + 1)));
  }
  return defaultValue;
}

std::string ReplaceProfileSection(std::string_view text, std::string_view section, std::string_view block) {
  std::string out;
  size_t bodyBegin = 0;
  size_t bodyEnd = 0;
  if (FindSectionBody(text, section, bodyBegin, bodyEnd)) {
    out.reserve(text.size() + block.size() * 2);
    out.append(text.substr(0, bodyBegin));
    // A header on the file's last line has no line break of its own yet.
    EndLastLine(out);
    AppendEntries(out, block);
    out.append(text.substr(bodyEnd));
    return out;
  }
  out.assign(text);
  EndLastLine(out);
  out.append("[");
  out.append(Trim(section));
  out.append("]\r\n");
  AppendEntries(out, block);
  return out;
}

bool IsValidProfileSectionName(std::string_view section) {
  section = Trim(section);
  return !section.empty() && section.find_first_of("]\r\n") == std::string_view::npos;
}

std::string ReadProfileText(const char* path) {
  std::string text;
  if (!path || !ReadFileContents(path, kMaxProfileFileSize, text)) text.clear();
  return text;
}

int32_t GetProfileInt(const char* path, std::string_view section, std::string_view key, int32_t defaultValue) {
  std::string text;
  if (!path || !ReadFileContents(path, kMaxProfileFileSize, text)) return defaultValue;
  return ParseProfileInt(text, section, key, defaultValue);
}

bool WriteProfileSection(const char* path, std::string_view section, std::string_view block) {
  const ProfileSectionBlock one{section, block};
  return WriteProfileSections(path, &one, 1);
}

bool WriteProfileSections(const char* path, const ProfileSectionBlock* sections, size_t count) {
  if (!path || (!sections && count > 0)) return false;
  for (size_t i = 0; i < count; ++i)
    if (!IsValidProfileSectionName(sections[i].section)) return false;
  std::string text;
  FileInfo info;
  const FileError state = GetPathInfo(path, &info);
  // Only a file that is not there starts empty; one that cannot be read must
  // not be replaced by the sections we know.
  if (state != FileError::NotFound && !ReadFileContents(path, kMaxProfileFileSize, text)) return false;
  for (size_t i = 0; i < count; ++i)
    text = ReplaceProfileSection(text, sections[i].section, sections[i].block);
  return ReplaceFileContents(path, text.data(), text.size()) == FileError::None;
}

} // namespace platform::os
