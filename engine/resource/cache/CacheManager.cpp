// Implements CacheManager: where the cacheable loader keeps its copies.
#include "engine/resource/cache/CacheManager.h"

#include <cstring>
#include <string>
#include <utility>

#include "engine/io/file/KSFile.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

char16_t* AppendHex(char16_t* out, uint8_t value) {
  out[0] = kHexDigits[value >> 4];
  out[1] = kHexDigits[value & 0xF];
  return out + 2;
}

} // namespace

CacheManager::CacheManager() : records_(KSGetRuntimeHeapAllocator()) {}

void CacheManager::Initialize(bool enabled, int32_t subdirectoryCount) {
  enabled_ = enabled;
  subdirectoryCount_ = subdirectoryCount > 1 ? subdirectoryCount : 1;
  if (!enabled) return;
  for (int32_t i = 0; i < subdirectoryCount; ++i) {
    KSTX::KSWString folder(KSGetRuntimeHeapAllocator());
    folder.Format(u"temp:/%02x", i);
    KSIO::KSFile file(folder.c_str(), KSGetRuntimeHeapAllocator());
    if (!file.Exists() && !file.CreateDirectory())
      KS_PANIC("CacheManager", 0, "Create System Cache Directory Faild...");
  }
}

bool CacheManager::IsCacheable(const char16_t* path) const {
  if (!enabled_) return false;
  if (!path) return true;
  const std::u16string_view text(path);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) return true;
  const std::u16string_view extension = text.substr(dot);
  if (extension.find(u'\\') != std::u16string_view::npos) return true;
  return extension != u".snwb";
}

void CacheManager::BuildCacheName(const char16_t* path, bool patch, CacheFileName* name) const {
  const CacheKey key = CacheKey::OfPath(path ? path : u"");
  uint8_t digest[16];
  static_assert(sizeof key.words == sizeof digest);
  std::memcpy(digest, key.words, sizeof digest);
  const int32_t count = subdirectoryCount_ > 1 ? subdirectoryCount_ : 1;
  char16_t* out = name->text;
  for (const char16_t c : std::u16string_view(u"temp:/"))
    *out++ = c;
  out = AppendHex(out, static_cast<uint8_t>(digest[0] % count));
  *out++ = u'/';
  *out++ = patch ? u'p' : u'a';
  for (const uint8_t byte : digest)
    out = AppendHex(out, byte);
  *out = u'\0';
}

void CacheManager::GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name) const {
  CacheFileName built;
  BuildCacheName(path, patch, &built);
  name.assign(built.text, CacheFileName::kLength);
  name.SetCharacterCode(CS_UTF16);
}

bool CacheManager::OpenCacheFile(const char16_t* path, bool patch, bool useCache, KSIO::KSFile* file) const {
  if (!path || !file) return false;
  CacheFileName name;
  BuildCacheName(path, patch, &name);
  return file->Open(name.text, CacheFileName::kLength, false, useCache);
}

void CacheManager::RecordCacheFile(uint32_t groupId, const char16_t* resolvedPath) {
  records_.emplace(groupId, KSTX::KSWString(resolvedPath, KSGetRuntimeHeapAllocator()));
}

void CacheManager::PurgeGroup(uint32_t groupId) {
  KSUT::KSVector<KSTX::KSWString> kept(KSGetRuntimeHeapAllocator());
  auto range = records_.equal_range(groupId);
  for (auto it = range.first; it != range.second; ++it) {
    KSIO::KSFile file(it->second.c_str(), KSGetRuntimeHeapAllocator());
    if (!file.Exists() || !file.Delete()) kept.push_back(it->second);
    file.Close();
  }
  records_.erase(range.first, range.second);
  for (KSTX::KSWString& path : kept)
    records_.emplace(groupId, std::move(path));
}

uint64_t CacheManager::GetRecordCount(uint32_t groupId) const { return records_.count(groupId); }

} // namespace KSRSD
