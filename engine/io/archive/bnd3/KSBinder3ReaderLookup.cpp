// Name lookups, the directory probe and the existence cache of the BND3
// reader. Names compare in the image's own form: a query in the other form
// is converted exactly (KSBinderNameText.h), and a query that does not
// convert finds nothing.
#include <atomic>
#include <cstring>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderFat.h"
#include "engine/io/archive/index/KSBinderNameText.h"

namespace KSIO {

namespace {

uint32_t LookupLoad32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

size_t LookupWideLength(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

} // namespace

uint32_t KSBinder3Reader::GetFlags() const {
  KSBinder3ExistsCache* cache = cache_.Get();
  if (!cache) return flags_ | cacheFlags_;
  KSKR::KSScopedLock lock(cache->lock);
  return flags_ | cacheFlags_;
}

template <class Test> int32_t KSBinder3Reader::Search(Test&& test, KSBinder3EntryInfo* out) {
  const uint32_t count = GetFileCount();
  if (count == 0 || !HasNames()) return KS_BINDER_ERROR_NOT_FOUND;
  const uint64_t stride = KSBinder3EntryInfo::StrideOfFormat(Format());
  const uint64_t nameField = (HasLongOffsets() ? 16 : 12) + (HasIds() ? 4 : 0);
  const uint8_t* table = image_ + kFixedHeaderSize;
  uint32_t start = lastFound_.load(std::memory_order_relaxed);
  if (start >= count) start = 0;
  auto probe = [&](uint32_t index) {
    const uint64_t offset = LookupLoad32(table + index * stride + nameField);
    if (offset >= length_ || !test(image_ + offset, length_ - offset)) return false;
    lastFound_.store(index, std::memory_order_relaxed);
    *out = KSBinder3EntryInfo(table, index, count, static_cast<uint16_t>(stride), viewFlags_, length_);
    return true;
  };
  for (uint32_t index = start; index < count; ++index)
    if (probe(index)) return KS_BINDER_OK;
  for (uint32_t index = 0; index < start; ++index)
    if (probe(index)) return KS_BINDER_OK;
  return KS_BINDER_ERROR_NOT_FOUND;
}

int32_t KSBinder3Reader::FindByNarrowName(const char* name, size_t length, KSBinder3EntryInfo* out) {
  return Search(
      [&](const uint8_t* stored, uint64_t limit) {
        return BinderText::NarrowNameMatches(reinterpret_cast<const char*>(stored), limit, name, length, true);
      },
      out);
}

int32_t KSBinder3Reader::FindByWideName(const char16_t* name, size_t length, KSBinder3EntryInfo* out) {
  return Search([&](const uint8_t* stored,
                    uint64_t limit) { return BinderText::WideNameMatches(stored, limit, name, length, true); },
                out);
}

int32_t KSBinder3Reader::FindThroughIndex(const char16_t* name, size_t length, KSBinder3EntryInfo* out) const {
  const KSBinderFat fat(index_, indexLength_);
  uint32_t file = 0;
  if (fat.FindFile(name, length, &file) != BinderFat::kFound) return KS_BINDER_ERROR_NOT_FOUND;
  return GetEntryInfo(fat.GetEntryIndex(file), out);
}

int32_t KSBinder3Reader::GetEntryInfoByName(const char* name, KSBinder3EntryInfo* out) {
  if (!image_) return KS_BINDER_ERROR_NOT_OPEN;
  if (!name || !out) return KS_BINDER_ERROR_ARGUMENT;
  if (HasWideNames() || index_) {
    BinderText::WideName wide;
    if (!wide.Convert(name)) return KS_BINDER_ERROR_NOT_FOUND;
    return index_ ? FindThroughIndex(wide.data(), wide.size(), out) : FindByWideName(wide.data(), wide.size(), out);
  }
  return FindByNarrowName(name, std::strlen(name), out);
}

int32_t KSBinder3Reader::GetEntryInfoByNameW(const char16_t* name, KSBinder3EntryInfo* out) {
  if (!image_) return KS_BINDER_ERROR_NOT_OPEN;
  if (!name || !out) return KS_BINDER_ERROR_ARGUMENT;
  // The index holds UTF-16 names whatever the image stores.
  if (index_) return FindThroughIndex(name, LookupWideLength(name), out);
  if (HasWideNames()) return FindByWideName(name, LookupWideLength(name), out);
  BinderText::NarrowName narrow;
  if (!narrow.Convert(name)) return KS_BINDER_ERROR_NOT_FOUND;
  return FindByNarrowName(narrow.data(), narrow.size(), out);
}

bool KSBinder3Reader::IsDirectoryName(const char* name) const { return IsDirectoryLikePath(name); }

bool KSBinder3Reader::IsDirectoryNameW(const char16_t* name) const { return IsDirectoryLikePathW(name); }

bool KSBinder3Reader::IndexHasDirectory(const char16_t* name, size_t length) const {
  const KSBinderFat fat(index_, indexLength_);
  uint32_t directory = 0;
  return fat.FindDirectory(name, length, &directory) == BinderFat::kFound;
}

bool KSBinder3Reader::NarrowHasEntriesUnder(const char* name, size_t length) {
  if (BinderText::NarrowEndsWith(name, length, '.')) --length;
  // An entry lies under the directory when its name goes on with a
  // backslash; a name that merely begins with the same text (c0000 and
  // c00001) names a sibling, not a child.
  const bool needSeparator = length > 0 && !BinderText::NarrowEndsWithSeparator(name, length);
  KSBinder3EntryInfo found;
  return Search(
             [&](const uint8_t* stored, uint64_t limit) {
               const char* after = nullptr;
               if (!BinderText::NarrowNameMatches(reinterpret_cast<const char*>(stored), limit, name, length, false,
                                                  &after))
                 return false;
               return !needSeparator || (length < limit && *after == '\\');
             },
             &found) == KS_BINDER_OK;
}

bool KSBinder3Reader::WideHasEntriesUnder(const char16_t* name, size_t length) {
  if (length > 0 && name[length - 1] == u'.') --length;
  const bool needSeparator = length > 0 && name[length - 1] != u'\\';
  KSBinder3EntryInfo found;
  return Search(
             [&](const uint8_t* stored, uint64_t limit) {
               const uint8_t* after = nullptr;
               if (!BinderText::WideNameMatches(stored, limit, name, length, false, &after)) return false;
               return !needSeparator ||
                      ((length + 1) * sizeof(char16_t) <= limit && BinderText::LoadUnit(after) == u'\\');
             },
             &found) == KS_BINDER_OK;
}

bool KSBinder3Reader::HasEntriesUnder(const char* name) {
  if (!image_ || !name) return false;
  if (HasWideNames() || index_) {
    BinderText::WideName wide;
    if (!wide.Convert(name)) return false;
    return index_ ? IndexHasDirectory(wide.data(), wide.size()) : WideHasEntriesUnder(wide.data(), wide.size());
  }
  return NarrowHasEntriesUnder(name, std::strlen(name));
}

bool KSBinder3Reader::HasEntriesUnderW(const char16_t* name) {
  if (!image_ || !name) return false;
  if (index_) return IndexHasDirectory(name, LookupWideLength(name));
  if (HasWideNames()) return WideHasEntriesUnder(name, LookupWideLength(name));
  BinderText::NarrowName narrow;
  if (!narrow.Convert(name)) return false;
  return NarrowHasEntriesUnder(narrow.data(), narrow.size());
}

bool KSBinder3Reader::CachedAnswer(bool wide, const void* name, size_t bytes, bool* answer) const {
  KSBinder3ExistsCache* cache = cache_.Get();
  if (!cache) return false;
  KSKR::KSScopedLock lock(cache->lock);
  const uint32_t valid = wide ? kCachedWideName : kCachedNarrowName;
  if (!(cacheFlags_ & valid)) return false;
  const bool same =
      wide ? cache->lastWideName.size() * sizeof(char16_t) == bytes &&
                 std::memcmp(cache->lastWideName.data(), name, bytes) == 0
           : cache->lastNarrowName.size() == bytes && std::memcmp(cache->lastNarrowName.data(), name, bytes) == 0;
  if (!same) return false;
  *answer = (cacheFlags_ & (wide ? kCachedWideAnswer : kCachedNarrowAnswer)) != 0;
  return true;
}

void KSBinder3Reader::StoreExistsAnswer(const char* name, bool answer) {
  KSBinder3ExistsCache* cache = cache_.Get();
  if (!cache || !name) return;
  KSKR::KSScopedLock lock(cache->lock);
  cache->lastNarrowName.assign(name);
  cacheFlags_ |= kCachedNarrowName;
  cacheFlags_ = answer ? cacheFlags_ | kCachedNarrowAnswer : cacheFlags_ & ~kCachedNarrowAnswer;
}

void KSBinder3Reader::StoreExistsAnswerW(const char16_t* name, bool answer) {
  KSBinder3ExistsCache* cache = cache_.Get();
  if (!cache || !name) return;
  KSKR::KSScopedLock lock(cache->lock);
  cache->lastWideName.assign(name);
  cacheFlags_ |= kCachedWideName;
  cacheFlags_ = answer ? cacheFlags_ | kCachedWideAnswer : cacheFlags_ & ~kCachedWideAnswer;
}

bool KSBinder3Reader::Exists(const char* name) {
  if (!name) return false;
  bool answer = false;
  if (CachedAnswer(false, name, std::strlen(name), &answer)) return answer;
  if (image_ && HasWideNames()) {
    BinderText::WideName wide;
    answer = wide.Convert(name) && ExistsW(wide.data());
  } else if (IsDirectoryName(name)) {
    answer = HasEntriesUnder(name);
  } else {
    KSBinder3EntryInfo entry;
    answer = IsPresentEntry(GetEntryInfoByName(name, &entry), entry);
  }
  StoreExistsAnswer(name, answer);
  return answer;
}

bool KSBinder3Reader::ExistsW(const char16_t* name) {
  if (!name) return false;
  bool answer = false;
  if (CachedAnswer(true, name, LookupWideLength(name) * sizeof(char16_t), &answer)) return answer;
  if (image_ && !HasWideNames()) {
    BinderText::NarrowName narrow;
    answer = narrow.Convert(name) && Exists(narrow.data());
  } else if (IsDirectoryNameW(name)) {
    answer = HasEntriesUnderW(name);
  } else {
    KSBinder3EntryInfo entry;
    answer = IsPresentEntry(GetEntryInfoByNameW(name, &entry), entry);
  }
  StoreExistsAnswerW(name, answer);
  return answer;
}

} // namespace KSIO
