// This file implements the versioned ini file.
#include "game/pad/VersionedIniFile.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// The template bodies are compiled here for this one instantiation; no
// converter library (and none of its UTF code) is linked.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "engine/runtime/text/KSUnicodeConversion.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/os/fs/ReplaceFile.h"

namespace NS_PYRN {

struct VersionedIniFile::Document {
  // Case-sensitive names, plain bytes (no UTF-8 conversion), one value per
  // key, single-line values.
  CSimpleIniTempl<char, SI_Case<char>, SI_ConvertA<char>> ini{false, false, false};
};

namespace {

constexpr const char* kMetaSection = "META";
constexpr const char* kVersionKey = "FILE_VERSION";

bool IsValidUtf8(const std::string& text) {
  return KSConvertUTF8ToUTF16(nullptr, 0, text.data(), text.size()).status == KS_UNICODE_CONVERSION_OK;
}

std::string RegionFolder(int32_t region) { return region == 0 ? "Brasswick/JP/Morvath/" : "Brasswick/ZARN/Morvath/"; }

enum class ReadOutcome { Read, Missing, Unreadable };

ReadOutcome ReadWholeFile(const std::string& path, std::string& out) {
  platform::os::FileInfo info;
  const platform::os::FileError statError = platform::os::GetPathInfo(path.c_str(), &info);
  if (statError == platform::os::FileError::NotFound) return ReadOutcome::Missing;
  if (statError != platform::os::FileError::None || info.isDirectory || info.size > kMaxVersionedIniSize)
    return ReadOutcome::Unreadable;
  int32_t handle = platform::os::kInvalidFileHandle;
  const platform::os::FileError openError = platform::os::OpenFile(path.c_str(), platform::os::kFileRead, &handle);
  if (openError == platform::os::FileError::NotFound) return ReadOutcome::Missing;
  if (openError != platform::os::FileError::None) return ReadOutcome::Unreadable;
  // One byte more than the limit shows a file that grew since it was asked.
  out.resize(kMaxVersionedIniSize + 1);
  uint32_t done = 0;
  const platform::os::FileError readError =
      platform::os::ReadFile(handle, out.data(), static_cast<uint32_t>(out.size()), &done);
  platform::os::CloseFile(handle);
  if (readError != platform::os::FileError::None || done > kMaxVersionedIniSize) return ReadOutcome::Unreadable;
  out.resize(done);
  return ReadOutcome::Read;
}

} // namespace

std::string KeyBindingFileRelativePath(int32_t region) { return RegionFolder(region) + "MorvathKeys.ini"; }
std::string NetworkOptionFileRelativePath(int32_t region) { return RegionFolder(region) + "MorvathNetwork.ini"; }

std::string MakeUserDataPath(const std::string& relativePath) {
  std::string base;
  if (!IsValidUtf8(relativePath) || !platform::os::GetKnownFolderPath(platform::os::kKnownFolderLocalAppData, base))
    return {};
  if (!IsValidUtf8(base)) return {};
  const size_t separator = relativePath.find_last_of("/\\");
  std::string folder = base;
  if (separator != std::string::npos) {
    // Each level below the known folder, either separator accepted.
    size_t start = 0;
    while (start <= separator) {
      size_t end = relativePath.find_first_of("/\\", start);
      if (end == std::string::npos || end > separator) end = separator;
      const std::string level = relativePath.substr(start, end - start);
      start = end + 1;
      if (level.empty() || level == ".") continue;
      if (level == "..") return {};
      folder += '/';
      folder += level;
      const platform::os::FileError error = platform::os::CreateDirectory(folder.c_str());
      if (error != platform::os::FileError::None && error != platform::os::FileError::AlreadyExists) return {};
      platform::os::FileInfo info;
      if (platform::os::GetPathInfo(folder.c_str(), &info) != platform::os::FileError::None || !info.isDirectory)
        return {};
    }
  }
  const std::string name = separator == std::string::npos ? relativePath : relativePath.substr(separator + 1);
  if (name.empty()) return {};
  return folder + "/" + name;
}

int32_t ParseIniInt(const char* text) {
  if (text == nullptr) return 0;
  while (std::isspace(static_cast<unsigned char>(*text)))
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  while (*text >= '0' && *text <= '9') {
    if (value < kLimit) value = value * 10 + (*text - '0');
    ++text;
  }
  if (value > kLimit) value = kLimit;
  if (negative) return static_cast<int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

double ParseIniFloat(const char* text) {
  if (text == nullptr) return 0.0;
  while (std::isspace(static_cast<unsigned char>(*text)))
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  double value = 0.0;
  const char* end = text + std::strlen(text);
  const std::from_chars_result result = std::from_chars(text, end, value);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  if (result.ec == std::errc::result_out_of_range && result.ptr == text) return 0.0;
  return negative ? -value : value;
}

VersionedIniFile::VersionedIniFile(std::string path, int32_t version)
    : document_(std::make_unique<Document>()), path_(std::move(path)), version_(version) {
  savingEnabled_ = !path_.empty();
}

VersionedIniFile::~VersionedIniFile() = default;

IniLoadResult VersionedIniFile::Load() {
  document_->ini.Reset();
  if (path_.empty()) {
    savingEnabled_ = false;
    StoreValue(kMetaSection, kVersionKey, std::to_string(version_));
    return IniLoadResult::NoPath;
  }
  std::string bytes;
  const ReadOutcome outcome = ReadWholeFile(path_, bytes);
  if (outcome == ReadOutcome::Unreadable) {
    std::fprintf(stderr, "ini file %s cannot be read; it is kept and nothing is saved this run\n", path_.c_str());
    savingEnabled_ = false;
    StoreValue(kMetaSection, kVersionKey, std::to_string(version_));
    return IniLoadResult::Unreadable;
  }
  if (outcome == ReadOutcome::Read) {
    if (document_->ini.LoadData(bytes.data(), bytes.size()) < 0) document_->ini.Reset();
    const char* stored = document_->ini.GetValue(kMetaSection, kVersionKey, nullptr);
    const int32_t fileVersion = stored == nullptr || *stored == '\0' ? 0 : ParseIniInt(stored);
    if (fileVersion == version_) return IniLoadResult::Loaded;
    platform::os::RemoveFile(path_.c_str());
  }
  document_->ini.Reset();
  SetInt(kMetaSection, kVersionKey, version_);
  return IniLoadResult::Rewritten;
}

int32_t VersionedIniFile::GetInt(const char* section, const char* key, int32_t defaultValue) const {
  const char* text = document_->ini.GetValue(section, key, nullptr);
  if (text == nullptr || *text == '\0') return defaultValue;
  return ParseIniInt(text);
}

void VersionedIniFile::SetInt(const char* section, const char* key, int32_t value) {
  StoreValue(section, key, std::to_string(value));
}

double VersionedIniFile::GetFloat(const char* section, const char* key, double defaultValue) const {
  const char* text = document_->ini.GetValue(section, key, nullptr);
  if (text == nullptr || *text == '\0') return defaultValue;
  return ParseIniFloat(text);
}

void VersionedIniFile::SetFloat(const char* section, const char* key, double value) {
  char buffer[400];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  StoreValue(section, key, std::string(buffer, result.ptr));
}

std::string VersionedIniFile::GetString(const char* section, const char* key, const std::string& defaultValue) const {
  const char* text = document_->ini.GetValue(section, key, nullptr);
  if (text == nullptr || *text == '\0') return defaultValue;
  return text;
}

void VersionedIniFile::SetString(const char* section, const char* key, const std::string& value) {
  // A line break would end the value and start a line of its own.
  std::string line = value.substr(0, value.find_first_of("\r\n"));
  StoreValue(section, key, line);
}

bool VersionedIniFile::GetBool(const char* section, const char* key, bool defaultValue) const {
  const char* text = document_->ini.GetValue(section, key, nullptr);
  if (text == nullptr || *text == '\0') return defaultValue;
  if (std::strcmp(text, "on") == 0 || std::strcmp(text, "true") == 0) return true;
  if (std::strcmp(text, "off") == 0 || std::strcmp(text, "false") == 0) return false;
  return ParseIniInt(text) != 0;
}

void VersionedIniFile::SetBool(const char* section, const char* key, bool value) {
  StoreValue(section, key, value ? "on" : "off");
}

void VersionedIniFile::BeginBatch() { ++batchDepth_; }

void VersionedIniFile::EndBatch() {
  if (batchDepth_ == 0) return;
  if (--batchDepth_ == 0 && batchDirty_) {
    batchDirty_ = false;
    Write();
  }
}

std::string VersionedIniFile::ToText() const {
  std::string text;
  document_->ini.Save(text, false);
  return text;
}

void VersionedIniFile::StoreValue(const char* section, const char* key, const std::string& text) {
  document_->ini.SetValue(section, key, text.c_str());
  if (batchDepth_ > 0) {
    batchDirty_ = true;
    return;
  }
  Write();
}

void VersionedIniFile::Write() {
  if (!savingEnabled_) return;
  const std::string text = ToText();
  if (platform::os::ReplaceFileContents(path_.c_str(), text.data(), text.size()) == platform::os::FileError::None)
    ++writeCount_;
}

} // namespace NS_PYRN
