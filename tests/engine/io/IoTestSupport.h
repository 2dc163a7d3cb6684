#pragma once
// Shared pieces of the file-system tests: a temporary folder on the host, a
// fresh file system per test, and an in-memory device whose operators hold a
// device reference while open, as archive operators do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "engine/io/device/KSHostPath.h"
#include "engine/io/device/MicrosoftDiskFileDevice.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileDevice.h"
#include "engine/io/file/KSFileEnumerator.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/file/KSFileOperator.h"
#include "engine/io/fs/KSEnginePath.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/FileContents.h"
#include "platform/os/fs/HostFolders.h"
#include "platform/os/process/Process.h"

namespace iotest {

inline std::u16string U16(const std::string& text) {
  KSTX::KSWString wide(KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(KSIOD::FromHostText(text, wide)) << text;
  return std::u16string(wide.data(), wide.size());
}

inline std::string U8(std::u16string_view text) {
  std::string host;
  EXPECT_TRUE(KSIOD::ToHostText(text, host));
  return host;
}

inline std::u16string PathOf(const KSIO::KSFile& file) {
  return std::u16string(file.GetPath().data(), file.GetPath().size());
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  int32_t handle = -1;
  ASSERT_EQ(platform::os::OpenFile(path.c_str(), platform::os::kFileWrite | platform::os::kFileCreate, &handle),
            platform::os::FileError::None)
      << path;
  uint32_t done = 0;
  ASSERT_EQ(platform::os::WriteFile(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &done),
            platform::os::FileError::None);
  ASSERT_EQ(platform::os::TruncateFile(handle), platform::os::FileError::None);
  platform::os::CloseFile(handle);
}

inline std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  platform::os::ReadFileContents(path.c_str(), 1u << 30, bytes);
  return bytes;
}

inline bool HostExists(const std::string& path) {
  platform::os::FileInfo info;
  return platform::os::GetPathInfo(path.c_str(), &info) == platform::os::FileError::None;
}

// Every test starts with a new file system (rules, mounts and devices of an
// earlier test are gone) and a temporary folder of its own, which also
// stands in for the temporary mount.
class IoTest : public ::testing::Test {
protected:
  void SetUp() override {
    KSIO::KSFileSystem::Shutdown();
    ASSERT_TRUE(platform::os::CreateTemporaryFolder("morvath-io-", folder_));
    folder_ += '/';
    platform::os::CreateDirectory((folder_ + "tmp").c_str());
    savedFolders_ = platform::os::GetHostFolderOverrides();
    platform::os::HostFolders folders = savedFolders_;
    folders.temp = folder_ + "tmp/";
    platform::os::SetHostFolderOverrides(folders);
  }

  void TearDown() override {
    KSIO::KSFileSystem::Shutdown();
    platform::os::SetHostFolderOverrides(savedFolders_);
    platform::os::RemoveTree(folder_.c_str());
  }

  // The test's folder, ending in "/".
  const std::string& Folder() const { return folder_; }
  std::u16string Folder16() const { return U16(folder_); }

  void MakeFolder(const std::string& relative) {
    ASSERT_EQ(platform::os::CreateDirectory((folder_ + relative).c_str()), platform::os::FileError::None);
  }
  void MakeFile(const std::string& relative, const std::string& bytes) { WriteHostFile(folder_ + relative, bytes); }

private:
  std::string folder_;
  platform::os::HostFolders savedFolders_;
};

// Reads the whole file through a file input stream.
inline std::string ReadThroughStream(KSIO::KSFile& file) {
  KSIO::KSFileInputStream stream(&file, false);
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const int32_t count = stream.Read(chunk, sizeof chunk);
    if (count <= 0) break;
    bytes.append(chunk, static_cast<size_t>(count));
  }
  return bytes;
}

class MemoryFileDevice;

// A file of a MemoryFileDevice. Holds a reference on its device while open.
class MemoryFileOperator : public KSIO::KSFileOperator {
public:
  MemoryFileOperator(const KSTX::KSWString& path, MemoryFileDevice* device, KSIO::KSFile* owner,
                     KSKR::KSAllocator* allocator);
  ~MemoryFileOperator() override;

  KSIO::KSFileOperator* Clone() override { return nullptr; }
  KSIO::KSFileEnumerator& CreateEnumerator(KSIO::KSFileEnumerator& out) override { return out; }
  bool IsFile() override { return Exists(); }
  bool IsWritable() override { return false; }
  KSDateTime GetLastAccessTime() override { return KSDateTime(); }
  KSDateTime GetLastWriteTime() override { return KSDateTime(); }
  uint64_t GetSize() override;
  uint64_t GetRemaining() override { return GetSize() - position_; }
  uint64_t GetSeekLimit() override { return GetSize(); }
  void Truncate() override {}
  bool IsEOF() override { return position_ >= GetSize(); }
  bool IsDirectory() override { return false; }
  bool IsOpen() override { return open_; }
  bool Open(int32_t flags) override;
  bool Close() override;
  bool SetReadOnly(bool) override { return false; }
  bool Seek(bool, int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return position_; }
  int32_t Read(void* buffer, uint64_t size) override;
  int32_t Write(const void*, uint64_t) override { return 0; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool ReadAsync(void*, uint64_t) override { return false; }
  bool WriteAsync(const void*, uint64_t) override { return false; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  int32_t GetOpenFlags() override { return 0; }
  bool Delete() override { return false; }
  bool Exists() override;
  bool IsInaccessible() override { return false; }
  using KSIO::KSFileOperator::Rename;
  bool Rename(const char16_t*) override { return false; }
  bool CreateDirectory() override { return false; }

private:
  MemoryFileDevice* device_;
  bool open_ = false;
  uint64_t position_ = 0;
};

// Serves "<mount>:/<name>" for the files it is given (any mount when the
// mount is empty), and host-like paths without a mount when `unmounted` is
// set. Counts its live instances so tests can tell when one is destroyed.
class MemoryFileDevice : public KSIO::KSFileDevice {
public:
  static int32_t& LiveCount() {
    static int32_t count = 0;
    return count;
  }

  explicit MemoryFileDevice(std::u16string mount = u"", bool unmounted = false)
      : mount_(std::move(mount)), unmounted_(unmounted) {
    ++LiveCount();
  }
  ~MemoryFileDevice() override { --LiveCount(); }

  // On the runtime heap, so the last Release can give it back.
  static MemoryFileDevice* Make(std::u16string mount = u"", bool unmounted = false) {
    return KSNewObject<MemoryFileDevice>(KSGetRuntimeHeapAllocator(), std::move(mount), unmounted);
  }

  void AddFile(const std::u16string& name, const std::string& bytes) { files_[name] = bytes; }
  const std::string* Find(const std::u16string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
  }
  // The name within the device of a path it serves.
  bool NameOf(std::u16string_view path, std::u16string* name) const {
    KSIO::KSMountToken token;
    if (!KSIO::KSFindMountToken(path, &token)) {
      if (!unmounted_) return false;
      *name = std::u16string(path);
      return true;
    }
    if (!mount_.empty() && path.substr(token.begin, token.length) != mount_) return false;
    const size_t prefix = KSIO::KSMountPrefixLength(path);
    if (prefix == 0) return false;
    *name = std::u16string(path.substr(prefix));
    return true;
  }

  KSIO::KSFileOperator* CreateOperator(KSTX::KSWString& path, const char16_t* unexpandedPath, KSIO::KSFile* owner,
                                       KSKR::KSAllocator* allocator, bool) override {
    std::u16string name;
    if (!NameOf(path, &name)) return nullptr;
    lastUnexpanded = unexpandedPath ? unexpandedPath : u"";
    ++created;
    if (!allocator) allocator = KSGetRuntimeHeapAllocator();
    return KSNewObject<MemoryFileOperator>(allocator, path, this, owner, allocator);
  }
  KSIO::KSFileEnumeratorSPI* GetEnumeratorSPI() override { return nullptr; }
  int32_t GetMediaType(const char16_t*, bool) override { return KSIO::KS_MEDIA_OPTICAL_DISC; }

  std::u16string lastUnexpanded;
  int32_t created = 0;

private:
  std::u16string mount_;
  bool unmounted_;
  std::map<std::u16string, std::string> files_;
};

inline MemoryFileOperator::MemoryFileOperator(const KSTX::KSWString& path, MemoryFileDevice* device,
                                              KSIO::KSFile* owner, KSKR::KSAllocator* allocator)
    : KSIO::KSFileOperator(path, device, owner, allocator), device_(device) {}

inline MemoryFileOperator::~MemoryFileOperator() { Close(); }

inline uint64_t MemoryFileOperator::GetSize() {
  std::u16string name;
  const std::string* bytes = device_->NameOf(GetPath(), &name) ? device_->Find(name) : nullptr;
  return bytes ? bytes->size() : 0;
}

inline bool MemoryFileOperator::Exists() {
  std::u16string name;
  return device_->NameOf(GetPath(), &name) && device_->Find(name);
}

inline bool MemoryFileOperator::Open(int32_t) {
  if (open_) return true;
  if (!Exists()) {
    SetStatus(KSIO::KS_IO_NOT_OPEN);
    return false;
  }
  device_->AddRef();
  open_ = true;
  position_ = 0;
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

inline bool MemoryFileOperator::Close() {
  if (open_) {
    open_ = false;
    device_->Release();
  }
  SetStatus(KSIO::KS_IO_OK);
  return true;
}

inline bool MemoryFileOperator::Seek(bool, int64_t offset, int32_t origin) {
  const int64_t size = static_cast<int64_t>(GetSize());
  int64_t target = origin == KSIO::KS_SEEK_BEGIN     ? offset
                   : origin == KSIO::KS_SEEK_CURRENT ? static_cast<int64_t>(position_) + offset
                                                     : size + offset;
  position_ = static_cast<uint64_t>(std::clamp<int64_t>(target, 0, size));
  return true;
}

inline int32_t MemoryFileOperator::Read(void* buffer, uint64_t size) {
  std::u16string name;
  const std::string* bytes = device_->NameOf(GetPath(), &name) ? device_->Find(name) : nullptr;
  if (!open_ || !bytes || position_ >= bytes->size()) return -1;
  const uint64_t count = std::min<uint64_t>(size, bytes->size() - position_);
  std::memcpy(buffer, bytes->data() + position_, count);
  position_ += count;
  return static_cast<int32_t>(count);
}

} // namespace iotest
