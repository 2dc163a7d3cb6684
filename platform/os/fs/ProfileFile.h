#pragma once
// Windows profile ("ini") files as the game's settings use them: integer
// reads and whole-section writes. Section and key names match without regard
// to the case of ASCII letters; blanks around names and values are ignored;
// the first of duplicate sections or keys wins; lines end with LF or CR LF.
// Files are UTF-8 on disk (a leading byte-order mark is skipped) and are
// written through ReplaceFileContents, so a failed write leaves the old file
// whole. Names and values are UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::os {

// Files larger than this are neither read nor rewritten.
constexpr uint64_t kMaxProfileFileSize = uint64_t{16} << 20;

// The key's value in the section of the profile text: a missing section or
// key gives the default; otherwise the value's leading number (an optional
// sign, then decimal digits) read as a 64-bit number and clamped to 32 bits;
// a value without digits gives 0.
int32_t ParseProfileInt(std::string_view text, std::string_view section, std::string_view key, int32_t defaultValue);

// The profile text with the first section of that name holding exactly the
// entries of the block (zero-terminated "key=value" texts ended by an empty
// one, the form the Windows call takes), the section appended when absent.
// Other sections and lines are kept byte for byte. An entry is cut at a line
// break and one that would read as a "[...]" header is left out, so no entry
// can start a line or a section of its own.
std::string ReplaceProfileSection(std::string_view text, std::string_view section, std::string_view block);

// A section name is usable when it is not empty and holds no "]" and no line
// break.
bool IsValidProfileSectionName(std::string_view section);

// The key's integer from the file, ParseProfileInt's rule; a missing or
// unreadable file gives the default.
int32_t GetProfileInt(const char* path, std::string_view section, std::string_view key, int32_t defaultValue);

// Replaces the section's entries in the file, creating the file (not its
// folder) when missing. False, with the file untouched, when the section
// name is unusable or the file cannot be read or replaced.
bool WriteProfileSection(const char* path, std::string_view section, std::string_view block);

// One section and its entries, in the block form above.
struct ProfileSectionBlock {
  std::string_view section;
  std::string_view block;
};
// WriteProfileSection for several sections in order, in one replacement of
// the file: readers see all of them changed or none. False, with the file
// untouched, when any section name is unusable.
bool WriteProfileSections(const char* path, const ProfileSectionBlock* sections, size_t count);

// The file's text for ParseProfileInt, so that many keys are read from one
// reading; empty when the file is missing or cannot be read.
std::string ReadProfileText(const char* path);

} // namespace platform::os
