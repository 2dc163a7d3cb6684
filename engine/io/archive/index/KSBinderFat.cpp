// Implements KSBinderFat: the binder directory index.
#include "engine/io/archive/index/KSBinderFat.h"

#include <cstring>

#include "engine/io/archive/index/KSBinderNameText.h"

namespace KSIO {

using namespace BinderFat;

namespace {

uint32_t FatLoad32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Splits a path into components at backslashes; runs of backslashes, also
// leading and trailing ones, separate nothing.
class ComponentWalk {
public:
  ComponentWalk(const char16_t* path, size_t length) : p_(path), end_(path ? path + length : path) {}
  bool Next(const char16_t** component, size_t* length) {
    while (p_ < end_ && *p_ == u'\\')
      ++p_;
    if (p_ == end_) return false;
    const char16_t* start = p_;
    while (p_ < end_ && *p_ != u'\\')
      ++p_;
    *component = start;
    *length = static_cast<size_t>(p_ - start);
    return true;
  }

private:
  const char16_t* p_;
  const char16_t* end_;
};

void DropLeadingSeparator(const char16_t** name, size_t* length) {
  if (*length > 0 && (*name)[0] == u'\\') {
    ++*name;
    --*length;
  }
}

// The text after the last '/' or '\' (all of it when there is none).
void LastComponentOf(const char16_t* text, size_t length, const char16_t** component, size_t* componentLength) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i)
    if (text[i] == u'\\' || text[i] == u'/') start = i + 1;
  *component = text + start;
  *componentLength = length - start;
}

} // namespace

bool KSBinderFat::CheckBlock(const void* indexBase, uint64_t indexLength) {
  if (!indexBase || indexLength < BinderFat::kHeaderSize) return false;
  const auto* base = static_cast<const uint8_t*>(indexBase);
  const uint64_t tree = FatLoad32(base + kTreeOffsetField);
  const uint64_t strings = FatLoad32(base + kStringTableOffsetField);
  if (tree < BinderFat::kHeaderSize || tree > indexLength || indexLength - tree < kDirectoryRecordSize) return false;
  if (strings >= indexLength) return false;
  return FatLoad32(base + tree) == kKindDirectory;
}

KSBinderFat::KSBinderFat(const void* indexBase, uint64_t indexLength) {
  if (!CheckBlock(indexBase, indexLength)) return;
  base_ = static_cast<const uint8_t*>(indexBase);
  length_ = indexLength;
  treeOffset_ = FatLoad32(base_ + kTreeOffsetField);
  treeLength_ = indexLength - treeOffset_;
  stringsOffset_ = FatLoad32(base_ + kStringTableOffsetField);
  stringsLength_ = indexLength - stringsOffset_;
}

uint32_t KSBinderFat::GetRecordedSize() const { return base_ ? FatLoad32(base_ + kTotalSizeField) : 0; }

uint32_t KSBinderFat::Kind(uint32_t treeOffset) const {
  if (!base_ || treeOffset > treeLength_ || treeLength_ - treeOffset < sizeof(uint32_t)) return UINT32_MAX;
  return FatLoad32(base_ + treeOffset_ + treeOffset);
}

bool KSBinderFat::ReadDirectory(uint32_t treeOffset, DirectoryRecord* record) const {
  if (Kind(treeOffset) != kKindDirectory || treeLength_ - treeOffset < kDirectoryRecordSize) return false;
  std::memcpy(record, base_ + treeOffset_ + treeOffset, sizeof *record);
  return true;
}

bool KSBinderFat::ReadFile(uint32_t treeOffset, FileRecord* record) const {
  if (Kind(treeOffset) != kKindFile || treeLength_ - treeOffset < kFileRecordSize) return false;
  std::memcpy(record, base_ + treeOffset_ + treeOffset, sizeof *record);
  return true;
}

bool KSBinderFat::IsFileRecord(uint32_t treeOffset) const {
  FileRecord record;
  return ReadFile(treeOffset, &record);
}

bool KSBinderFat::IsDirectoryRecord(uint32_t treeOffset) const {
  DirectoryRecord record;
  return ReadDirectory(treeOffset, &record);
}

uint32_t KSBinderFat::GetEntryIndex(uint32_t file) const {
  FileRecord record;
  return ReadFile(file, &record) ? record.entryIndex : UINT32_MAX;
}

bool KSBinderFat::NameAt(uint32_t nameOffset, const uint8_t** units, size_t* count) const {
  if (!base_ || nameOffset >= stringsLength_) return false;
  const uint8_t* name = base_ + stringsOffset_ + nameOffset;
  const uint64_t available = (stringsLength_ - nameOffset) / sizeof(char16_t);
  for (uint64_t i = 0; i < available; ++i) {
    if (BinderText::LoadUnit(name + i * sizeof(char16_t)) == 0) {
      *units = name;
      *count = static_cast<size_t>(i);
      return true;
    }
  }
  return false;
}

bool KSBinderFat::NameEquals(uint32_t nameOffset, const char16_t* text, size_t length) const {
  if (!base_ || nameOffset >= stringsLength_) return false;
  return BinderText::WideNameMatches(base_ + stringsOffset_ + nameOffset, stringsLength_ - nameOffset, text, length,
                                     true);
}

bool KSBinderFat::GetName(uint32_t treeOffset, KSTX::KSWString* name) const {
  // The whole record must lie in the block, not only its kind.
  uint32_t nameOffset = 0;
  FileRecord file;
  DirectoryRecord directory;
  if (ReadFile(treeOffset, &file))
    nameOffset = file.name;
  else if (ReadDirectory(treeOffset, &directory))
    nameOffset = directory.name;
  else
    return false;
  const uint8_t* units = nullptr;
  size_t count = 0;
  if (!NameAt(nameOffset, &units, &count)) return false;
  name->resize(count);
  std::memcpy(name->data(), units, count * sizeof(char16_t));
  return true;
}

int32_t KSBinderFat::FindSubdirectory(uint32_t* subdirectory, uint32_t directory, const char16_t* name,
                                      size_t length) const {
  DirectoryRecord parent;
  if (!ReadDirectory(directory, &parent)) return kNotFound;
  DropLeadingSeparator(&name, &length);
  uint32_t at = parent.subdirectories;
  for (uint32_t i = 0; i < parent.subdirectoryCount && at > directory; ++i) {
    DirectoryRecord child;
    if (!ReadDirectory(at, &child)) return kNotFound;
    if (NameEquals(child.name, name, length)) {
      *subdirectory = at;
      return kFound;
    }
    // Siblings lie after each other's subtrees: a link back would loop.
    if (child.nextSibling <= at) break;
    at = child.nextSibling;
  }
  return kNotFound;
}

int32_t KSBinderFat::FindFileInDirectory(uint32_t* file, uint32_t directory, const char16_t* name,
                                         size_t length) const {
  DirectoryRecord parent;
  if (!ReadDirectory(directory, &parent) || parent.fileCount == 0 || parent.files <= directory) return kNotFound;
  DropLeadingSeparator(&name, &length);
  for (uint64_t i = 0; i < parent.fileCount; ++i) {
    const uint64_t at = parent.files + i * kFileRecordSize;
    FileRecord record;
    if (at > UINT32_MAX || !ReadFile(static_cast<uint32_t>(at), &record)) return kNotFound;
    if (NameEquals(record.name, name, length)) {
      *file = static_cast<uint32_t>(at);
      return kFound;
    }
  }
  return kNotFound;
}

int32_t KSBinderFat::FindParentDirectory(const char16_t* path, size_t length, uint32_t* directory,
                                         KSTX::KSWString* directoryPath) const {
  if (!base_) return kNotFound;
  ComponentWalk walk(path, length);
  uint32_t current = 0;
  const char16_t* pending = nullptr;
  size_t pendingLength = 0;
  const char16_t* component = nullptr;
  size_t componentLength = 0;
  if (walk.Next(&pending, &pendingLength)) {
    while (walk.Next(&component, &componentLength)) {
      if (FindSubdirectory(&current, current, pending, pendingLength) != kFound) return kNotFound;
      if (directoryPath) {
        KSTX::KSWString name(directoryPath->GetAllocator());
        if (!GetName(current, &name)) return kNotFound;
        directoryPath->append(name);
        directoryPath->push_back(u'\\');
      }
      pending = component;
      pendingLength = componentLength;
    }
  }
  *directory = current;
  return kFound;
}

int32_t KSBinderFat::FindDirectory(const char16_t* path, size_t length, uint32_t* directory) const {
  if (!base_) return kNotFound;
  ComponentWalk walk(path, length);
  uint32_t current = 0;
  const char16_t* component = nullptr;
  size_t componentLength = 0;
  while (walk.Next(&component, &componentLength))
    if (FindSubdirectory(&current, current, component, componentLength) != kFound) return kNotFound;
  *directory = current;
  return kFound;
}

int32_t KSBinderFat::FindFile(const char16_t* path, size_t length, uint32_t* file) const {
  uint32_t parent = 0;
  if (FindParentDirectory(path, length, &parent) != kFound) return kNotFound;
  // The name is the text from the last backslash on (the whole path without
  // one); FindFileInDirectory drops that backslash.
  size_t start = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == u'\\') start = i;
  return FindFileInDirectory(file, parent, path + start, length - start);
}

int32_t KSBinderFat::FindNextFile(const char16_t* path, size_t length, uint32_t* file) const {
  uint32_t found = 0;
  FileRecord record;
  if (FindFile(path, length, &found) != kFound || !ReadFile(found, &record)) return kNotFound;
  if (record.next <= found || !IsFileRecord(record.next)) return kNoMore;
  *file = record.next;
  return kFound;
}

int32_t KSBinderFat::FindNextDirectory(const char16_t* path, size_t length, uint32_t* directory) const {
  uint32_t parent = 0;
  if (FindParentDirectory(path, length, &parent) != kFound) return kNotFound;
  ComponentWalk walk(path, length);
  const char16_t* last = nullptr;
  size_t lastLength = 0;
  const char16_t* component = nullptr;
  size_t componentLength = 0;
  while (walk.Next(&component, &componentLength)) {
    last = component;
    lastLength = componentLength;
  }
  uint32_t found = 0;
  DirectoryRecord record;
  if (!last || FindSubdirectory(&found, parent, last, lastLength) != kFound || !ReadDirectory(found, &record))
    return kNotFound;
  if (record.nextSibling <= found || !IsDirectoryRecord(record.nextSibling)) return kNoMore;
  *directory = record.nextSibling;
  return kFound;
}

int64_t KSBinderFat::MakeHandle(uint32_t treeOffset, bool directory) const {
  const uint32_t fromBase = treeOffset_ + treeOffset;
  if (!directory) return fromBase;
  return static_cast<int32_t>(fromBase | 0x80000000u);
}

bool KSBinderFat::HandleToTreeOffset(int64_t handle, uint32_t* treeOffset) const {
  const uint64_t fromBase = static_cast<uint64_t>(handle) & 0x7FFFFFFFu;
  if (!base_ || fromBase < treeOffset_ || fromBase - treeOffset_ >= treeLength_) return false;
  *treeOffset = static_cast<uint32_t>(fromBase - treeOffset_);
  return true;
}

int32_t KSBinderFat::GetDirectoryHandle(const char16_t* path, size_t length, int64_t* handle) const {
  uint32_t directory = 0;
  if (FindDirectory(path, length, &directory) != kFound) return kNotFound;
  *handle = MakeHandle(directory, true);
  return kFound;
}

int32_t KSBinderFat::EnumerateNext(int64_t* handle, KSTX::KSWString* name) const {
  uint32_t at = 0;
  if (!HandleToTreeOffset(*handle, &at)) return kNoMore;
  uint32_t result = 0;
  if (IsDirectoryHandle(*handle)) {
    DirectoryRecord directory;
    if (!ReadDirectory(at, &directory)) return kNotFound;
    if (directory.fileCount > 0)
      result = directory.files;
    else if (directory.subdirectoryCount > 0)
      result = directory.subdirectories;
    else
      return kNoMore;
  } else {
    const uint32_t kind = Kind(at);
    DirectoryRecord directory;
    FileRecord file;
    if (kind == kKindFile && ReadFile(at, &file))
      result = file.next;
    else if (kind == kKindDirectory && ReadDirectory(at, &directory))
      result = directory.nextSibling;
    else
      return kNotFound;
    if (result == 0) return kNoMore;
  }
  // Links only lead forward, so a damaged index cannot make a listing loop.
  if (result <= at) return kNoMore;
  const bool isDirectory = IsDirectoryRecord(result);
  if (!isDirectory && !IsFileRecord(result)) return kNoMore;
  KSTX::KSWString stored(name->GetAllocator());
  if (!GetName(result, &stored)) return kNoMore;
  // The record's last path component: what follows its last separator.
  const char16_t* component = nullptr;
  size_t componentLength = 0;
  LastComponentOf(stored.data(), stored.size(), &component, &componentLength);
  name->assign(component, componentLength);
  if (isDirectory) name->push_back(u'\\');
  *handle = MakeHandle(result, false);
  return kFound;
}

bool KSBinderFat::BuildPath(KSTX::KSWString* path, uint32_t target) const {
  if (!base_) return false;
  path->clear();
  KSTX::KSWString name(path->GetAllocator());
  uint32_t at = 0;
  for (;;) {
    const uint32_t kind = Kind(at);
    if (kind == kKindDirectory) {
      DirectoryRecord directory;
      if (!ReadDirectory(at, &directory)) return false;
      if (target == at) break;
      if (directory.nextSibling == 0 || target < directory.nextSibling) {
        if (at != 0) {
          if (!GetName(at, &name)) return false;
          path->push_back(u'\\');
          path->append(name);
        }
        uint32_t next = 0;
        if (directory.subdirectories != 0 && target >= directory.subdirectories)
          next = directory.subdirectories;
        else
          next = directory.files;
        if (next <= at) return false;
        at = next;
      } else {
        if (directory.nextSibling <= at) return false;
        at = directory.nextSibling;
      }
    } else if (kind == kKindFile) {
      FileRecord file;
      if (!ReadFile(at, &file)) return false;
      if (file.next == 0 || target < file.next) {
        if (target != at || !GetName(at, &name)) return false;
        path->push_back(u'\\');
        path->append(name);
        return true;
      }
      if (file.next <= at) return false;
      at = file.next;
    } else {
      return false;
    }
    if (at > target) return false;
  }
  // Stopped at the target directory.
  if (at == 0) {
    path->push_back(u'\\');
    return true;
  }
  if (!GetName(at, &name)) return false;
  path->push_back(u'\\');
  path->append(name);
  return true;
}

} // namespace KSIO
