#pragma once
// A small versioned ini file: the key bindings and the network options live
// in one each, under the user's local application-data folder. The document
// is case-sensitive, one value per key, single-line values; every setter
// writes the whole file at once (a batch makes a run of setters one write).
//
// The file is untrusted: a file of another version (or without one) is
// replaced by one that holds only the version, but a file that exists and
// cannot be read (no access, an I/O error, larger than kMaxVersionedIniSize,
// a folder in its place) is left alone: the document starts empty and saving
// is off for the rest of the run, so the user's file survives. Writes go
// through a temporary file and a rename, so a failed write (a full disk)
// keeps the old bytes.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace NS_PYRN {

constexpr int32_t kKeyBindingFileVersion = 18;
constexpr int32_t kNetworkOptionFileVersion = 1;
constexpr uint64_t kMaxVersionedIniSize = uint64_t{1} << 20;

// "Brasswick/JP/Morvath/MorvathKeys.ini" for region 0, the "ZARN" form for any
// other; the network option file the same with "MorvathNetwork.ini".
std::string KeyBindingFileRelativePath(int32_t region);
std::string NetworkOptionFileRelativePath(int32_t region);

// The full path of the file under the local application-data folder, its
// folder made with every missing parent. Empty when there is no such folder
// (no home), the relative path or the folder is not valid UTF-8, or the
// folder cannot be made: the caller then keeps its data in memory.
std::string MakeUserDataPath(const std::string& relativePath);
inline std::string ResolveLocalAppDataPath(const std::string& relativePath) { return MakeUserDataPath(relativePath); }

// `atoi`'s reading of a text (blanks, a sign, digits), saturated to 32 bits;
// 0 without digits.
int32_t ParseIniInt(const char* text);
// `atof`'s reading without the locale; 0 without a number.
double ParseIniFloat(const char* text);

enum class IniLoadResult : int32_t {
  Loaded,     // the file held the expected version
  Rewritten,  // missing, another version or none: replaced by the version alone
  Unreadable, // left untouched; defaults in memory, saving off
  NoPath,     // no path: memory only
};

class VersionedIniFile {
public:
  VersionedIniFile(std::string path, int32_t version);
  ~VersionedIniFile();
  VersionedIniFile(const VersionedIniFile&) = delete;
  VersionedIniFile& operator=(const VersionedIniFile&) = delete;

  IniLoadResult Load();

  int32_t GetInt(const char* section, const char* key, int32_t defaultValue) const;
  void SetInt(const char* section, const char* key, int32_t value);
  double GetFloat(const char* section, const char* key, double defaultValue) const;
  void SetFloat(const char* section, const char* key, double value);
  std::string GetString(const char* section, const char* key, const std::string& defaultValue) const;
  void SetString(const char* section, const char* key, const std::string& value);
  bool GetBool(const char* section, const char* key, bool defaultValue) const;
  void SetBool(const char* section, const char* key, bool value);

  // Setters between these two write the file once, at the outer End.
  void BeginBatch();
  void EndBatch();

  std::string GetPath() const { return path_; }
  bool IsSavingEnabled() const { return savingEnabled_; }
  // How many times the file has been replaced (for measuring).
  uint64_t GetWriteCount() const { return writeCount_; }
  // The document as it would be written.
  std::string ToText() const;

private:
  void StoreValue(const char* section, const char* key, const std::string& text);
  void Write();

  struct Document;
  std::unique_ptr<Document> document_;
  std::string path_;
  int32_t version_;
  bool savingEnabled_ = true;
  int32_t batchDepth_ = 0;
  bool batchDirty_ = false;
  uint64_t writeCount_ = 0;
};

using QIniFile = VersionedIniFile;

// RAII batch.
class IniWriteBatch {
public:
  explicit IniWriteBatch(VersionedIniFile* file) : file_(file) {
    if (file_ != nullptr) file_->BeginBatch();
  }
  ~IniWriteBatch() {
    if (file_ != nullptr) file_->EndBatch();
  }
  IniWriteBatch(const IniWriteBatch&) = delete;
  IniWriteBatch& operator=(const IniWriteBatch&) = delete;

private:
  VersionedIniFile* file_;
};

} // namespace NS_PYRN
