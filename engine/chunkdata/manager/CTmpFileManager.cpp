// This file implements the chunk manager's temporary storage.
#include "engine/chunkdata/manager/CTmpFileManager.h"

#include <cstring>
#include <string>

#include "engine/chunkdata/BWLibBinHostPath.h"
#include "engine/chunkdata/CFileStream.h"
#include "engine/chunkdata/manager/CSubStream.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/Path.h"

namespace BWLibBin {
namespace {

bool HostOf(const CFString& narrow, std::string& host) {
  return ToHostPath(narrow.GetData(), narrow.GetLength(), host);
}

bool RemoveByPath(const CFString& narrow) {
  std::string host;
  return HostOf(narrow, host) && platform::os::RemoveFile(host.c_str()) == platform::os::FileError::None;
}

bool IsPlainPrefix(const CFString& prefix) {
  for (int32_t i = 0; i < prefix.GetLength(); ++i) {
    const auto c = static_cast<unsigned char>(prefix.GetData()[i]);
    if (c < 0x20 || c >= 0x80 || c == '/' || c == '\\') return false;
  }
  return true;
}

} // namespace

CTmpFileManager::CTmpFileManager() { prefix_ = "TMP"; }

CTmpFileManager::~CTmpFileManager() {
  DeleteAll();
  if (!subStreams_) return;
  subStreams_->Reset();
  Destroy(subStreams_);
  shared_->Close();
  RemoveByPath(shared_->GetPath());
  Destroy(shared_);
}

void CTmpFileManager::SetDirectory(const char* directory) { directory_ = directory ? directory : ""; }

void CTmpFileManager::SetPrefix(const char* prefix) { prefix_ = prefix ? prefix : ""; }

bool CTmpFileManager::CreateTemporary(CFileStream& stream) const {
  std::string folder;
  if (directory_.GetLength() == 0)
    folder = platform::os::GetTemporaryFolder();
  else if (!HostOf(directory_, folder))
    return false;
  // A prefix that is not plain ASCII cannot be named the same on both sides.
  if (!IsPlainPrefix(prefix_)) return false;
  for (int32_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    // The file is made exclusively, for this user only, before the stream
    // opens it: nobody else can have placed or replaced it.
    std::string host;
    if (!platform::os::CreateTemporaryFile(folder, prefix_.GetData(), host)) return false;
    std::string narrow;
    if (FromHostPath(host, narrow) && stream.Create(narrow.c_str())) return true;
    platform::os::RemoveFile(host.c_str());
  }
  return false;
}

bool CTmpFileManager::CreateSharedFile() {
  CFileStream* shared = New<CFileStream>(kSharedWindow);
  if (!CreateTemporary(*shared)) {
    Destroy(shared);
    return false;
  }
  shared_ = shared;
  subStreams_ = New<CSubStreamManager>();
  subStreams_->Attach(shared_);
  shared_->Close();
  openSubStreams_ = 0;
  return true;
}

CFString CTmpFileManager::GetSharedPath() const { return shared_ ? shared_->GetPath() : CFString(); }

bool CTmpFileManager::IsSharedOpen() const { return shared_ && shared_->IsOpen(); }

const CSubStream* CTmpFileManager::FindSubStream(const void* key) const {
  CSubStream* sub = nullptr;
  return regions_.Lookup(key, sub) ? sub : nullptr;
}

CFString CTmpFileManager::GetOwnPath(const void* key) const {
  CFileStream* file = nullptr;
  return ownFiles_.Lookup(key, file) ? file->GetPath() : CFString();
}

bool CTmpFileManager::Has(const void* key) const {
  CFileStream* file = nullptr;
  CSubStream* sub = nullptr;
  return ownFiles_.Lookup(key, file) || regions_.Lookup(key, sub);
}

bool CTmpFileManager::Create(const void* key) {
  if (Has(key)) return true;
  if (!subStreams_ && !CreateSharedFile()) return false;
  CSubStream* sub = subStreams_->CreateSubStream(kRegionCapacity);
  regions_.SetAt(key, sub);
  if (openSubStreams_ == 0 && !shared_->OpenReadWrite(shared_->GetPath().GetData())) return false;
  ++openSubStreams_;
  return true;
}

CStream* CTmpFileManager::Open(const void* key) {
  CFileStream* file = nullptr;
  if (ownFiles_.Lookup(key, file)) return file->OpenReadWrite(file->GetPath().GetData()) ? file : nullptr;
  CSubStream* sub = nullptr;
  if (!regions_.Lookup(key, sub) || !shared_->IsOpen()) return nullptr;
  sub->Seek(0, kSeekBegin);
  return sub;
}

void CTmpFileManager::Release(const void* key) {
  CFileStream* file = nullptr;
  if (ownFiles_.Lookup(key, file)) {
    file->Close();
    return;
  }
  CSubStream* sub = nullptr;
  if (regions_.Lookup(key, sub) && sub->GetSize() > kPromotionSize) Promote(key, sub);
}

void CTmpFileManager::DropSubStream(const void* key, CSubStream* sub) {
  sub->Close();
  regions_.RemoveKey(key);
  if (openSubStreams_ > 0 && --openSubStreams_ == 0) shared_->Close();
}

bool CTmpFileManager::Promote(const void* key, CSubStream* sub) {
  CFileStream* file = New<CFileStream>(kOwnFileWindow);
  if (!CreateTemporary(*file)) {
    Destroy(file);
    return false;
  }
  if (!file->CopyFrom(*sub)) {
    // The data stays where it is whole.
    file->Close();
    RemoveByPath(file->GetPath());
    Destroy(file);
    return false;
  }
  file->Close();
  ownFiles_.SetAt(key, file);
  DropSubStream(key, sub);
  return true;
}

void CTmpFileManager::DeleteOwnFile(const void* key, CFileStream* file) {
  file->Close();
  RemoveByPath(file->GetPath());
  ownFiles_.RemoveKey(key);
  Destroy(file);
}

bool CTmpFileManager::Delete(const void* key) {
  CFileStream* file = nullptr;
  if (ownFiles_.Lookup(key, file)) {
    DeleteOwnFile(key, file);
    return true;
  }
  CSubStream* sub = nullptr;
  if (!regions_.Lookup(key, sub)) return false;
  DropSubStream(key, sub);
  return true;
}

bool CTmpFileManager::SaveAs(const void* key, const char* path) {
  if (!path) return false;
  CFileStream* file = nullptr;
  if (ownFiles_.Lookup(key, file)) {
    file->Close();
    std::string from, to;
    if (!HostOf(file->GetPath(), from) || !ToHostPath(path, static_cast<int32_t>(std::strlen(path)), to)) return false;
    platform::os::RemoveFile(to.c_str());
    if (platform::os::MovePath(from.c_str(), to.c_str()) != platform::os::FileError::None) return false;
    // The temporary file is gone from its place; only the record remains.
    ownFiles_.RemoveKey(key);
    Destroy(file);
    return true;
  }
  CSubStream* sub = nullptr;
  if (!regions_.Lookup(key, sub)) return false;
  CFileStream target(kOwnFileWindow);
  if (!target.Create(path)) return false;
  const bool copied = target.CopyFrom(*sub);
  target.Close();
  if (!copied || target.GetLastError() != 0) return false;
  Delete(key);
  return true;
}

void CTmpFileManager::DeleteAll() {
  for (int32_t i = ownFiles_.GetCount() - 1; i >= 0; --i)
    DeleteOwnFile(ownFiles_.GetKeyAt(i), ownFiles_.GetValueAt(i));
  for (int32_t i = regions_.GetCount() - 1; i >= 0; --i)
    DropSubStream(regions_.GetKeyAt(i), regions_.GetValueAt(i));
  ownFiles_.RemoveAll();
  regions_.RemoveAll();
}

} // namespace BWLibBin
