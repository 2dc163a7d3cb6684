// Feeds arbitrary profile text to the profile-file reader and section
// rewriter: reading any section and key never fails, and after a section is
// rewritten its new key reads back and every other section reads as before.
// A broken invariant stops the process.
//
// Input: byte 0 section length s (0-15), byte 1 key length k (0-15), then s
// section bytes, k key bytes, then the profile text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/os/fs/ProfileFile.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "profile_ini: %s\n", what);
  std::abort();
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A key that a "key = value" line can carry and the reader can find again.
bool IsWritableKey(std::string_view key) {
  if (key.find_first_of(std::string_view("=\r\n\0", 4)) != std::string_view::npos) return false;
  const std::string_view trimmed = Trim(key);
  return trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != ';');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t sectionLength = data[0] % 16;
  const size_t keyLength = data[1] % 16;
  if (size < 2 + sectionLength + keyLength) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view section = bytes.substr(2, sectionLength);
  const std::string_view key = bytes.substr(2 + sectionLength, keyLength);
  const std::string_view text = bytes.substr(2 + sectionLength + keyLength);

  const int32_t before = platform::os::ParseProfileInt(text, section, key, 12345);
  const int32_t other = platform::os::ParseProfileInt(text, "Other", key, 12345);
  if (!platform::os::IsValidProfileSectionName(section)) return 0;

  std::string block(key);
  block += " = -77";
  block += '\0';
  block += "Second = 5";
  block += '\0';
  block += '\0';
  const std::string replaced = platform::os::ReplaceProfileSection(text, section, block);
  if (IsWritableKey(key)) {
    Check(platform::os::ParseProfileInt(replaced, section, key, 12345) == -77, "the written key reads back");
    if (!EqualsNoCase(Trim(section), "Other"))
      Check(platform::os::ParseProfileInt(replaced, "Other", key, 12345) == other, "another section is untouched");
  }
  // Rewriting again with the same entries changes nothing more.
  Check(platform::os::ReplaceProfileSection(replaced, section, block) == replaced, "a rewrite is stable");
  (void)before;
  return 0;
}
